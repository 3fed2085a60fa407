#!/usr/bin/env python3
"""Draws the download window's artwork and synthesises its three cue sounds.

Outputs (committed, so the build needs no Python):
  icons/state_waiting.png      16 x 16, two blue bars (pause)
  icons/state_downloading.png  16 x 16, blue triangle (play)
  icons/state_done.png         16 x 16, green tick
  icons/state_failed.png       16 x 16, red cross
  icons/toolbar.png            the tool bar's stretched background
  sounds/101.wav               page cue, about 0.6 s
  sounds/102.wav               finish cue, about 0.8 s
  sounds/103.wav               failure cue, about 0.6 s

Only the standard library is used: the pictures are rasterised here with
4 x 4 supersampling and written as PNG through zlib; the sounds are plain
16-bit mono PCM written with the wave module.

Run from anywhere: python3 resources/art/make_download_art.py
"""
import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)
SUBSAMPLES = 4


# --- PNG -------------------------------------------------------------------

def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 8 bits each."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type None
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def render(size, paint):
    """paint(x, y) -> (r, g, b) or None at a point in pixel units; averaged per pixel."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    x = px + (sx + 0.5) / SUBSAMPLES
                    y = py + (sy + 0.5) / SUBSAMPLES
                    colour = paint(x, y)
                    if colour is None:
                        continue
                    covered += 1
                    for i in range(3):
                        acc[i] += colour[i]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                alpha = covered / (SUBSAMPLES * SUBSAMPLES)
                row.append(tuple(int(round(c / covered)) for c in acc) + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def in_rect(x, y, left, top, right, bottom, inset=0.0):
    return left + inset <= x <= right - inset and top + inset <= y <= bottom - inset


def in_convex(x, y, points, inset=0.0):
    """Inside a convex polygon given clockwise on screen (y down), at least inset from every edge."""
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        ex, ey = x2 - x1, y2 - y1
        length = math.hypot(ex, ey)
        # Signed distance to the edge, positive inside for clockwise order.
        distance = ((x - x1) * ey - (y - y1) * ex) / length
        if -distance < inset:
            return False
    return True


def segment_distance(x, y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def polyline_distance(x, y, points):
    return min(segment_distance(x, y, points[i], points[i + 1]) for i in range(len(points) - 1))


BLUE_EDGE, BLUE_FILL = (24, 84, 170), (66, 139, 230)
GREEN_EDGE, GREEN_FILL = (22, 120, 40), (52, 178, 72)
RED_EDGE, RED_FILL = (160, 22, 22), (226, 52, 48)


def waiting(x, y):
    bars = [(3.0, 2.0, 7.0, 14.0), (9.0, 2.0, 13.0, 14.0)]
    for bar in bars:
        if in_rect(x, y, *bar, inset=1.0):
            return BLUE_FILL
        if in_rect(x, y, *bar):
            return BLUE_EDGE
    return None


def downloading(x, y):
    triangle = [(4.0, 2.0), (13.5, 8.0), (4.0, 14.0)]
    if in_convex(x, y, triangle, inset=1.1):
        return BLUE_FILL
    if in_convex(x, y, triangle):
        return BLUE_EDGE
    return None


def done(x, y):
    tick = [(2.8, 8.6), (6.3, 12.2), (13.2, 4.2)]
    distance = polyline_distance(x, y, tick)
    if distance <= 1.05:
        return GREEN_FILL
    if distance <= 1.9:
        return GREEN_EDGE
    return None


def failed(x, y):
    first = [(4.0, 4.0), (12.0, 12.0)]
    second = [(12.0, 4.0), (4.0, 12.0)]
    distance = min(polyline_distance(x, y, first), polyline_distance(x, y, second))
    if distance <= 1.05:
        return RED_FILL
    if distance <= 1.9:
        return RED_EDGE
    return None


def toolbar_rows():
    """A soft vertical gradient around light grey RGB 224,224,224, stretched by the window."""
    height, width = 64, 4
    rows = []
    for y in range(height):
        t = y / (height - 1)
        if y == 0:
            shade = (246, 247, 248)
        elif y == height - 1:
            shade = (196, 200, 204)
        else:
            shade = tuple(int(round(a + (b - a) * t)) for a, b in zip((236, 237, 239), (214, 216, 219)))
        rows.append([shade + (255,)] * width)
    return rows


# --- WAV -------------------------------------------------------------------

RATE = 22050


def tone(samples, start, duration, frequency, volume, decay, harmonics=((1, 1.0),)):
    first = int(start * RATE)
    count = int(duration * RATE)
    attack = int(0.006 * RATE)
    release = int(0.02 * RATE)
    for i in range(count):
        index = first + i
        if index >= len(samples):
            break
        t = i / RATE
        envelope = math.exp(-decay * t)
        if i < attack:
            envelope *= i / attack
        if i > count - release:
            envelope *= max(0.0, (count - i) / release)
        value = sum(weight * math.sin(2 * math.pi * frequency * multiple * t) for multiple, weight in harmonics)
        samples[index] += volume * envelope * value


def write_wav(path, seconds, notes):
    samples = [0.0] * int(seconds * RATE)
    for note in notes:
        tone(samples, **note)
    peak = max(abs(s) for s in samples) or 1.0
    scale = 0.8 / peak
    frames = b"".join(struct.pack("<h", int(round(s * scale * 32767))) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


BELL = ((1, 1.0), (2, 0.25), (3, 0.08))
SOFT = ((1, 1.0), (2, 0.12))
REED = ((1, 1.0), (3, 0.3), (5, 0.12))


def main():
    icons = os.path.join(RESOURCES, "icons")
    sounds = os.path.join(RESOURCES, "sounds")
    os.makedirs(icons, exist_ok=True)
    os.makedirs(sounds, exist_ok=True)

    for name, paint in (("waiting", waiting), ("downloading", downloading), ("done", done), ("failed", failed)):
        write_png(os.path.join(icons, "state_%s.png" % name), 16, 16, render(16, paint))
    rows = toolbar_rows()
    write_png(os.path.join(icons, "toolbar.png"), len(rows[0]), len(rows), rows)

    # Page cue: two bright bell strokes, high then lower (a page arrived, not a file).
    write_wav(os.path.join(sounds, "101.wav"), 0.6, [
        dict(start=0.0, duration=0.28, frequency=1318.5, volume=0.7, decay=9.0, harmonics=BELL),
        dict(start=0.26, duration=0.34, frequency=987.8, volume=0.7, decay=8.0, harmonics=BELL),
    ])
    # Finish cue: a rising major arpeggio that rings out.
    write_wav(os.path.join(sounds, "102.wav"), 0.8, [
        dict(start=0.0, duration=0.8, frequency=523.25, volume=0.45, decay=4.0, harmonics=SOFT),
        dict(start=0.14, duration=0.66, frequency=659.25, volume=0.45, decay=4.0, harmonics=SOFT),
        dict(start=0.28, duration=0.52, frequency=783.99, volume=0.5, decay=4.5, harmonics=SOFT),
        dict(start=0.42, duration=0.38, frequency=1046.5, volume=0.5, decay=5.5, harmonics=SOFT),
    ])
    # Failure cue: two low, reedy tones falling.
    write_wav(os.path.join(sounds, "103.wav"), 0.6, [
        dict(start=0.0, duration=0.27, frequency=392.0, volume=0.7, decay=5.0, harmonics=REED),
        dict(start=0.29, duration=0.31, frequency=293.66, volume=0.7, decay=5.0, harmonics=REED),
    ])


if __name__ == "__main__":
    main()
