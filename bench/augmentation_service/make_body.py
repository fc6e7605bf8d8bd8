"""Writes the benchmark's request body: a 640x480 JPEG in Base64, one box,
{"flip": {}} and the upload URL given as the only argument."""
import base64
import json
import sys

import cv2
import numpy as np

rng = np.random.default_rng(7)
height, width = 480, 640
gradient = np.linspace(0, 255, width, dtype=np.float32)[None, :, None]
image = np.broadcast_to(gradient, (height, width, 3)).copy()
image += rng.normal(0, 12, image.shape)
for _ in range(12):
    x, y = int(rng.integers(0, width - 80)), int(rng.integers(0, height - 60))
    image[y:y + 60, x:x + 80] = rng.integers(0, 256, 3)
ok, jpeg = cv2.imencode(".jpg", np.clip(image, 0, 255).astype(np.uint8))
assert ok
json.dump({"image_base64": base64.b64encode(jpeg.tobytes()).decode("ascii"),
           "upload_url": sys.argv[1],
           "image_bboxes": [[40, 60, 200, 120]],
           "augmentation_configs": {"flip": {}}}, sys.stdout)
