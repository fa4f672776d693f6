#!/usr/bin/env python3
"""tessmend-parallel's peak memory against the number of pairs in its batch.

For each --pairs N, a batch of N pairs in one folder, `inI.dxf` then `outI.dxf`, every input a
drawing of its own (a copy of the bundled example grid, or with --empty an empty file, which
costs the disk no blocks), is run by each build's `tessmend-parallel -j J` under /usr/bin/time
-v, the outputs removed first, in the rounds A B B A (the folder's first run of a size makes its
entries, which later runs find made); the table gives each build's largest peak resident memory,
its best wall time, and the memory and time a pair adds over the smallest batch, and whether
the builds printed the same report, byte for byte. Usage:

    python3 bench/pair_memory.py --build build-bench [--baseline-build DIR]
                                 [--pairs 1000 10000 100000 1000000] [--jobs 4] [--empty]
"""
import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def run(program, jobs, folder, report):
    """Runs `program -j jobs batch.txt` in `folder` under /usr/bin/time -v, its report into
    `report`; returns (wall seconds, peak RSS in KiB)."""
    for name in os.listdir(folder):
        if name.startswith("out"):
            os.remove(os.path.join(folder, name))
    start = time.perf_counter()
    with open(report, "wb") as out:
        done = subprocess.run(["/usr/bin/time", "-v", program, "-j", str(jobs), "batch.txt"],
                              cwd=folder, stdout=out, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{program} failed with status {done.returncode}:\n{done.stderr}")
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))
    return wall, peak


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build-bench"),
                        help="the build folder holding tessmend-parallel")
    parser.add_argument("--baseline-build", help="an earlier build's folder, run beside it")
    parser.add_argument("--pairs", type=int, nargs="+", default=[1000, 10000, 100000, 1000000])
    parser.add_argument("--jobs", type=int, default=4, help="tessmend-parallel's -j")
    parser.add_argument("--empty", action="store_true",
                        help="empty inputs in place of copies of the example grid")
    parser.add_argument("--work", help="folder for the batch (default: a new temporary one)")
    args = parser.parse_args()
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("missing /usr/bin/time: apt-get install time")

    builds = [("new", os.path.abspath(os.path.join(args.build, "tessmend-parallel")))]
    if args.baseline_build:
        builds.append(("base", os.path.abspath(os.path.join(args.baseline_build,
                                                                "tessmend-parallel"))))
    grid = os.path.join(root, "examples", "grid-lf.dxf")
    work = args.work or tempfile.mkdtemp(prefix="tessmend-pair-memory-")
    os.makedirs(work, exist_ok=True)
    try:
        print(f"tessmend-parallel -j {args.jobs}; inputs "
              f"{'empty' if args.empty else 'copies of the example grid'}; peak RSS in MB, "
              f"wall seconds; per pair: over the smallest batch", flush=True)
        print(f"{'pairs':>9} " + " ".join(f"{label + ' MB':>9} {label + ' s':>8} "
                                          f"{label + ' B/pair':>12} {label + ' us/pair':>13}"
                                          for label, _ in builds) + f" {'report':>7}", flush=True)
        made = 0
        first = {}
        batch = os.path.join(work, "batch.txt")
        for pairs in sorted(args.pairs):
            for i in range(made, pairs):
                path = os.path.join(work, f"in{i}.dxf")
                if args.empty:
                    open(path, "wb").close()
                else:
                    shutil.copyfile(grid, path)
            made = max(made, pairs)
            with open(batch, "w") as out:
                out.writelines(f"in{i}.dxf\nout{i}.dxf\n" for i in range(pairs))
            row = f"{pairs:>9} "
            reports = {}
            measured = {label: (float("inf"), 0) for label, _ in builds}
            for label, program in builds + builds[::-1]:
                reports[label] = os.path.join(work, f"report.{label}")
                wall, peak = run(program, args.jobs, work, reports[label])
                best, most = measured[label]
                measured[label] = (min(best, wall), max(most, peak))
            for label, _ in builds:
                wall, peak = measured[label]
                first.setdefault(label, (pairs, wall, peak))
                base_pairs, base_wall, base_peak = first[label]
                extra = pairs - base_pairs
                per_byte = (peak - base_peak) * 1024 / extra if extra else float("nan")
                per_us = (wall - base_wall) * 1e6 / extra if extra else float("nan")
                row += f"{peak / 1024:>9.1f} {wall:>8.2f} {per_byte:>12.1f} {per_us:>13.1f} "
            reports = list(reports.values())
            same = all(filecmp.cmp(reports[0], r, shallow=False) for r in reports[1:])
            print(row + f"{'same' if same else 'DIFFER':>7}", flush=True)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
