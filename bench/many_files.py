#!/usr/bin/env python3
"""Many small drawings: one batch of N small pairs, timed for several commands side by side.

A batch costs per pair what opening, writing and replacing files costs, not what converting
does, so this measures the file handling. Each run converts every pair of one batch file whose
drawings are the bundled example grid, all in one folder; the commands run in turn, A B C A B C,
each `--runs` times, once with the outputs absent ("new": they are removed before every run) and
once with the outputs of an earlier run in place ("rewrite"). A command is a program with its
options, one string (`"tessmend-parallel -j 15"`); the batch file's name is added last. Prints
each command's median wall time and its ratio to the first command's median, for every batch
size asked. Usage:

    python3 bench/many_files.py COMMAND_A [COMMAND_B ...] [--pairs 2000 20000] [--runs 11]
                                [--work DIR]

For instance, two builds, each as one run and on 15 threads:

    python3 bench/many_files.py old/tessmend "old/tessmend-parallel -j 15" \\
        new/tessmend "new/tessmend-parallel -j 15" --pairs 2000 20000
"""
import argparse
import glob
import os
import shlex
import shutil
import statistics
import subprocess
import tempfile
import time


def timed(command, batch, folder):
    start = time.perf_counter()
    subprocess.run(command + [batch], cwd=folder, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def remove_outputs(folder):
    for path in glob.glob(os.path.join(folder, "out*.dxf")):
        os.remove(path)


def command_of(text):
    words = shlex.split(text)
    words[0] = os.path.abspath(words[0])
    return words


def measure(commands, names, pairs, runs, work, grid):
    for path in glob.glob(os.path.join(work, "*.dxf")):
        os.remove(path)
    with open(os.path.join(work, "batch.txt"), "w") as batch:
        for i in range(pairs):
            shutil.copyfile(grid, os.path.join(work, f"in{i}.dxf"))
            batch.write(f"in{i}.dxf\nout{i}.dxf\n")
    print(f"{pairs} pairs, median of {runs} runs, seconds (ratio to the first command)")
    for case in ("new", "rewrite"):
        times = [[] for _ in commands]
        if case == "rewrite":
            timed(commands[0], "batch.txt", work)  # the outputs in place, untimed
        for _ in range(runs):
            for index, command in enumerate(commands):
                if case == "new":
                    remove_outputs(work)
                times[index].append(timed(command, "batch.txt", work))
        medians = [statistics.median(t) for t in times]
        for name, median in zip(names, medians):
            print(f"  {case:>8}  {median:8.3f}  {median / medians[0]:6.3f}  {name}", flush=True)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("commands", nargs="+", help="tessmend commands, each one string")
    parser.add_argument("--pairs", type=int, nargs="+", default=[2000])
    parser.add_argument("--runs", type=int, default=11, help="runs of each command per case")
    parser.add_argument("--work", help="folder for the drawings (default: a new temporary one)")
    args = parser.parse_args()
    commands = [command_of(c) for c in args.commands]

    work = args.work or tempfile.mkdtemp(prefix="tessmend-many-")
    os.makedirs(work, exist_ok=True)
    grid = os.path.join(root, "examples", "grid-lf.dxf")
    try:
        for pairs in args.pairs:
            measure(commands, args.commands, pairs, args.runs, work, grid)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
