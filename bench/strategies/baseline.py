#!/usr/bin/python3
"""The same effects as the strategies, written the straightforward way with
cv2 and numpy. Prints one JSON object: strategy module -> images per second
on a 640x480 RGB image, single-threaded, the best of five rounds.
Usage: baseline.py [seconds per effect] [module ...]"""
import json
import math
import random
import sys
import time

import cv2
import numpy as np

cv2.setNumThreads(1)
rng = np.random.default_rng(1)
random.seed(1)


def hsv(img):
    h, s, v = cv2.split(cv2.cvtColor(img, cv2.COLOR_RGB2HSV))
    x = np.arange(256, dtype=np.int16)
    h = cv2.LUT(h, np.mod(x + random.uniform(-20, 20), 180).astype(np.uint8))
    s = cv2.LUT(s, np.clip(x + random.uniform(-30, 30), 0, 255).astype(np.uint8))
    v = cv2.LUT(v, np.clip(x + random.uniform(-20, 20), 0, 255).astype(np.uint8))
    return cv2.cvtColor(cv2.merge([h, s, v]), cv2.COLOR_HSV2RGB)


def affine_warp(img):
    h, w = img.shape[:2]
    m = cv2.getRotationMatrix2D((w / 2 - 0.5, h / 2 - 0.5), random.uniform(-45, 45), 1 + random.uniform(-0.1, 0.1))
    m[0, 2] += random.uniform(-0.0625, 0.0625) * w
    m[1, 2] += random.uniform(-0.0625, 0.0625) * h
    return cv2.warpAffine(img, m, (w, h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT)


def mirror(img):
    return np.ascontiguousarray(img[:, ::-1])


def tone_adjust(img):
    alpha = 1 + random.uniform(-0.2, 0.2)
    beta = random.uniform(-0.2, 0.2) * 255
    lut = np.clip(np.arange(256) * alpha + beta, 0, 255).astype(np.uint8)
    return cv2.LUT(img, lut)


def chroma_jitter(img):
    out = np.clip(img.astype(np.float32) * random.uniform(0.8, 1.2), 0, 255).astype(np.uint8)
    c = random.uniform(0.8, 1.2)
    mean = cv2.cvtColor(out, cv2.COLOR_RGB2GRAY).mean()
    out = np.clip(out.astype(np.float32) * c + mean * (1 - c), 0, 255).astype(np.uint8)
    s = random.uniform(0.8, 1.2)
    gray = cv2.cvtColor(cv2.cvtColor(out, cv2.COLOR_RGB2GRAY), cv2.COLOR_GRAY2RGB)
    out = cv2.addWeighted(out, s, gray, 1 - s, 0)
    hh, ss, vv = cv2.split(cv2.cvtColor(out, cv2.COLOR_RGB2HSV))
    hh = ((hh.astype(np.int16) + int(random.uniform(-0.5, 0.5) * 180)) % 180).astype(np.uint8)
    return cv2.cvtColor(cv2.merge([hh, ss, vv]), cv2.COLOR_HSV2RGB)


def depth_quantize(img):
    f = 2 ** (8 - 4)
    return ((img // f) * f).astype(np.uint8)


def posterize(img):
    return img & np.uint8(0xF0)


def dim_light(img):
    return (img * 0.3).astype(np.uint8)


def lens_flare(img):
    h, w = img.shape[:2]
    angle = 2 * math.pi * random.uniform(0, 1)
    cx, cy = random.uniform(0, w), random.uniform(0, h * 0.5)
    xs = [(cx + t * math.cos(angle), cy + t * math.sin(angle)) for t in range(int(-cx), int(w - cx), 10)]
    overlay, output = img.copy(), img.copy()
    for _ in range(random.randint(6, 10)):
        x, y = xs[random.randint(0, len(xs) - 1)]
        rad = random.randint(1, max(h // 100 - 2, 2))
        cv2.circle(overlay, (int(x), int(y)), rad ** 3, (230, 230, 230), -1)
        a = random.uniform(0.05, 0.2)
        output = cv2.addWeighted(overlay, a, output, 1 - a, 0)
    overlay = output.copy()
    n = 20
    for i in range(n):
        cv2.circle(overlay, (int(cx), int(cy)), int(1 + i * 199 / (n - 1)), (255, 255, 255), -1)
        a = ((n - 1 - i) / (n - 1)) ** 3
        output = cv2.addWeighted(overlay, a, output, 1 - a, 0)
    return output


def shadows(img):
    h, w = img.shape[:2]
    out = img.copy()
    for _ in range(random.randint(2, 3)):
        mask = np.zeros((h, w), np.uint8)
        pts = np.array([[random.randint(0, w), random.randint(0, h)] for _ in range(4)], np.int32)
        cv2.fillPoly(mask, [pts], 255)
        d = random.uniform(0.2, 0.7)
        sel = mask == 255
        out[sel] = (out[sel] * (1 - d)).astype(np.uint8)
    return out


def rain(img):
    h, w = img.shape[:2]
    out = img.copy()
    slant = int(random.uniform(-15, 15))
    for _ in range(h * w // 600):
        x = random.randint(slant, w) if slant < 0 else random.randint(0, w - slant)
        y = random.randint(0, h - 50)
        cv2.line(out, (x, y), (x + slant, y + 50), (200, 255, 255), 1)
    out = cv2.blur(out, (7, 7))
    hls = cv2.cvtColor(out, cv2.COLOR_RGB2HLS).astype(np.float32)
    hls[:, :, 1] *= 0.7
    return cv2.cvtColor(hls.astype(np.uint8), cv2.COLOR_HLS2RGB)


def sensor_noise(img):
    cs, it = random.uniform(0.01, 0.05), random.uniform(0.1, 0.5)
    hls = cv2.cvtColor(img.astype(np.float32) / 255, cv2.COLOR_RGB2HLS)
    _, std = cv2.meanStdDev(hls)
    lum = rng.poisson(std[1][0] * it * 255, size=hls.shape[:2])
    col = rng.normal(0, cs * 360 * it, size=hls.shape[:2])
    hue = hls[..., 0]
    hue += col
    hue %= 360
    l = hls[..., 1]
    l += (lum / 255) * (1 - l)
    return (cv2.cvtColor(hls, cv2.COLOR_HLS2RGB) * 255).astype(np.uint8)


def impulse_noise(img):
    out = img.copy()
    noise = rng.random(img.shape[:2]) < random.uniform(0.01, 0.06)
    salt = rng.random(img.shape[:2]) < random.uniform(0.4, 0.6)
    out[noise & salt] = 255
    out[noise & ~salt] = 0
    return out


def speckle(img):
    n = rng.normal(0.0, 0.01 ** 0.5, img.shape)
    return np.clip(img + img * n, 0, 255).astype(np.uint8)


def grain_overlay(img):
    n = rng.normal(0, random.uniform(0.1, 0.2) * 255, img.shape)
    return np.clip(img + n, 0, 255).astype(np.uint8)


def resample_degrade(img):
    h, w = img.shape[:2]
    s = random.uniform(0.25, 0.5)
    small = cv2.resize(img, (max(1, round(w * s)), max(1, round(h * s))), interpolation=cv2.INTER_NEAREST)
    return cv2.resize(small, (w, h), interpolation=cv2.INTER_NEAREST)


def blur(img):
    k = random.choice([3, 5])
    return cv2.blur(img, (k, k))


def fog(img):
    h, w = img.shape[:2]
    fc = random.uniform(0.1, 0.5)
    hw = max(int(w // 3 * fc), 10)
    pts = []
    midx, midy, index = w // 2 - 2 * hw, h // 2 - hw, 1
    while midx > -hw or midy > -hw:
        for _ in range(hw // 10 * index):
            pts.append((random.randint(midx, max(midx, w - midx - hw)), random.randint(midy, max(midy, h - midy - hw))))
        midx -= 3 * hw * w // (w + h + 3)
        midy -= 3 * hw * h // (w + h + 3)
        index += 1
    alpha = 0.1 * fc
    out = img.copy()
    for x, y in pts:
        overlay = out.copy()
        cv2.circle(overlay, (x + hw // 2, y + hw // 2), hw // 2, (255, 255, 255), -1)
        out = cv2.addWeighted(overlay, alpha, out, 1 - alpha, 0)
    k = max(hw // 10, 1)
    return cv2.blur(out, (k, k))


def snow(img):
    hls = cv2.cvtColor(img, cv2.COLOR_RGB2HLS).astype(np.float32)
    thr = random.uniform(0.1, 0.3) * 255 / 2 + 255 / 3
    l = hls[:, :, 1]
    l[l < thr] *= 2.5
    hls[:, :, 1] = np.clip(l, 0, 255)
    return cv2.cvtColor(hls.astype(np.uint8), cv2.COLOR_HLS2RGB)


def codec_artifacts(img):
    q = random.randint(20, 50)
    ok, buf = cv2.imencode(".jpg", cv2.cvtColor(img, cv2.COLOR_RGB2BGR), [cv2.IMWRITE_JPEG_QUALITY, q])
    return cv2.cvtColor(cv2.imdecode(buf, cv2.IMREAD_COLOR), cv2.COLOR_BGR2RGB)


EFFECTS = {
    "affine_warp": affine_warp, "hsv": hsv, "flip": mirror, "mirror_flip": mirror,
    "tone_adjust": tone_adjust, "chroma_jitter": chroma_jitter, "depth_quantize": depth_quantize,
    "posterize": posterize, "dim_light": dim_light, "lens_flare": lens_flare, "shadows": shadows,
    "rain": rain, "sensor_noise": sensor_noise, "impulse_noise": impulse_noise, "speckle": speckle,
    "grain_overlay": grain_overlay, "resample_degrade": resample_degrade, "blur": blur, "fog": fog,
    "snow": snow, "codec_artifacts": codec_artifacts,
}


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 0.5
    names = sys.argv[2:] or list(EFFECTS)
    img = np.ascontiguousarray(rng.integers(0, 256, (480, 640, 3), dtype=np.uint8))
    img = cv2.GaussianBlur(img, (5, 5), 0)
    result = {}
    for name in names:
        effect = EFFECTS[name]
        effect(img)
        best = 0.0
        for _ in range(5):
            count, start = 0, time.perf_counter()
            while time.perf_counter() - start < seconds / 5:
                effect(img)
                count += 1
            best = max(best, count / (time.perf_counter() - start))
        result[name] = best
    print(json.dumps(result))


if __name__ == "__main__":
    main()
