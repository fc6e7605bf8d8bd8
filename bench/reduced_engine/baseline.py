"""The straightforward way to do the reduced engine's work, for comparison.

Reads item messages (one JSON object per line) from the file named on the
command line and handles them on a process pool over every core: GET the
image, decode it, blur it (box, kernel 3 or 5) and mirror it left to right
with its boxes, encode it as JPEG, PUT it to the item's upload address.
Each finished record goes to standard output as one JSON line (to be piped
into `kcat -P`).
"""

import json
import multiprocessing
import random
import sys
import time
import urllib.request

import cv2
import numpy as np


def handle(line):
    record = json.loads(line)
    with urllib.request.urlopen(record["fileLocation"], timeout=30) as answer:
        body = answer.read()
    image = cv2.imdecode(np.frombuffer(body, np.uint8), cv2.IMREAD_COLOR)
    height, width = image.shape[:2]
    kernel = random.choice([3, 5])
    image = cv2.blur(image, (kernel, kernel))
    image = cv2.flip(image, 1)
    boxes = [[width - x - w, y, w, h] for x, y, w, h in record.get("bboxes", [])]
    ok, encoded = cv2.imencode(".jpg", image)
    request = urllib.request.Request(
        record["upload_url"], data=encoded.tobytes(), method="PUT",
        headers={"Content-Type": "image/jpeg"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        status = answer.status
    record.update({"bboxes": boxes, "image_height": height, "image_width": width,
                   "height": height, "width": width,
                   "augmentations_applied": [step["aug_name"] for step in record["augmentations"]]})
    if status in (200, 201, 204):
        record.update({"upload_status": "completed", "upload_timestamp": str(int(time.time()))})
    else:
        record.update({"upload_status": "failed", "upload_error": "HTTP %d" % status})
    return json.dumps(record)


def main():
    with open(sys.argv[1]) as messages:
        lines = [line for line in messages if line.strip()]
    with multiprocessing.Pool(multiprocessing.cpu_count()) as pool:
        for result in pool.imap_unordered(handle, lines, chunksize=4):
            sys.stdout.write(result + "\n")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
