#!/usr/bin/env python3
"""Two builds' core side by side in process: what their own code costs on one drawing.

Each build folder (configured with -DTESSMEND_BUILD_BENCH=ON) holds
bench/tessmend_convert_in_process, which converts the drawing --rounds times with the output
thrown away and prints the least processor time of one conversion on its thread. The two run in
turn, the one that goes first alternating, --pairs times; the ratio A/B is taken pair by pair,
so that the machine's drift cancels, and the median and quartiles of those ratios are printed.
Whole-process figures (compare_builds.py) also hold the kernel's reads and writes, which move a
great deal from run to run on a shared machine; this holds only what the two cores do. Usage:

    python3 bench/pair_in_process.py --a build-new --b build-old --drawing FILE [--pairs 20]
"""
import argparse
import os
import statistics
import subprocess
import sys


def seconds(build, drawing, rounds):
    program = os.path.join(build, "bench", "tessmend_convert_in_process")
    done = subprocess.run([program, drawing, str(rounds)], check=True, capture_output=True,
                          text=True)
    return float(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--a", required=True, help="the build measured")
    parser.add_argument("--b", required=True, help="the build it is measured against")
    parser.add_argument("--drawing", required=True, help="the drawing both convert")
    parser.add_argument("--pairs", type=int, default=20, help="pairs of runs")
    parser.add_argument("--rounds", type=int, default=3, help="conversions a run, the least kept")
    args = parser.parse_args()
    times = []
    for pair in range(args.pairs):
        if pair % 2 == 0:
            a = seconds(args.a, args.drawing, args.rounds)
            b = seconds(args.b, args.drawing, args.rounds)
        else:
            b = seconds(args.b, args.drawing, args.rounds)
            a = seconds(args.a, args.drawing, args.rounds)
        times.append((a, b))
    ratios = sorted(a / b for a, b in times)
    quarter = len(ratios) // 4
    print(f"A median {statistics.median(a for a, _ in times):.4f} s, "
          f"B median {statistics.median(b for _, b in times):.4f} s, "
          f"A/B median {statistics.median(ratios):.3f} "
          f"(quartiles {ratios[quarter]:.3f} {ratios[len(ratios) - 1 - quarter]:.3f}), "
          f"{args.pairs} pairs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
