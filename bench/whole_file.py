#!/usr/bin/env python3
"""Whole-file table: tessmend against `wc -l` on the same generated drawing, in the same run.

For each N and style the drawing is generated into a temporary folder, then `wc -l` and tessmend
run alternately under /usr/bin/time -v; the best wall time of each is kept, and the peak resident
memory is the largest tessmend reported. Usage:

    python3 bench/whole_file.py [--build build-bench] [--sizes 10000,100000,1000000] [--runs 5]

With --codes each row also times the library's two readings of the same drawing, alternately in
the same run (bench/tessmend_convert_drawing scan|codes), and gives the codes reading's time
over the scan's and its peak resident memory.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def timed(command):
    """Runs `command` under /usr/bin/time -v; returns (wall seconds, peak RSS in KiB)."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True)
    wall = time.perf_counter() - start
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))
    return wall, peak


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build-bench"),
                        help="build folder configured with -DTESSMEND_BUILD_BENCH=ON")
    parser.add_argument("--sizes", default="10000,100000,1000000", help="quad counts N")
    parser.add_argument("--styles", default="exporter,full")
    parser.add_argument("--runs", type=int, default=5, help="runs of each program per row")
    parser.add_argument("--work", help="folder for the drawings (default: a new temporary one)")
    parser.add_argument("--codes", action="store_true",
                        help="also time the library's scan and codes readings")
    args = parser.parse_args()

    tessmend = os.path.join(args.build, "tessmend")
    generator = os.path.join(args.build, "bench", "tessmend_make_mesh")
    for program in (tessmend, generator, "/usr/bin/time"):
        if not os.access(program, os.X_OK):
            sys.exit(f"missing {program}: build with -DTESSMEND_BUILD_BENCH=ON "
                     "(and apt-get install time for /usr/bin/time)")
    work = args.work or tempfile.mkdtemp(prefix="tessmend-bench-")
    os.makedirs(work, exist_ok=True)

    converter = os.path.join(args.build, "bench", "tessmend_convert_drawing")
    if args.codes and not os.access(converter, os.X_OK):
        sys.exit(f"missing {converter}: build with -DTESSMEND_BUILD_BENCH=ON")
    codes_head = (f" {'scan s':>7} {'codes s':>8} {'codes/scan':>10} {'codes RSS MB':>12}"
                  if args.codes else "")
    print(f"{'N':>9} {'style':>8} {'MB':>7} {'tessmend s':>11} {'wc -l s':>8} {'ratio':>6} "
          f"{'peak RSS MB':>12} {'ns/quad':>8}{codes_head}")
    try:
        for style in args.styles.split(","):
            for n in (int(size) for size in args.sizes.split(",")):
                drawing = os.path.join(work, f"mesh-{style}-{n}.dxf")
                output = os.path.join(work, f"mesh-{style}-{n}.out.dxf")
                batch = os.path.join(work, f"batch-{style}-{n}.txt")
                if not os.path.exists(drawing):
                    subprocess.run([generator, str(n), style, drawing], check=True)
                with open(batch, "w") as out:
                    out.write(f"{drawing}\n{output}\n")
                subprocess.run(["cat", drawing], stdout=subprocess.DEVNULL, check=True)  # warm
                best_tool = best_wc = float("inf")
                peak = 0
                for _ in range(args.runs):
                    best_wc = min(best_wc, timed(["wc", "-l", drawing])[0])
                    if os.path.exists(output):
                        os.remove(output)  # so no run pays for truncating the last one's output
                    wall, rss = timed([tessmend, batch])
                    best_tool = min(best_tool, wall)
                    peak = max(peak, rss)
                codes_row = ""
                if args.codes:
                    best = {"scan": float("inf"), "codes": float("inf")}
                    codes_peak = 0
                    for _ in range(args.runs):
                        for reading in ("scan", "codes"):
                            wall, rss = timed([converter, reading, drawing, output])
                            best[reading] = min(best[reading], wall)
                            if reading == "codes":
                                codes_peak = max(codes_peak, rss)
                    codes_row = (f" {best['scan']:>7.3f} {best['codes']:>8.3f} "
                                 f"{best['codes'] / best['scan']:>10.2f} {codes_peak / 1024:>12.2f}")
                size = os.path.getsize(drawing) / 1e6
                print(f"{n:>9} {style:>8} {size:>7.1f} {best_tool:>11.3f} {best_wc:>8.3f} "
                      f"{best_tool / best_wc:>6.1f} {peak / 1024:>12.2f} {best_tool / n * 1e9:>8.0f}"
                      f"{codes_row}",
                      flush=True)
                os.remove(output)
                if not args.work:
                    os.remove(drawing)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
