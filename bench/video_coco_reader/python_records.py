"""Baseline of the clip-level video reader benchmark: loads the file with the
json module, indexes videos and categories, groups the annotations by
(video, frame) and builds the same per-video records (a short id and float
box properties per annotation); prints the seconds taken and the number of
records."""
import base64
import json
import os
import sys
import time
import uuid


def short_id():
    return base64.urlsafe_b64encode(uuid.uuid4().bytes).decode().rstrip("=")


def crowd(value):
    values = value if isinstance(value, list) else [value]
    return [float(v) if isinstance(v, (int, float)) else 0 for v in values]


def records(path, split):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    videos = {v["id"]: v for v in document.get("videos", []) if isinstance(v, dict) and "id" in v}
    categories = {c["id"]: c["name"] for c in document.get("categories", []) if "id" in c}
    groups = {}
    for annotation in document.get("annotations", []):
        if not isinstance(annotation, dict):
            continue
        video_id, frame_id = annotation.get("video_id"), annotation.get("frame_id")
        if video_id is None or frame_id is None:
            continue
        groups.setdefault(video_id, {}).setdefault(frame_id, []).append(annotation)
    base = os.path.join(os.path.dirname(path), split)
    details = {}
    for video_id, frames in groups.items():
        video = videos.get(video_id)
        if video is None:
            continue
        file_name = video.get("file_name", "unknown")
        stem = os.path.splitext(file_name)[0]
        record = {
            "splitType": split, "file_name": file_name,
            "file_location": os.path.join(base, file_name),
            "fps": float(video.get("fps", 0.0)), "total_frames": int(video.get("frames", 0)),
            "duration_seconds": float(video.get("duration", 0.0)), "annotation": {},
        }
        if "height" in video and "width" in video:
            record["video_height"] = int(video["height"])
            record["video_width"] = int(video["width"])
        for frame_id, annotations in frames.items():
            frame_records = record["annotation"].setdefault(str(frame_id), [])
            frame_name = f"{stem}_{frame_id}.jpg"
            for annotation in annotations:
                bbox = [float(v) for v in annotation.get("bbox", [])]
                if len(bbox) != 4:
                    continue
                x, y, w, h = bbox
                segmentation = annotation.get("segmentation", [])
                frame_records.append({
                    "id": short_id(), "frame_id": int(frame_id), "file_name": frame_name,
                    "file_location": os.path.join(base, frame_name),
                    "segmentation": [[float(c) for c in p] for p in segmentation if isinstance(p, list)],
                    "isCrowd": crowd(annotation.get("iscrowd", 0)),
                    "confidence": float(annotation.get("confidence", 0.0)),
                    "bbox": bbox, "height": h, "width": w, "center": [x + w / 2, y + h / 2],
                    "area": float(annotation.get("area", w * h)),
                    "category": str(categories.get(annotation.get("category_id"), "Unknown")),
                    "masks": segmentation,
                })
        details[f"{split}/{file_name}"] = record
    return details


start = time.perf_counter()
cpu_start = time.process_time()
result = records(sys.argv[1], "train")
print(f"{time.perf_counter() - start:.6f} {time.process_time() - cpu_start:.6f} {len(result)}")
