"""Baseline of the Kinetics reader benchmark: reads Kinetics CSV files with
the csv module into the same records (per video, per split, one annotation
with a short id per row, bad times passed over); prints the seconds taken
and the number of annotations."""
import base64
import csv
import sys
import time
import uuid

SPLITS = ("train", "test", "val", "unassigned")


def short_id():
    return base64.urlsafe_b64encode(uuid.uuid4().bytes).decode().rstrip("=")


def read(paths):
    videos = {}
    count = 0
    for path in paths:
        with open(path, encoding="utf-8", newline="") as f:
            for row in csv.DictReader(f):
                label = row["label"]
                youtube_id = row["youtube_id"]
                split = row.get("split", "unassigned").strip().lower()
                try:
                    start = float(row["time_start"])
                    end = float(row["time_end"])
                except ValueError:
                    continue
                annotation = {
                    "id": short_id(), "segmentation": [], "isCrowd": [], "confidence": 0.0,
                    "bbox": [], "height": 0.0, "width": 0.0, "center": [], "area": 0.0,
                    "category": label, "masks": [], "duration": [start, end],
                }
                record = videos.setdefault(youtube_id, dict.fromkeys(SPLITS))
                if record[split] is None:
                    record[split] = {"sequence_name": youtube_id, "annotations": []}
                record[split]["annotations"].append(annotation)
                count += 1
    return videos, count


if __name__ == "__main__":
    started = time.perf_counter()
    _, annotations = read(sys.argv[1:])
    print(f"{time.perf_counter() - started:.6f} {annotations}")
