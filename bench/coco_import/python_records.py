"""Baseline of the COCO import benchmark: loads a COCO file with the json
module and builds the per-image records (image fields, split, a short id
and float box properties per annotation, grouped by image); prints the
seconds taken (wall clock, then CPU time) and the number of records."""
import base64
import json
import sys
import time
import uuid


def short_id():
    return base64.urlsafe_b64encode(uuid.uuid4().bytes).decode().rstrip("=")


def records(path, split):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    images = document.get("images", [])
    image_info = {image["id"]: image for image in images if isinstance(image, dict) and "id" in image}
    categories = {c["id"]: c["name"] for c in document.get("categories", []) if "id" in c}
    groups = {}
    for annotation in document.get("annotations", []):
        image = image_info.get(annotation.get("image_id"))
        if not image:
            continue
        bbox = [float(v) for v in annotation.get("bbox", [])]
        if len(bbox) != 4:
            continue
        x, y, w, h = bbox
        segmentation = annotation.get("segmentation", [])
        groups.setdefault(f"{split}/{image.get('file_name')}", []).append({
            "id": short_id(),
            "segmentation": [[float(c) for c in p] for p in segmentation if isinstance(p, list)],
            "isCrowd": [float(annotation.get("iscrowd", 0))],
            "confidence": float(annotation.get("confidence", 0.0)),
            "bbox": bbox,
            "height": h, "width": w, "center": [x + w / 2, y + h / 2],
            "area": float(annotation.get("area", w * h)),
            "category": str(categories.get(annotation.get("category_id"), "Unknown")),
            "masks": segmentation,
        })
    details = {}
    for image in images:
        if not isinstance(image, dict):
            continue
        key = f"{split}/{image.get('file_name')}"
        record = dict(image)
        record["split_type"] = split
        record["splitType"] = split
        record["annotations"] = groups.get(key, [])
        if "height" in image and "width" in image:
            record["image_height"] = int(image["height"])
            record["image_width"] = int(image["width"])
            record["image_area"] = int(float(image["height"]) * float(image["width"]))
        details[key] = record
    return details


start = time.perf_counter()
cpu_start = time.process_time()
result = records(sys.argv[1], "train")
print(f"{time.perf_counter() - start:.6f} {time.process_time() - cpu_start:.6f} {len(result)}")
