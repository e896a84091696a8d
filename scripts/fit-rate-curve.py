#!/usr/bin/python3
# Regenerates effect/zelk/ratecurvetable.h, the fitted root positions from which the equalizer derives
# its coefficient set at every sample rate that has no set of its own:
#
#     /usr/bin/python3 scripts/fit-rate-curve.py > effect/zelk/ratecurvetable.h &&
#         clang-format -i effect/zelk/ratecurvetable.h
#
# Needs python3-numpy and python3-scipy (Debian); offline use only, the build does not run it.
#
# At each node rate it fits the two poles and the two zeros of
#     H(z) = (1 - q1/z)(1 - q2/z) / ((1 - p1/z)(1 - p2/z))
# to the playback curve (3180 us, 318 us, 75 us): it minimises the largest deviation in dB, both
# sides taken relative to their level at 1 kHz, over 20 Hz to min(20 kHz, 0.45 x rate). The poles
# and the first zero are stored as corner values c, the root being rate / (rate + c), which lies
# in (0, 1) for every positive c and rate; the second zero is stored as it is. The effect
# interpolates these four values between the nodes (ratecurve.cpp); this script runs the same
# interpolation over a dense set of rates and reports the worst deviation on stderr.
import sys

import numpy as np
from scipy.optimize import minimize

T1, T2, T3 = 3180e-6, 318e-6, 75e-6
TAUS = (T1, T2, T3)  # of p1, q1, p2
KINK = 20000.0 / 0.45  # above this rate the band ends at 20 kHz, below at 0.45 x rate


def ideal_db(f):
    def mag(w):
        return np.abs((1 + 1j * w * T2) / ((1 + 1j * w * T1) * (1 + 1j * w * T3)))

    return 20 * np.log10(mag(2 * np.pi * f) / mag(2 * np.pi * 1000.0))


def band(rate, n):
    return np.geomspace(20.0, min(20000.0, 0.45 * rate), n)


def response_db(roots, rate, f):
    p1, q1, p2, q2 = roots
    z = np.exp(-2j * np.pi * np.asarray(f) / rate)
    h = (1 - q1 * z) * (1 - q2 * z) / ((1 - p1 * z) * (1 - p2 * z))
    return 20 * np.log10(np.abs(h))


def deviation(roots, rate, f):
    return response_db(roots, rate, f) - response_db(roots, rate, [1000.0])[0] - ideal_db(f)


def roots_from_log_corners(x, rate):
    # x: the log of each corner relative to its time constant (0 is matched-z), then q2
    return tuple(np.exp(-np.exp(u) / (tau * rate)) for u, tau in zip(x[:3], TAUS)) + (x[3],)


def fit(rate, start):
    f = np.append(band(rate, 400), 1000.0)

    def constraints(v):
        d = deviation(roots_from_log_corners(v[:4], rate), rate, f)
        return np.concatenate([v[4] - d, v[4] + d])

    worst = np.max(np.abs(deviation(roots_from_log_corners(start, rate), rate, f)))
    result = minimize(lambda v: v[4], np.append(start, worst), method="SLSQP",
                      constraints=[{"type": "ineq", "fun": constraints}],
                      options={"maxiter": 1000, "ftol": 1e-15})
    return result.x[:4]


def node_rates():
    # 1/12 octave steps from the kink down to below 8 kHz and up to beyond 768 kHz, with the
    # rates where the accuracy goal steps (48, 64, 88.2 kHz) as nodes of their own.
    step = 2.0 ** (1.0 / 12.0)
    low = [KINK / step**k for k in range(30, 0, -1)]
    high = [KINK * step**k for k in range(1, 62)]
    forced = [48000.0, 64000.0, 88200.0]
    high = [r for r in high if all(abs(np.log2(r / g)) > 1.0 / 36.0 for g in forced)]
    return low + [KINK], [KINK] + sorted(high + forced)


def corners(roots, rate):
    # c such that root = rate / (rate + c)
    return [rate * (1.0 / p - 1.0) for p in roots[:3]]


# The interpolation of ratecurve.cpp, operation for operation.
def interpolate(nodes, rate):
    rates = [n[0] for n in nodes]
    k = 0
    while k + 2 < len(rates) and rate >= rates[k + 1]:
        k += 1
    first = min(max(k - 1, 0), len(rates) - 4)
    values = [0.0, 0.0, 0.0, 0.0]
    for j in range(first, first + 4):
        w = 1.0
        for m in range(first, first + 4):
            if m != j:
                w = w * ((rate - rates[m]) / (rates[j] - rates[m]))
        for i in range(4):
            values[i] = values[i] + w * nodes[j][1 + i]
    return values


def derive(low, high, rate):
    nodes = low if rate < KINK else high
    c1, c2, c3, q2 = interpolate(nodes, min(max(rate, nodes[0][0]), nodes[-1][0]))
    return (rate / (rate + c1), rate / (rate + c2), rate / (rate + c3), q2)


def main():
    low_rates, high_rates = node_rates()
    tables = []
    for rates in (low_rates, high_rates):
        # Fit outward from the kink, each fit starting from its neighbour's result.
        order = sorted(rates, key=lambda r: abs(np.log(r / KINK)))
        start = np.array([0.07, 0.07, 0.06, -0.19])
        fitted = {}
        for rate in order:
            start = fit(rate, start)
            roots = roots_from_log_corners(start, rate)
            fitted[rate] = corners(roots, rate) + [float(roots[3])]
        tables.append([(r, *fitted[r]) for r in sorted(rates)])

    goals = [(48000.0, 0.25), (64000.0, 0.15), (88200.0, 0.04), (float("inf"), 0.01)]
    checks = list(np.geomspace(8000.0, 768000.0, 600)) + [
        8000, 11025, 16000, 22050, 32000, 40000, 44099, 44100, 44123.45, 47999, 48000, 50000,
        63999, 64000, 88199, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000]
    worst = {}
    for rate in checks:
        rate = float(np.float32(rate))
        d = np.max(np.abs(deviation(derive(*tables, rate), rate, band(rate, 4000))))
        goal = next(g for limit, g in goals if rate < limit)
        if d > worst.get(goal, (0, 0))[0]:
            worst[goal] = (d, rate)
    for goal, (d, rate) in sorted(worst.items(), reverse=True):
        print(f"goal {goal:.2f} dB: worst {d:.4f} dB at {rate:.2f} Hz", file=sys.stderr)

    print("// Generated by scripts/fit-rate-curve.py; do not edit. Regenerate with")
    print("//     /usr/bin/python3 scripts/fit-rate-curve.py > effect/zelk/ratecurvetable.h &&")
    print("//         clang-format -i effect/zelk/ratecurvetable.h")
    print("// Per node rate: the corners c of p1 (3180 us), q1 (318 us) and p2 (75 us), each root")
    print("// being rate / (rate + c), and the zero q2 on the negative real axis.")
    print("#pragma once")
    print()
    print("struct RateCurveNode {")
    print("    double rate;")
    print("    double c1, c2, c3, q2;")
    print("};")
    print()
    print(f"// The band's upper end is 0.45 x rate below {KINK!r} Hz and 20 kHz above.")
    print(f"inline constexpr double kRateCurveKink = {KINK!r};")
    for name, table in (("kRateCurveLow", tables[0]), ("kRateCurveHigh", tables[1])):
        print()
        print(f"inline constexpr RateCurveNode {name}[] = {{")
        for row in table:
            print("    {" + ", ".join(repr(float(v)) for v in row) + "},")
        print("};")


if __name__ == "__main__":
    main()
