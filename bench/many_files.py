#!/usr/bin/env python3
"""Many small drawings: one batch of N small pairs, timed for two builds side by side.

A batch costs per pair what opening, writing and replacing files costs, not what converting
does, so this measures the file handling. Each run converts every pair of one batch file whose
drawings are the bundled example grid; the two programs run alternately, A B A B, each `--runs`
times, once with the outputs absent ("new": they are removed before every run) and once with
the outputs of an earlier run in place ("rewrite"). Prints each program's median wall time and
the ratio of the medians. Usage:

    python3 bench/many_files.py PROGRAM_A [PROGRAM_B] [--pairs 2000] [--runs 11] [--work DIR]
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def timed(program, batch, folder):
    start = time.perf_counter()
    subprocess.run([program, batch], cwd=folder, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def remove_outputs(folder):
    for path in glob.glob(os.path.join(folder, "out*.dxf")):
        os.remove(path)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+", help="one or two tessmend executables")
    parser.add_argument("--pairs", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=11, help="runs of each program per case")
    parser.add_argument("--work", help="folder for the drawings (default: a new temporary one)")
    args = parser.parse_args()
    programs = [os.path.abspath(p) for p in args.programs]

    work = args.work or tempfile.mkdtemp(prefix="tessmend-many-")
    os.makedirs(work, exist_ok=True)
    grid = os.path.join(root, "examples", "grid-lf.dxf")
    try:
        with open(os.path.join(work, "batch.txt"), "w") as batch:
            for i in range(args.pairs):
                shutil.copyfile(grid, os.path.join(work, f"in{i}.dxf"))
                batch.write(f"in{i}.dxf\nout{i}.dxf\n")
        print(f"{args.pairs} pairs, median of {args.runs} runs, seconds")
        for case in ("new", "rewrite"):
            times = [[] for _ in programs]
            if case == "rewrite":
                timed(programs[0], "batch.txt", work)  # the outputs in place, untimed
            for _ in range(args.runs):
                for index, program in enumerate(programs):
                    if case == "new":
                        remove_outputs(work)
                    times[index].append(timed(program, "batch.txt", work))
            medians = [statistics.median(t) for t in times]
            row = "  ".join(f"{m:.3f}" for m in medians)
            ratio = f"  ratio A/B {medians[0] / medians[1]:.3f}" if len(medians) == 2 else ""
            print(f"{case:>8}: {row}{ratio}", flush=True)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
