#!/usr/bin/env python3
"""Draws the small PNG images of the sample device profiles in resources/DeviceConfigs.

Standard library only (zlib + struct), so the images are reproducible anywhere:
    python3 scripts/make_sample_images.py
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "DeviceConfigs")


def png(width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)"""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


CLEAR = (0, 0, 0, 0)


def mouse(colour):
    # a mouse seen from above: an ellipse with a wheel slot and a button seam
    w, h = 40, 56
    def pixel(x, y):
        dx, dy = (x - w / 2 + 0.5) / (w / 2 - 2), (y - h / 2 + 0.5) / (h / 2 - 2)
        if dx * dx + dy * dy > 1:
            return CLEAR
        if abs(x - w / 2 + 0.5) < 1.5 and 8 <= y <= 16:
            return (40, 40, 40, 255)
        if abs(x - w / 2 + 0.5) < 0.6 and y < 22:
            return (255, 255, 255, 255)
        return colour + (255,)
    return png(w, h, pixel)


def code(colour):
    # a square pattern standing in for a service code
    n = 29
    def pixel(x, y):
        cx, cy = x // 3, y // 3
        corner = (cx < 3 and cy < 3) or (cx > 5 and cy < 3) or (cx < 3 and cy > 5)
        on = corner or (cx * 7 + cy * 3 + cx * cy) % 5 < 2
        return (colour + (255,)) if on else (255, 255, 255, 255)
    return png(n, n, pixel)


def bar(colour, width=64, height=16):
    # a word mark: rounded bar with a light stripe
    def pixel(x, y):
        if (x < 3 or x > width - 4) and (y < 3 or y > height - 4):
            return CLEAR
        if height // 2 - 1 <= y <= height // 2 and 6 <= x <= width - 7:
            return (255, 255, 255, 255)
        return colour + (255,)
    return png(width, height, pixel)


def dot(colour, size=24):
    def pixel(x, y):
        d = (x - size / 2 + 0.5) ** 2 + (y - size / 2 + 0.5) ** 2
        return (colour + (255,)) if d <= (size / 2 - 1) ** 2 else CLEAR
    return png(size, size, pixel)


def key(colour, label_rows):
    # a key cap with a few rows of light marks
    w, h = 32, 32
    def pixel(x, y):
        if x < 2 or y < 2 or x > w - 3 or y > h - 3:
            return CLEAR
        if y in label_rows and 8 <= x <= w - 9:
            return (255, 255, 255, 255)
        return colour + (255,)
    return png(w, h, pixel)


PROFILES = {
    "05.Mivora-M5": ((60, 141, 222), ["device", "service", "brand", "tab", "title"]),
    "07": ((120, 120, 128), ["device"]),
    "12.Mivora-M12": ((230, 120, 40), ["device", "service", "brand", "tab", "title",
                                       "bottom", "type", "m", "ai", "trans"]),
    "21.Mivora-Go": ((34, 181, 115), ["device", "service", "brand", "tab", "title"]),
    "30.Mivora-Studio": ((170, 51, 85), ["device", "service", "brand", "tab"]),
    "262.Mivora-Pro": ((90, 70, 160), ["device", "service", "brand", "tab", "title"]),
}

DRAW = {
    "device": mouse,
    "service": code,
    "brand": lambda c: bar(c, 64, 16),
    "title": lambda c: bar(c, 48, 12),
    "tab": dot,
    "bottom": lambda c: bar(c, 40, 8),
    "type": lambda c: key(c, {10, 11}),
    "m": lambda c: key(c, {10, 11, 15, 16}),
    "ai": lambda c: key(c, {10, 11, 15, 16, 20, 21}),
    "trans": lambda c: key(c, {15, 16}),
}


def main():
    for folder, (colour, names) in PROFILES.items():
        path = os.path.join(ROOT, folder)
        os.makedirs(path, exist_ok=True)
        for name in names:
            with open(os.path.join(path, name + ".png"), "wb") as out:
                out.write(DRAW[name](colour))


if __name__ == "__main__":
    main()
