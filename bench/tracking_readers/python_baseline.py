"""Baseline of the tracking readers benchmark, with the csv module.

  python_baseline.py ytbb TABLE   groups the rows by youtube_id (ids in
                                  ascending order), sorts each video's rows
                                  by timestamp_ms (stable), builds one record
                                  per row with a short id and the per-video
                                  records and class counts
  python_baseline.py gt FILE      reads a MOT ground-truth file into records
                                  grouped by frame

Prints the seconds taken and the number of records."""
import base64
import csv
import os
import sys
import time
import uuid


def short_id():
    return base64.urlsafe_b64encode(uuid.uuid4().bytes).decode().rstrip("=")


def ytbb(path):
    split = "train"
    groups = {}
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            video = row["youtube_id"]
            if video:
                groups.setdefault(video, []).append(row)
    folder = os.path.dirname(path)
    videos, stats, records = {}, {}, 0
    for video in sorted(groups):
        rows = sorted(groups[video], key=lambda r: float(r["timestamp_ms"]))
        annotation = {}
        for position, row in enumerate(rows):
            xmin, xmax = float(row["xmin"]), float(row["xmax"])
            ymin, ymax = float(row["ymin"]), float(row["ymax"])
            b = [xmin, ymin, xmax - xmin, ymax - ymin]
            name = f"{video}_{position}.jpg"
            annotation[str(position)] = [{
                "id": short_id(), "order": position, "file_name": name,
                "file_location": os.path.join(folder, video, name), "bbox": b,
                "height": b[3], "width": b[2], "center": [b[0] + b[2] / 2, b[1] + b[3] / 2],
                "area": b[2] * b[3], "confidence": row["object_presence"],
                "category": row["class_name"], "visibility": row["object_presence"],
                "segmentation": [], "isCrowd": [], "masks": [],
            }]
            counts = stats.setdefault(row["class_name"], {"train": 0, "test": 0, "val": 0})
            counts[split] += 1
            records += 1
        videos[video] = {"sequence_name": video, "splitType": split, "total_frames": len(rows),
                         "frame_rate": 30, "duration_seconds": len(rows) / 30,
                         "annotation": annotation}
    for counts in stats.values():
        counts["total"] = sum(counts.values())
    return records


def gt(path):
    img_dir = os.path.join(os.path.dirname(path), "img1")
    frames, records = {}, 0
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.strip().split(",")
            if len(fields) != 9:
                continue
            frame = int(fields[0])
            b = [float(fields[2]), float(fields[3]), float(fields[4]), float(fields[5])]
            name = f"{frame:06d}.jpg"
            frames.setdefault(frame, []).append({
                "id": f"{fields[1]}_{frame}", "order": frame, "bbox": b, "height": b[3],
                "width": b[2], "center": [b[0] + b[2] / 2, b[1] + b[3] / 2], "area": b[2] * b[3],
                "confidence": float(fields[6]), "category": fields[7],
                "visibility": float(fields[8]), "segmentation": [], "isCrowd": [], "masks": [],
                "file_name": name, "file_location": os.path.join(img_dir, name),
                "track_id": fields[1],
            })
            records += 1
    return records


if __name__ == "__main__":
    start = time.perf_counter()
    count = (ytbb if sys.argv[1] == "ytbb" else gt)(sys.argv[2])
    print(f"{time.perf_counter() - start:.3f} {count}")
