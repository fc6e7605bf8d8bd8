#!/usr/bin/python3
"""The catalogue transforms that have a straightforward form, written that
way with cv2 and numpy, with the parameters bench_transform_catalogue uses.
Prints one JSON object: name -> images per second on a 640x480 RGB image,
single-threaded, the best of five rounds (an empty object for a name
without a form here).
Usage: baseline.py [seconds per transform] [name ...]"""
import importlib.util
import json
import math
import os
import random
import sys
import time

import cv2
import numpy as np

cv2.setNumThreads(1)
rng = np.random.default_rng(1)
random.seed(1)

# The strategies' benchmark already writes the effects both share.
_spec = importlib.util.spec_from_file_location(
    "strategy_forms", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "strategies",
                                   "baseline.py"))
strategy_forms = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(strategy_forms)


def odd_kernel(low=3, high=7):
    return random.choice(range(low, high + 1, 2))


# Crops, pads and resizes.

def cut(img, x, y, w, h):
    return np.ascontiguousarray(img[y:y + h, x:x + w])


def random_crop(img):
    h, w = img.shape[:2]
    return cut(img, random.randint(0, w - 256), random.randint(0, h - 256), 256, 256)


def center_crop(img):
    h, w = img.shape[:2]
    return cut(img, (w - 200) // 2, (h - 300) // 2, 200, 300)


def crop(img):
    return cut(img, 100, 50, 300, 300)


def crop_non_empty_mask_if_exists(img):
    h, w = img.shape[:2]
    return cut(img, random.randint(0, w - 300), random.randint(0, h - 300), 300, 300)


def random_crop_from_borders(img):
    h, w = img.shape[:2]
    x0 = random.randint(0, int(0.1 * w))
    x1 = random.randint(max(x0 + 1, int(0.9 * w)), w)
    y0 = random.randint(0, int(0.1 * h))
    y1 = random.randint(max(y0 + 1, int(0.9 * h)), h)
    return cut(img, x0, y0, x1 - x0, y1 - y0)


def random_resized_crop(img):
    h, w = img.shape[:2]
    for _ in range(10):
        area = h * w * random.uniform(0.8, 1.0)
        aspect = math.exp(random.uniform(math.log(3 / 4), math.log(4 / 3)))
        cw, ch = round(math.sqrt(area * aspect)), round(math.sqrt(area / aspect))
        if 0 < cw <= w and 0 < ch <= h:
            x, y = random.randint(0, w - cw), random.randint(0, h - ch)
            return cv2.resize(img[y:y + ch, x:x + cw], (256, 256), interpolation=cv2.INTER_LINEAR)
    return cv2.resize(img, (256, 256), interpolation=cv2.INTER_LINEAR)


def random_sized_crop(img):
    h, w = img.shape[:2]
    ch = min(random.randint(256, 512), h)
    cw = min(ch, w)
    x, y = random.randint(0, w - cw), random.randint(0, h - ch)
    return cv2.resize(img[y:y + ch, x:x + cw], (256, 256), interpolation=cv2.INTER_LINEAR)


def resize(img):
    return cv2.resize(img, (256, 256), interpolation=cv2.INTER_LINEAR)


def longest_max_size(img):
    h, w = img.shape[:2]
    s = 1024 / max(h, w)
    return cv2.resize(img, (round(w * s), round(h * s)), interpolation=cv2.INTER_LINEAR)


def smallest_max_size(img):
    h, w = img.shape[:2]
    s = 1024 / min(h, w)
    return cv2.resize(img, (round(w * s), round(h * s)), interpolation=cv2.INTER_LINEAR)


def random_scale(img):
    h, w = img.shape[:2]
    s = 1 + random.uniform(-0.1, 0.1)
    return cv2.resize(img, (round(w * s), round(h * s)), interpolation=cv2.INTER_LINEAR)


def pad(img):
    return cv2.copyMakeBorder(img, 16, 16, 16, 16, cv2.BORDER_CONSTANT, value=0)


def pad_if_needed(img):
    h, w = img.shape[:2]
    top, left = (1024 - h) // 2, (1024 - w) // 2
    return cv2.copyMakeBorder(img, top, 1024 - h - top, left, 1024 - w - left,
                              cv2.BORDER_REFLECT_101)


# Flips and turns.

def mirror_flip(img):
    return cv2.flip(img, 1)


def vertical_flip(img):
    return cv2.flip(img, 0)


def transpose(img):
    return cv2.transpose(img)


def random_rotate_90(img):
    return np.ascontiguousarray(np.rot90(img, random.randint(0, 3)))


def d4(img):
    out = np.rot90(img, random.randint(0, 3))
    if random.random() < 0.5:
        out = out.transpose(1, 0, 2)
    return np.ascontiguousarray(out)


# Warps.

def warp(img, angle, scale, border=cv2.BORDER_CONSTANT):
    h, w = img.shape[:2]
    m = cv2.getRotationMatrix2D((w / 2 - 0.5, h / 2 - 0.5), angle, scale)
    return cv2.warpAffine(img, m, (w, h), flags=cv2.INTER_LINEAR, borderMode=border)


def rotate(img):
    return warp(img, random.uniform(-90, 90), 1.0)


def safe_rotate(img):
    h, w = img.shape[:2]
    angle = random.uniform(-90, 90)
    c, s = abs(math.cos(math.radians(angle))), abs(math.sin(math.radians(angle)))
    return warp(img, angle, min(w / (w * c + h * s), h / (w * s + h * c)))


def shift_scale_rotate(img):
    h, w = img.shape[:2]
    m = cv2.getRotationMatrix2D((w / 2 - 0.5, h / 2 - 0.5), random.uniform(-45, 45),
                                1 + random.uniform(-0.1, 0.1))
    m[0, 2] += random.uniform(-0.0625, 0.0625) * w
    m[1, 2] += random.uniform(-0.0625, 0.0625) * h
    return cv2.warpAffine(img, m, (w, h), flags=cv2.INTER_LINEAR,
                          borderMode=cv2.BORDER_REFLECT_101)


def affine(img):
    return warp(img, random.uniform(-30, 30), random.uniform(0.9, 1.1))


def perspective(img):
    h, w = img.shape[:2]
    spread = random.uniform(0.05, 0.1)
    corners = np.float32([[0, 0], [w, 0], [w, h], [0, h]])
    moved = corners + np.float32(np.abs(rng.normal(0, spread, (4, 2)))) * [w, h] * \
        np.float32([[1, 1], [-1, 1], [-1, -1], [1, -1]])
    m = cv2.getPerspectiveTransform(corners, moved.astype(np.float32))
    return cv2.warpPerspective(img, m, (w, h), flags=cv2.INTER_LINEAR)


def elastic_transform(img):
    h, w = img.shape[:2]
    dx = cv2.GaussianBlur(rng.uniform(-1, 1, (h, w)).astype(np.float32), (0, 0), 10) * 200
    dy = cv2.GaussianBlur(rng.uniform(-1, 1, (h, w)).astype(np.float32), (0, 0), 10) * 200
    x, y = np.meshgrid(np.arange(w, dtype=np.float32), np.arange(h, dtype=np.float32))
    return cv2.remap(img, x + dx, y + dy, cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT)


def grid_distortion(img):
    h, w = img.shape[:2]

    def axis(length):
        step = length / 5
        edges = [0.0]
        for _ in range(5):
            edges.append(edges[-1] + step * (1 + random.uniform(-0.3, 0.3)))
        edges = np.array(edges) * length / edges[-1]
        return np.interp(np.arange(length), np.linspace(0, length, 6), edges).astype(np.float32)

    map_x, map_y = np.meshgrid(axis(w), axis(h))
    return cv2.remap(img, map_x, map_y, cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT)


def optical_distortion(img):
    h, w = img.shape[:2]
    k = random.uniform(-0.05, 0.05)
    camera = np.array([[w, 0, w / 2], [0, h, h / 2], [0, 0, 1]], dtype=np.float32)
    dist = np.array([k, k, 0, 0, 0], dtype=np.float32)
    map_x, map_y = cv2.initUndistortRectifyMap(camera, dist, None, None, (w, h), cv2.CV_32FC1)
    return cv2.remap(img, map_x, map_y, cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT)


# Dropouts.

def coarse_dropout(img):
    h, w = img.shape[:2]
    out = img.copy()
    for _ in range(random.randint(1, 2)):
        hh, hw = int(h * random.uniform(0.1, 0.2)), int(w * random.uniform(0.1, 0.2))
        y, x = random.randint(0, h - hh), random.randint(0, w - hw)
        out[y:y + hh, x:x + hw] = 0
    return out


def erasing(img):
    h, w = img.shape[:2]
    area = h * w * random.uniform(0.02, 0.33)
    ratio = math.exp(random.uniform(math.log(0.3), math.log(3.3)))
    eh, ew = min(h, int(math.sqrt(area * ratio))), min(w, int(math.sqrt(area / ratio)))
    y, x = random.randint(0, h - eh), random.randint(0, w - ew)
    out = img.copy()
    out[y:y + eh, x:x + ew] = 0
    return out


def channel_dropout(img):
    out = img.copy()
    out[..., random.randint(0, 2)] = 0
    return out


def pixel_dropout(img):
    out = img.copy()
    out[rng.random(img.shape[:2]) < 0.01] = 0
    return out


# Colour and tone.

posterize = strategy_forms.posterize
random_tone_adjust = strategy_forms.tone_adjust
hue_saturation_value = strategy_forms.hsv

# Blurs, noise and degradation.

def blur(img):
    k = odd_kernel()
    return cv2.blur(img, (k, k))


def gauss_noise(img):
    std = random.uniform(0.2, 0.44) * 255
    return np.clip(img + rng.normal(0, std, img.shape), 0, 255).astype(np.uint8)


def downscale(img):
    h, w = img.shape[:2]
    small = cv2.resize(img, (w // 4, h // 4), interpolation=cv2.INTER_NEAREST)
    return cv2.resize(small, (w, h), interpolation=cv2.INTER_NEAREST)


def image_compression(img):
    ok, data = cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, random.randint(99, 100)])
    return cv2.imdecode(data, cv2.IMREAD_UNCHANGED)


def gaussian_blur(img):
    k = odd_kernel()
    return cv2.GaussianBlur(img, (k, k), 0)


def median_blur(img):
    return cv2.medianBlur(img, odd_kernel())


def motion_blur(img):
    k = odd_kernel()
    kernel = np.zeros((k, k), np.float32)
    centre = (k - 1) / 2
    angle = math.radians(random.uniform(0, 360))
    dx, dy = math.cos(angle) * centre, math.sin(angle) * centre
    cv2.line(kernel, (round(centre - dx), round(centre - dy)),
             (round(centre + dx), round(centre + dy)), 1.0, 1)
    return cv2.filter2D(img, -1, kernel / kernel.sum())


def defocus(img):
    radius = random.randint(3, 10)
    size = 2 * radius + 1
    kernel = np.zeros((size, size), np.float32)
    cv2.circle(kernel, (radius, radius), radius, 1.0, -1)
    kernel = cv2.GaussianBlur(kernel, (0, 0), random.uniform(0.1, 0.5))
    return cv2.filter2D(img, -1, kernel / kernel.sum())


def sharpen(img):
    alpha, lightness = random.uniform(0.2, 0.5), random.uniform(0.5, 1.0)
    kernel = np.full((3, 3), -alpha, np.float32)
    kernel[1, 1] = (1 - alpha) + alpha * (8 + lightness)
    return cv2.filter2D(img, -1, kernel)


def emboss(img):
    alpha, strength = random.uniform(0.2, 0.5), random.uniform(0.2, 0.7)
    relief = np.array([[-1 - strength, -strength, 0], [-strength, 1, strength],
                       [0, strength, 1 + strength]], np.float32)
    kernel = relief * alpha
    kernel[1, 1] += 1 - alpha
    return cv2.filter2D(img, -1, kernel)


def rgb_shift(img):
    shifts = np.array([random.uniform(-20, 20) for _ in range(3)])
    table = np.clip(np.arange(256)[:, None] + shifts, 0, 255).astype(np.uint8)
    return cv2.LUT(img, table.reshape(256, 1, 3))


def random_gamma(img):
    gamma = random.uniform(80, 120) / 100
    return cv2.LUT(img, (np.power(np.arange(256) / 255, gamma) * 255).astype(np.uint8))


def solarize(img):
    table = np.arange(256)
    return cv2.LUT(img, np.where(table >= 128, 255 - table, table).astype(np.uint8))


def invert_img(img):
    return 255 - img


def to_gray(img):
    return cv2.cvtColor(cv2.cvtColor(img, cv2.COLOR_RGB2GRAY), cv2.COLOR_GRAY2RGB)


SEPIA = np.array([[0.393, 0.769, 0.189], [0.349, 0.686, 0.168], [0.272, 0.534, 0.131]])


def to_sepia(img):
    return cv2.transform(img, SEPIA)


def channel_shuffle(img):
    return np.ascontiguousarray(img[..., np.random.permutation(3)])


def equalize(img):
    return cv2.merge([cv2.equalizeHist(c) for c in cv2.split(img)])


def clahe(img):
    ycrcb = cv2.cvtColor(img, cv2.COLOR_RGB2YCrCb)
    tool = cv2.createCLAHE(clipLimit=random.uniform(1, 4), tileGridSize=(8, 8))
    ycrcb[..., 0] = tool.apply(ycrcb[..., 0])
    return cv2.cvtColor(ycrcb, cv2.COLOR_YCrCb2RGB)


def multiplicative_noise(img):
    return np.clip(img * random.uniform(0.9, 1.1), 0, 255).astype(np.uint8)


FORMS = {name: globals()[name] for name in """
    random_crop center_crop crop crop_non_empty_mask_if_exists
    random_crop_from_borders random_resized_crop random_sized_crop resize longest_max_size
    smallest_max_size random_scale pad pad_if_needed mirror_flip vertical_flip transpose
    random_rotate_90 d4 rotate safe_rotate shift_scale_rotate affine perspective
    elastic_transform grid_distortion optical_distortion coarse_dropout erasing channel_dropout
    pixel_dropout posterize random_tone_adjust hue_saturation_value blur gauss_noise downscale
    image_compression gaussian_blur median_blur motion_blur defocus sharpen emboss rgb_shift
    random_gamma solarize invert_img to_gray to_sepia channel_shuffle equalize clahe
    multiplicative_noise
""".split()}


def per_second(fn, img, seconds):
    fn(img)
    best = 0.0
    for _ in range(5):
        start = time.perf_counter()
        count = 0
        while True:
            fn(img)
            count += 1
            elapsed = time.perf_counter() - start
            if elapsed >= seconds / 5:
                break
        best = max(best, count / elapsed)
    return best


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 0.5
    names = sys.argv[2:] or list(FORMS)
    noise = np.random.default_rng(0).integers(0, 256, (480, 640, 3), dtype=np.uint8)
    img = cv2.GaussianBlur(noise, (5, 5), 0)
    print(json.dumps({n: per_second(FORMS[n], img, seconds) for n in names if n in FORMS}))


main()
