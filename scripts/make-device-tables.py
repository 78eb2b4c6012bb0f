#!/usr/bin/env python3
"""Writes the PHONE, DESK and CAR response tables under resources/.

Each device is described by a few anchor levels (the levels the product promises at fixed
frequencies, the first, last and highest points) joined by a monotone cubic in log frequency,
so the curve never overshoots between anchors and the highest anchor stays the highest point.
The curve is sampled on each table's frequency grid; then the two points around every promised
frequency are nudged so that reading the table back (linear in log frequency, as the plug-in
does) gives the promised level. Every fact is checked before anything is written.

Usage: scripts/make-device-tables.py [output folder, default resources/]
"""

import math
import os
import sys

# The levels read back from each table at these frequencies, in dB.
PROMISED = {
    "phone": {20: -50.95, 50: -35.09, 100: -25.13, 200: -13.12, 1000: 0.93, 2000: 7.30,
              5000: 3.87, 10000: 0.66, 16000: -13.37},
    "desk": {20: 56.38, 50: 72.64, 100: 84.86, 200: 87.11, 1000: 90.52, 2000: 89.42,
             5000: 87.30, 10000: 86.34, 16000: 82.58},
    "car": {20: -6.04, 50: 5.48, 100: 8.08, 200: -0.41, 1000: -3.34, 2000: -0.42,
            5000: -4.28, 10000: -4.83, 16000: -7.40},
}

DEVICES = {
    "phone": {
        "points": 343, "first": (10.22, -62.581), "last": (20000.0, -21.106),
        "peak": (1949.17, 7.414), "ratio": (1.022, 1.023),
        # 12 dB per octave below 80 Hz, level around 8 kHz, faster fall above 16 kHz.
        "extra": [(80.0, -26.95), (400.0, -6.2), (700.0, -2.0), (1400.0, 4.6), (3000.0, 6.0),
                  (8000.0, 0.63), (12500.0, -4.6)],
        "comment": [
            "PHONE: a phone's own loudspeakers playing music.",
            "Level relative to a good loudspeaker, in dB, against frequency in Hz.",
            "Points about 1/32 octave apart. Tiny drivers: almost no bass, a presence peak",
            "near 2 kHz, and little left above 16 kHz.",
        ],
    },
    "desk": {
        "points": 1449, "first": (10.00, 44.068), "last": (19898.76, 84.624),
        "peak": (1522.29, 93.142), "ratio": (1.005, 1.018),
        # A closed box rolls off at 12.3 dB per octave below 35 Hz; the room's level elsewhere.
        "extra": [(35.0, 66.31), (400.0, 88.2), (700.0, 89.6), (1250.0, 91.6), (3000.0, 88.1),
                  (7000.0, 86.6), (12000.0, 85.9), (18000.0, 83.4)],
        "comment": [
            "DESK: a small desk studio monitor in a room.",
            "Absolute level in dB SPL at the listening place, against frequency in Hz.",
            "Only the shape is used: the level is normalised away when the filter is built.",
            "A closed box: steep below 35 Hz, then within a few dB up to 12 kHz.",
        ],
    },
    "car": {
        "points": 527, "first": (10.00, -14.652), "last": (19896.97, -16.329),
        "peak": (99.35, 8.104), "ratio": (1.014, 1.015),
        # 8.6 dB per octave below 40 Hz into the bass hump; a dip near 8 kHz; fast fall at the top.
        "extra": [(40.0, 2.56), (500.0, -2.9), (3200.0, -2.6), (8000.0, -12.0), (6500.0, -8.0),
                  (12500.0, -4.9)],
        "comment": [
            "CAR: a stock car system heard from the driver's seat.",
            "Level relative to a good loudspeaker in a normal room, in dB, against frequency in Hz.",
            "Points about 1/48 octave apart. Cabin gain gives a bass hump near 100 Hz;",
            "the mids sit a little low, with a dip near 8 kHz and a fast fall above 16 kHz.",
        ],
    },
}


def pchip(xs, ys):
    """Monotone cubic Hermite interpolant (Fritsch and Carlson) through sorted points."""
    n = len(xs)
    h = [xs[i + 1] - xs[i] for i in range(n - 1)]
    delta = [(ys[i + 1] - ys[i]) / h[i] for i in range(n - 1)]
    m = [0.0] * n
    m[0], m[-1] = delta[0], delta[-1]
    for i in range(1, n - 1):
        if delta[i - 1] * delta[i] <= 0:
            m[i] = 0.0
        else:
            w1, w2 = 2 * h[i] + h[i - 1], h[i] + 2 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i])

    def at(x):
        if x <= xs[0]:
            return ys[0]
        if x >= xs[-1]:
            return ys[-1]
        i = max(k for k in range(n - 1) if xs[k] <= x)
        t = (x - xs[i]) / h[i]
        h00, h10 = 2 * t ** 3 - 3 * t ** 2 + 1, t ** 3 - 2 * t ** 2 + t
        h01, h11 = -2 * t ** 3 + 3 * t ** 2, t ** 3 - t ** 2
        return h00 * ys[i] + h10 * h[i] * m[i] + h01 * ys[i + 1] + h11 * h[i] * m[i + 1]

    return at


