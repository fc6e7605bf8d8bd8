"""Baseline of the Labelbox export benchmark: the box first stage as a
python importer does it: the whole export cut into pieces with the regular
expression of the export reader, each piece read by the json module, and
one record per image (split from the URL's path, a short id and float box
properties per box, class counts per split); prints the seconds taken and
the number of records."""
import base64
import json
import re
import sys
import time
import uuid
from urllib.parse import urlparse

PIECE = re.compile(r"\{.*?\}(?=\s*\{|\s*$)", re.DOTALL)


def short_id():
    return base64.urlsafe_b64encode(uuid.uuid4().bytes).decode().rstrip("=")


def load_ndjson(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    entries = []
    for piece in PIECE.findall(text):
        try:
            entries.append(json.loads(piece))
        except json.JSONDecodeError:
            pass
    return entries


def split_of(url):
    for segment in urlparse(url).path.split("/"):
        if segment in ("train", "val", "test"):
            return segment
    return "unassigned"


def image_details(paths):
    images, counts = {}, {}
    for path in paths:
        for entry in load_ndjson(path):
            row = entry["data_row"]
            url = row.get("row_data", "")
            split = split_of(url)
            key = str(row.get("external_id", "unknown"))
            media = entry.get("media_attributes", {})
            height, width = media.get("height"), media.get("width")
            annotations = []
            for project in entry.get("projects", {}).values():
                for label in project.get("labels", []):
                    for obj in label.get("annotations", {}).get("objects", []):
                        name, box = obj.get("name"), obj.get("bounding_box")
                        if not name or not box:
                            continue
                        counts.setdefault(name, {"train": 0, "val": 0, "test": 0, "unassigned": 0})
                        counts[name][split] += 1
                        x, y, w, h = (float(box.get(k, 0)) for k in ("left", "top", "width", "height"))
                        annotations.append({
                            "id": short_id(), "segmentation": [], "isCrowd": [], "confidence": 0.0,
                            "bbox": [x, y, w, h], "height": h, "width": w,
                            "center": [x + w / 2, y + h / 2], "area": w * h,
                            "category": str(name), "masks": []})
            record = {"splitType": split, "file_name": row.get("external_id", "unknown"),
                      "image_url": url, "annotations": annotations}
            if height is not None and width is not None:
                record.update(image_height=height, image_width=width, image_area=height * width)
            if key in images:
                images[key]["annotations"].extend(annotations)
            else:
                images[key] = record
    for values in counts.values():
        values["total"] = sum(values.values())
    return images, [], counts


start = time.perf_counter()
result = image_details([sys.argv[1]])
print(f"{time.perf_counter() - start:.6f} {len(result[0])}")
