"""Baseline of the COCO writer benchmark: loads a document and times the
indented dump of it with the json module, as Python exporters write it."""
import json
import sys
import time

source, target = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8") as f:
    document = json.load(f)
start = time.perf_counter()
with open(target, "w", encoding="utf-8") as f:
    json.dump(document, f, indent=2)
print(f"{time.perf_counter() - start:.6f}")