def grid(name, shape):
    """Frequencies from the first to the last point, the highest point among them."""
    first, last, peak, count = shape["first"][0], shape["last"][0], shape["peak"][0], shape["points"]
    intervals = count - 1
    total = math.log(last / first)
    if name == "desk":
        # Sparse at the bottom, denser above, as a measurement with finer resolution up high.
        steps = [math.exp(-k / 10.0) for k in range(intervals)]
        top = math.log(1.0178)
        base = (total - top * sum(steps)) / (intervals - sum(steps))
        steps = [base + (top - base) * s for s in steps]
    else:
        steps = [total / intervals] * intervals
    # Put the highest point on the grid: rescale the steps below and above it.
    logs = [0.0]
    for s in steps:
        logs.append(logs[-1] + s)
    target = math.log(peak / first)
    k = min(range(1, count - 1), key=lambda i: abs(logs[i] - target))
    low, high = target / logs[k], (total - target) / (total - logs[k])
    logs = [v * low if i <= k else target + (v - logs[k]) * high for i, v in enumerate(logs)]
    hz = [round(first * math.exp(v), 2) for v in logs]
    hz[0], hz[k], hz[-1] = first, peak, last
    return hz, k


def level_at(hz, db, f):
    """The plug-in's reading of a table: linear in log frequency, held beyond the ends."""
    if f <= hz[0]:
        return db[0]
    if f >= hz[-1]:
        return db[-1]
    i = next(k for k in range(len(hz)) if hz[k] > f)
    return db[i - 1] + (db[i] - db[i - 1]) * math.log(f / hz[i - 1]) / math.log(hz[i] / hz[i - 1])


def build(name):
    shape, promised = DEVICES[name], PROMISED[name]
    anchors = dict(promised)
    anchors.update(dict(shape["extra"]))
    for point in (shape["first"], shape["last"], shape["peak"]):
        anchors[point[0]] = point[1]
    xs = sorted(anchors)
    curve = pchip([math.log2(x) for x in xs], [anchors[x] for x in xs])

    hz, peak_index = grid(name, shape)
    db = [curve(math.log2(f)) for f in hz]
    pinned = {0, peak_index, len(hz) - 1}
    db[0], db[peak_index], db[-1] = shape["first"][1], shape["peak"][1], shape["last"][1]

    # Round first, then nudge the points around each promised frequency so the read-back holds.
    db = [round(v, 3) for v in db]
    for f, want in promised.items():
        i = next(k for k in range(len(hz)) if hz[k] > f)
        t = math.log(f / hz[i - 1]) / math.log(hz[i] / hz[i - 1])
        error = want - level_at(hz, db, f)
        if i - 1 in pinned:
            db[i] = round(db[i] + error / t, 3)
        elif i in pinned:
            db[i - 1] = round(db[i - 1] + error / (1 - t), 3)
        else:
            db[i - 1], db[i] = round(db[i - 1] + error, 3), round(db[i] + error, 3)
    return hz, db, peak_index


def check(name, hz, db, peak_index):
    shape = DEVICES[name]
    assert len(hz) == shape["points"], (name, len(hz))
    assert (hz[0], db[0]) == shape["first"] and (hz[-1], db[-1]) == shape["last"], name
    assert (hz[peak_index], db[peak_index]) == shape["peak"], name
    assert all(v < db[peak_index] for i, v in enumerate(db) if i != peak_index), name
    low, high = shape["ratio"]
    for a, b in zip(hz, hz[1:]):
        assert low - 5e-4 <= b / a < high + 5e-4, (name, a, b, b / a)
    for f, want in PROMISED[name].items():
        assert abs(level_at(hz, db, f) - want) <= 0.005, (name, f, level_at(hz, db, f), want)


def shapes(hz, db):
    """Spot checks of the described shapes, as slopes in dB per octave between two frequencies."""
    return lambda a, b: (level_at(hz, db, b) - level_at(hz, db, a)) / math.log2(b / a)


def main():
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith("-")):
        # An option is never taken for the output folder.
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(0 if sys.argv[1:] in (["-h"], ["--help"]) else 2)
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    os.makedirs(folder, exist_ok=True)
    for name in DEVICES:
        hz, db, peak_index = build(name)
        check(name, hz, db, peak_index)
        slope = shapes(hz, db)
        if name == "phone":
            assert abs(slope(10.22, 80) - 12) < 0.3 and abs(slope(8000, 16000) + 14) < 0.3
            assert slope(16000, 20000) < -16
        elif name == "desk":
            assert abs(slope(10, 35) - 12.3) < 0.3
            assert all(85.5 <= level_at(hz, db, f) <= 93.142 for f in hz if 200 <= f <= 12000)
        else:
            assert abs(slope(10, 40) - 8.6) < 0.3 and abs(level_at(hz, db, 8000) + 12) < 0.2
        with open(os.path.join(folder, name + ".txt"), "w", encoding="ascii") as out:
            for line in DEVICES[name]["comment"]:
                out.write("# " + line + "\n")
            out.write("# Generated by scripts/make-device-tables.py; edit the script, not this file.\n")
            for f, v in zip(hz, db):
                out.write("%.2f %.3f\n" % (f, v))


if __name__ == "__main__":
    main()
