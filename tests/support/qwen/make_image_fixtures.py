#!/usr/bin/python3
"""Writes the image processor's fixtures: a few images (a grid, odd sizes, under 32 px, a panorama
past the aspect limit, alpha, a JPEG with orientation metadata, a multi-page TIFF, a page scan) and
what Debian's python3-pil makes of them the way the model's image processor does (RGB on white,
smart resize with the real pixel limits and the default budget of 1280 merged tokens, bicubic).

Usage: make_image_fixtures.py OUTPUT_FOLDER
"""
import hashlib
import json
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tiny_qwen import convert_to_rgb, smart_resize  # noqa: E402  (one copy of the processor's rules)

FACTOR, MIN_PIXELS, MAX_PIXELS = 32, 65536, min(16777216, 1280 * 32 * 32)


def pattern(h, w, seed):
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:h, 0:w]
    img = np.stack([(xx * 255 // max(1, w - 1)), (yy * 255 // max(1, h - 1)), ((xx + yy) * 7) % 256], -1)
    img = img.astype(np.uint8)
    for _ in range(6):  # strokes
        y, x = rng.integers(0, h), rng.integers(0, w)
        img[max(0, y - 1):y + 2, max(0, x - w // 4):x + w // 4] = rng.integers(0, 80, 3)
    return img


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    grid = np.full((200, 300, 3), 255, np.uint8)
    grid[::10, :] = 0
    grid[:, ::10] = 0
    grid[:, 150:152] = (200, 0, 0)
    Image.fromarray(grid).save(os.path.join(out, "grid.png"))
    Image.fromarray(pattern(667, 1001, 1)).save(os.path.join(out, "odd.png"))
    Image.fromarray(pattern(12, 20, 2)).save(os.path.join(out, "tiny.png"))
    Image.fromarray(pattern(10, 2010, 3)).save(os.path.join(out, "panorama.png"))
    rgba = np.dstack([pattern(80, 120, 4), (np.mgrid[0:80, 0:120][1] * 255 // 119).astype(np.uint8)])
    Image.fromarray(rgba, "RGBA").save(os.path.join(out, "alpha.png"))
    exif = Image.Exif()
    exif[0x0112] = 6  # orientation: rotate 90 degrees to view; not applied
    Image.fromarray(pattern(90, 160, 5)).save(os.path.join(out, "oriented.jpg"), quality=90, exif=exif)
    pages = [Image.fromarray(pattern(48, 64, 6)), Image.new("RGB", (100, 100), (90, 90, 90))]
    pages[0].save(os.path.join(out, "pages.tif"), save_all=True, append_images=pages[1:], compression="tiff_deflate")
    page = np.full((1400, 2000, 3), 250, np.uint8)
    for row in range(12):
        y = 100 + row * 100
        page[y:y + 3, 150:1850] = 30
        page[y - 40:y - 5, 200 + (row * 97) % 900:400 + (row * 97) % 900] = (20, 40, 160)
    Image.fromarray(page).save(os.path.join(out, "page.png"), optimize=True)

    cases = []
    for name in ("grid.png", "odd.png", "tiny.png", "panorama.png", "alpha.png", "oriented.jpg", "pages.tif",
                 "page.png"):
        image = Image.open(os.path.join(out, name))  # the first frame; orientation is not applied
        case = {"file": name, "width": image.width, "height": image.height}
        rgb = convert_to_rgb(image)
        case["decodedSha256"] = hashlib.sha256(np.asarray(rgb).tobytes()).hexdigest()
        try:
            h, w = smart_resize(image.height, image.width, FACTOR, MIN_PIXELS, MAX_PIXELS)
        except ValueError:
            case["refused"] = True
            cases.append(case)
            continue
        resized = np.asarray(rgb.resize((w, h), resample=Image.BICUBIC))
        case.update({"resizedWidth": w, "resizedHeight": h, "gridWidth": w // 16, "gridHeight": h // 16,
                     "mergedTokens": (w // 32) * (h // 32),
                     "resizedSha256": hashlib.sha256(resized.tobytes()).hexdigest(),
                     "samples": [[int(y), int(x)] + [int(c) for c in resized[y, x]]
                                 for y, x in ((0, 0), (h - 1, w - 1), (h // 2, w // 3), (h // 3, w // 2))]})
        cases.append(case)
    with open(os.path.join(out, "expected.json"), "w") as f:
        json.dump({"maxPixels": MAX_PIXELS, "minPixels": MIN_PIXELS, "cases": cases}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
