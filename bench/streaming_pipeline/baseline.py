"""The straightforward way, for bench/streaming_pipeline/run: N random draws of
the version's items, each fetched, decoded, flipped, blurred, posterized,
encoded and stored by its own task of a multiprocessing pool over every core,
each new record piped as a JSON line into one `kcat -P` on the same cluster.
Prints "<images> <seconds>".

usage: baseline.py ROOT BASE_URL BOOTSTRAP COUNT
"""
import json
import multiprocessing
import os
import random
import subprocess
import sys
import time
import urllib.request

import cv2
import numpy as np

DATASET = "bench-ds"


def init_worker():
    cv2.setNumThreads(1)  # the processes are the parallelism


def augment(task):
    number, item, base_url = task
    with urllib.request.urlopen(item["fileLocation"], timeout=30) as answer:
        body = answer.read()
    image = cv2.cvtColor(cv2.imdecode(np.frombuffer(body, np.uint8), cv2.IMREAD_COLOR),
                         cv2.COLOR_BGR2RGB)
    image = cv2.flip(image, 1)
    size = random.choice([3, 5, 7])
    image = cv2.blur(image, (size, size))
    image = image & np.uint8(0xF0)  # 4 bits
    _, jpeg = cv2.imencode(".jpg", cv2.cvtColor(image, cv2.COLOR_RGB2BGR))
    data = jpeg.tobytes()
    key = "baseline/%d.jpg" % number
    request = urllib.request.Request(base_url + "/objects/" + key + "?X-Signature=0", data=data,
                                     method="PUT", headers={"Content-Type": "image/jpeg"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        answer.read()
    record = dict(item)
    record.update({"filename": "aug_" + item["filename"], "fileLocation": key,
                   "fileSize": len(data) // 1048576, "Status": "completed", "_id": "",
                   "augmentationApplied": ["flip", "blur", "posterize"],
                   "_idAugmentedFrom": item["_id"], "_idAugmentation": "baseline"})
    return json.dumps(record)


def main():
    root, base_url, bootstrap, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(os.path.join(root, "datasets", DATASET, "v1.0", "items.json")) as items_file:
        items = json.load(items_file)
    tasks = [(n, random.choice(items), base_url) for n in range(count)]
    start = time.monotonic()
    kcat = subprocess.Popen(["kcat", "-P", "-b", bootstrap, "-t", "baseline_items"],
                            stdin=subprocess.PIPE, text=True)
    done = 0
    with multiprocessing.Pool(os.cpu_count(), initializer=init_worker) as pool:
        for line in pool.imap_unordered(augment, tasks, chunksize=4):
            kcat.stdin.write(line + "\n")
            done += 1
    kcat.stdin.close()
    if kcat.wait() != 0:
        sys.exit("kcat failed")
    print(done, "%.3f" % (time.monotonic() - start))


if __name__ == "__main__":
    main()
