#!/usr/bin/env python3
"""One batch on every core: tessmend against tessmend-parallel at several thread counts.

Writes PAIRS drawings of mixed sizes with the bench's generator (tessmend_make_mesh: quad
counts spread evenly on a log scale from --smallest to --largest, the two styles alternating),
and a batch that converts each into its own output. Then, in the same session and page cache
warm, runs `tessmend` and `tessmend-parallel -j N` for every N of --jobs (by default 1, 2, 4, 8
and the number of cores) in turn, and beside them one `tessmend` process for each core, each on
a chunk of the batch (what the machine gives when nothing is shared), --runs rounds of all of
them, with the outputs removed before every run. Prints each one's best and median wall time and
its speedup, the single run's best time over its own.

The second table is the cost of a pair itself: a batch of PAIRS copies of the bundled example
grid (24 triangles each), where opening, writing and renaming files is nearly all the work,
timed for `tessmend`, `tessmend-parallel -j 1` and `-j` the number of cores, --small-runs
rounds. Its "added" column is what tessmend-parallel -j 1 adds to each pair, as a share of
tessmend's time. Usage:

    python3 bench/batch.py --build BUILD [--pairs 2000] [--runs 5] [--jobs 1,2,4,8,15]
                           [--work DIR]
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def timed(command, folder):
    start = time.perf_counter()
    subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def remove_outputs(folder):
    for path in glob.glob(os.path.join(folder, "out", "*")):
        os.remove(path)


def write_mixed(folder, make_mesh, pairs, smallest, largest):
    os.makedirs(os.path.join(folder, "in"), exist_ok=True)
    os.makedirs(os.path.join(folder, "out"), exist_ok=True)
    total = 0
    with open(os.path.join(folder, "batch.txt"), "w") as batch:
        for i in range(pairs):
            # Sizes in a repeatable shuffle, so that large drawings fall all over the batch.
            step = (i * 7919) % pairs
            quads = round(smallest * (largest / smallest) ** (step / max(1, pairs - 1)))
            style = "exporter" if i % 2 == 0 else "full"
            name = f"in/d{i}.dxf"
            subprocess.run([make_mesh, str(quads), style, os.path.join(folder, name)], check=True)
            batch.write(f"{name}\nout/d{i}.dxf\n")
            total += quads
    return total


def write_small(folder, grid, pairs):
    os.makedirs(os.path.join(folder, "in"), exist_ok=True)
    os.makedirs(os.path.join(folder, "out"), exist_ok=True)
    with open(os.path.join(folder, "batch.txt"), "w") as batch:
        for i in range(pairs):
            shutil.copyfile(grid, os.path.join(folder, "in", f"g{i}.dxf"))
            batch.write(f"in/g{i}.dxf\nout/g{i}.dxf\n")


def warm(folder):
    for path in glob.glob(os.path.join(folder, "in", "*")):
        with open(path, "rb") as file:
            while file.read(1 << 20):
                pass


def write_chunks(folder, count):
    """The batch in `count` files of whole pairs, as many processes would split it."""
    with open(os.path.join(folder, "batch.txt")) as batch:
        lines = batch.read().splitlines(keepends=True)
    pairs = [lines[i:i + 2] for i in range(0, len(lines), 2)]
    names = []
    for chunk in range(count):
        name = f"chunk{chunk}.txt"
        with open(os.path.join(folder, name), "w") as out:
            for pair in pairs[len(pairs) * chunk // count:len(pairs) * (chunk + 1) // count]:
                out.writelines(pair)
        names.append(name)
    return names


def timed_processes(program, chunks, folder):
    start = time.perf_counter()
    running = [subprocess.Popen([program, chunk], cwd=folder, stdout=subprocess.DEVNULL)
               for chunk in chunks]
    for process in running:
        if process.wait() != 0:
            raise RuntimeError(f"{program} failed")
    return time.perf_counter() - start


def measure(commands, folder, runs):
    times = {name: [] for name, _ in commands}
    for _ in range(runs):
        for name, command in commands:
            remove_outputs(folder)
            if callable(command):
                times[name].append(command())
            else:
                times[name].append(timed(command + ["batch.txt"], folder))
    return times


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a build with -DTESSMEND_BUILD_BENCH=ON")
    parser.add_argument("--pairs", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5, help="rounds of the mixed batch")
    parser.add_argument("--small-runs", type=int, default=21, help="rounds of the small batch")
    parser.add_argument("--smallest", type=int, default=100, help="quads of the smallest drawing")
    parser.add_argument("--largest", type=int, default=10000, help="quads of the largest drawing")
    parser.add_argument("--jobs", help="thread counts, comma-separated")
    parser.add_argument("--work", help="folder for the drawings (default: a new temporary one)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tessmend = os.path.join(build, "tessmend")
    parallel = os.path.join(build, "tessmend-parallel")
    make_mesh = os.path.join(build, "bench", "tessmend_make_mesh")
    cores = os.cpu_count() or 1
    jobs = [int(j) for j in args.jobs.split(",")] if args.jobs else sorted({1, 2, 4, 8, cores})

    work = args.work or tempfile.mkdtemp(prefix="tessmend-batch-")
    os.makedirs(work, exist_ok=True)
    mixed = os.path.join(work, "mixed")
    small = os.path.join(work, "small")
    try:
        quads = write_mixed(mixed, make_mesh, args.pairs, args.smallest, args.largest)
        size = sum(os.path.getsize(p) for p in glob.glob(os.path.join(mixed, "in", "*")))
        warm(mixed)
        commands = [("tessmend", [tessmend])]
        commands += [(f"-j {j}", [parallel, "-j", str(j)]) for j in jobs]
        # What the machine gives when nothing is shared: one tessmend process for each core, each
        # on a chunk of the batch.
        chunks = write_chunks(mixed, cores)
        commands.append(("processes", lambda: timed_processes(tessmend, chunks, mixed)))
        times = measure(commands, mixed, args.runs)
        base = min(times["tessmend"])
        print(f"{args.pairs} drawings, {quads} quads, {size / 1e6:.0f} MB; {cores} cores; "
              f"{args.runs} rounds; seconds; speedup = tessmend's best / this best")
        print(f"{'program':>18} {'best':>8} {'median':>8} {'speedup':>8}")
        for name, _ in commands:
            label = {"tessmend": "tessmend", "processes": f"{cores} processes"}.get(
                name, f"parallel {name}")
            best = min(times[name])
            print(f"{label:>18} {best:8.3f} {statistics.median(times[name]):8.3f} "
                  f"{base / best:8.2f}", flush=True)

        write_small(small, os.path.join(root, "examples", "grid-lf.dxf"), args.pairs)
        warm(small)
        commands = [("tessmend", [tessmend]), ("-j 1", [parallel, "-j", "1"]),
                    (f"-j {cores}", [parallel, "-j", str(cores)])]
        times = measure(commands, small, args.small_runs)
        print(f"\n{args.pairs} copies of the example grid; {args.small_runs} rounds; seconds; "
              "added = this best / tessmend's best - 1")
        print(f"{'program':>18} {'best':>8} {'median':>8} {'per pair':>9} {'added':>7} "
              f"{'speedup':>8}")
        base = min(times["tessmend"])
        for name, _ in commands:
            label = "tessmend" if name == "tessmend" else f"parallel {name}"
            best = min(times[name])
            added = f"{100 * (best / base - 1):+6.1f}%" if name == "-j 1" else ""
            print(f"{label:>18} {best:8.3f} {statistics.median(times[name]):8.3f} "
                  f"{1e6 * best / args.pairs:7.0f}us {added:>7} {base / best:8.2f}", flush=True)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
