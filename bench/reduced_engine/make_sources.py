"""Writes N distinct 640x480 JPEG pictures (gradients, shapes and noise, so
the encoder has real content) as <folder>/<n>.jpg."""

import os
import sys

import cv2
import numpy as np


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(7)
    ys, xs = np.mgrid[0:480, 0:640]
    for n in range(count):
        image = np.dstack([(xs + 3 * n) % 256, (ys + 5 * n) % 256, (xs + ys + 7 * n) % 256])
        image = image.astype(np.uint8)
        for _ in range(6):
            x, y = int(rng.integers(0, 560)), int(rng.integers(0, 400))
            colour = tuple(int(c) for c in rng.integers(0, 256, 3))
            cv2.rectangle(image, (x, y), (x + 80, y + 60), colour, -1)
        image = cv2.add(image, rng.integers(0, 24, image.shape, dtype=np.uint8))
        cv2.imwrite(os.path.join(folder, "%d.jpg" % n), image)


if __name__ == "__main__":
    main()
