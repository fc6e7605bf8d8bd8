#!/usr/bin/python3
"""The fixed augmentation done the straightforward way: a multiprocessing
pool over all cores; per training item GET the picture, decode it, apply
each transform (mirror left to right; posterize to 4 bits), write each new
picture to a file and PUT it to the local platform's object store.
Prints one JSON object: {"images": new pictures stored, "seconds": wall time}.
Usage: baseline.py ITEMS_JSON BASE_URL VERSION WORK_DIR"""
import json
import multiprocessing
import os
import sys
import time
import urllib.request
import uuid

import cv2
import numpy as np

cv2.setNumThreads(1)
BASE_URL = ""
WORK_DIR = ""


def mirror(picture):
    return cv2.flip(picture, 1)


def posterize(picture):
    return picture & np.uint8(0xF0)


def augment(item):
    with urllib.request.urlopen(item["fileLocation"], timeout=30) as answer:
        data = answer.read()
    picture = cv2.imdecode(np.frombuffer(data, np.uint8), cv2.IMREAD_COLOR)
    stored = 0
    for transform in (mirror, posterize):
        name = uuid.uuid4().hex + ".jpg"
        path = os.path.join(WORK_DIR, name)
        cv2.imwrite(path, transform(picture))
        with open(path, "rb") as file:
            body = file.read()
        request = urllib.request.Request(f"{BASE_URL}/objects/baseline/{name}", data=body,
                                         method="PUT", headers={"Content-Type": "image/jpeg"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            stored += 200 <= answer.status < 300
    return stored


def init(base_url, work_dir):
    global BASE_URL, WORK_DIR
    BASE_URL, WORK_DIR = base_url, work_dir


def main():
    items_json, base_url, version, work_dir = sys.argv[1:5]
    with open(items_json) as file:
        items = json.load(file)
    train = [item for item in items
             if any(entry["version"] == version and entry["itemSetType"] == "train"
                    for entry in item["versionInfo"])]
    start = time.perf_counter()
    with multiprocessing.Pool(os.cpu_count(), initializer=init,
                              initargs=(base_url, work_dir)) as pool:
        images = sum(pool.map(augment, train, chunksize=4))
    print(json.dumps({"images": images, "seconds": time.perf_counter() - start}))


if __name__ == "__main__":
    main()
