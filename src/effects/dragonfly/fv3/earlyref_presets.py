#!/usr/bin/env python3
"""Writes earlyref_presets.h: the built-in reflection tables of the early-reflection generator.

Presets 1 and 2 are written out in full below. The others are authored from their shape: per side the
tap count, the first and last delay, the first gain, how many gains are negative, and (preset 0) a few
anchor rows that stay exact. The taps between two anchors (the first and last tap are anchors too) are
placed by this method:

- delay: the anchors' delays joined by a curve u**0.8 over the tap's place u between them (0 at the
  earlier anchor, 1 at the later), so reflections crowd slightly towards the later anchor as they do in
  a room, plus a deterministic wobble of up to a quarter of the mean spacing, drawn from a small linear
  congruential generator seeded with the preset and side; delays keep ascending (the given rows of
  preset 0's right side are the one exception, kept as given);
- gain: magnitude interpolated in log gain over log delay between the anchors' magnitudes (so it falls
  off as a power of the distance); where only the first tap is an anchor the last magnitude is the
  first one times (first delay / last delay) ** 0.5, a spherical spreading law; then scaled by
  0.85 .. 1.0 from the same generator;
- sign: the stated number of negative gains goes to taps chosen by the generator among the taps that
  are not anchors (a negative first gain is given and counts).

Run it from this directory; it overwrites earlyref_presets.h.
"""

import math

# preset: (left shape, right shape); a shape is (count, first ms, last ms, first gain, negatives,
# {tap: (delay s, gain)} anchors besides the first and the last).
SHAPES = {
    0: ((18, 4.30, 79.70, 0.841, 0, {1: (0.0215, 0.504), 4: (0.027, 0.38), 5: (0.0298, 0.346), 17: (0.0797, 0.134)}),
        (18, 5.30, 81.70, 0.842, 0, {1: (0.0225, 0.506), 4: (0.029, 0.3), 5: (0.0288, 0.346), 17: (0.0817, 0.133)})),
    11: ((11, 3.57, 77.13, 0.963333, 5, {}), (11, 2.82, 76.46, 0.98, 5, {})),
    12: ((12, 6.34, 66.45, 0.896667, 5, {}), (12, 4.57, 64.52, 0.946667, 3, {})),
    13: ((10, 3.57, 77.12, 0.963333, 5, {}), (12, 2.82, 76.46, 0.98, 4, {})),
    14: ((11, 2.06, 79.29, 0.993333, 6, {}), (13, 1.40, 76.49, 1.01333, 3, {})),
    15: ((11, 9.53, 84.97, -0.636667, 1, {}), (10, 6.20, 83.87, 1.00667, 1, {})),
    16: ((12, 3.02, 47.82, 0.823333, 4, {}), (11, 2.53, 43.33, 0.963333, 4, {})),
    17: ((11, 2.96, 58.39, 0.913333, 3, {}), (11, 4.19, 48.14, 0.976667, 5, {})),
    18: ((11, 4.69, 50.46, 0.81, 2, {}), (13, 4.03, 50.61, 0.883333, 3, {})),
    19: ((10, 6.03, 75.06, 0.933333, 2, {}), (11, 7.03, 78.35, 0.706667, 4, {})),
    20: ((12, 4.29, 79.84, 0.95, 5, {}), (11, 7.92, 82.39, 0.863333, 4, {})),
    21: ((11, 4.47, 81.22, 0.95, 0, {}), (11, 7.73, 85.42, 0.893333, 0, {})),
    22: ((10, 3.28, 69.26, 0.963333, 0, {}), (10, 3.28, 69.27, 0.97, 0, {})),
}

GIVEN = {
    1: (([0.0199, 0.0354, 0.0389, 0.0414, 0.0699, 0.0796], [1.02, 0.818, 0.635, 0.719, 0.267, 0.242]),
        ([0.0209, 0.0364, 0.0399, 0.0424, 0.0709, 0.0806], [1.021, 0.82, 0.633, 0.722, 0.187, 0.243])),
    2: (([0.009, 0.0118, 0.0205, 0.0213], [1.35, -1.15, 1.15, -1.14]),
        ([0.0098, 0.0145, 0.0203, 0.023], [1.36, -1.16, -1.0, 1.14])),
}


class lcg:
    def __init__(self, seed):
        self.state = (seed * 2654435761 + 12345) & 0xFFFFFFFF

    def uniform(self):  # 0 <= u < 1
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2**32


def author(preset, side, shape):
    count, first_ms, last_ms, first_gain, negatives, rows = shape
    anchors = {0: (first_ms / 1000.0, first_gain), count - 1: (last_ms / 1000.0, None)}
    anchors.update(rows)
    if anchors[count - 1][1] is None:
        d0, d1 = first_ms / 1000.0, last_ms / 1000.0
        anchors[count - 1] = (d1, round(abs(first_gain) * math.sqrt(d0 / d1), 6))
    random = lcg(preset * 2 + side + 1)
    keys = sorted(anchors)
    delays, gains = [0.0] * count, [0.0] * count
    for a, b in zip(keys, keys[1:]):
        (da, ga), (db, gb) = anchors[a], anchors[b]
        delays[a], gains[a] = da, ga
        delays[b], gains[b] = db, gb
        spacing = (db - da) / (b - a)
        for i in range(a + 1, b):
            u = (i - a) / (b - a)
            d = da + (db - da) * u ** 0.8 + (random.uniform() - 0.5) * 0.5 * spacing
            d = min(max(d, delays[i - 1] + 0.0001), db - 0.0001 * (b - i))
            delays[i] = round(d, 5)
            ma, mb = math.log(abs(ga)), math.log(abs(gb))
            t = (math.log(d) - math.log(da)) / (math.log(db) - math.log(da))
            gains[i] = round(math.exp(ma + (mb - ma) * t) * (0.85 + 0.15 * random.uniform()), 6)
    free = [i for i in range(count) if i not in anchors]
    still = negatives - (1 if first_gain < 0 else 0)
    while still > 0:
        i = free[int(random.uniform() * len(free))]
        free.remove(i)
        gains[i] = -gains[i]
        still -= 1
    return delays, gains


def literal(values):
    return ", ".join(f"{float(v):#.6g}".rstrip("0").replace(".e", ".0e") + "f" for v in values)


def main():
    out = ["#pragma once", "",
           "// Generated by earlyref_presets.py, which documents how the authored taps were placed; edit the",
           "// script, not this file. Delays in seconds, gains linear.", "",
           "namespace fv3 {", "", "struct earlyref_presets {"]
    for n in sorted(set(SHAPES) | set(GIVEN)):
        if n in GIVEN:
            (dl, gl), (dr, gr) = GIVEN[n]
        else:
            dl, gl = author(n, 0, SHAPES[n][0])
            dr, gr = author(n, 1, SHAPES[n][1])
        if n <= 2:
            out.append(f"    static constexpr long preset{n}_size = {len(dl)};")
        else:
            out.append(f"    static constexpr long preset{n}_sizeL = {len(dl)};")
            out.append(f"    static constexpr long preset{n}_sizeR = {len(dr)};")
        out.append(f"    static constexpr float preset{n}_delayL[] = {{{literal(dl)}}};")
        out.append(f"    static constexpr float preset{n}_gainL[] = {{{literal(gl)}}};")
        out.append(f"    static constexpr float preset{n}_delayR[] = {{{literal(dr)}}};")
        out.append(f"    static constexpr float preset{n}_gainR[] = {{{literal(gr)}}};")
    out += ["};", "", "} // namespace fv3", ""]
    with open("earlyref_presets.h", "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
