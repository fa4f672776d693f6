#!/usr/bin/env python3
"""Two builds of tessmend side by side on six workloads, by each reading of a drawing.

Today's build (--build, built here from this checkout when the folder holds no tessmend) and an
earlier commit (--baseline, exported from this repository with `git archive` and built into a
temporary folder, or into --baseline-dir and kept) convert the same generated drawings of
--quads quads, one thread each, page cache warm:

    a   exporter  six decimals, LF (tessmend_make_mesh exporter)
    b   random    random 17-digit corners, CR LF
    b'  unique    the same with four corners of its own a quad: almost every value unique
    c   terrain   map coordinates with three decimals, LF
    d   full      a 17-digit grid, CR LF (tessmend_make_mesh full)
    e   ezdxf     an R2018 drawing ezdxf writes (bench/ezdxf_mesh.py, --ezdxf-quads quads, run by
                  /usr/bin/python3 with ezdxf): a handle, an owner and subclass markers on every
                  face; left out where ezdxf is missing

Each build converts each drawing by each reading of --readings: the scan by `tessmend`, the
reading by group codes by `tessmend-parallel -j 1 --read=codes` (one thread, the batch run in
order), so that the table gives, beside today against the baseline for each reading, each
build's codes/scan: the ratio of its two readings' median CPU times on the same drawing.

Every drawing is read whole once and converted once by each build and reading before the timed
rounds, so the page cache holds it and the outputs' folder. Each round runs `wc -l`, then every
build and reading in turn, the order reversed from round to round, each under /usr/bin/time -v
with its output removed first; the table gives medians over the rounds, the spread of the CPU
times (the largest less the smallest over the median, each build's), the largest peak resident
memory, whether the two builds' last outputs are the same bytes or how many of their lines
differ, the ratio of the median CPU times (user and system) and that of the best wall times,
which other work on the machine can only lengthen. After the table come the lines that
differ, the first few of each workload with both texts. The exit status is 0 whatever the outputs
hold, unless --fail-on-difference makes it 1 where any line differs. Run it with `--baseline` set
to the build itself to see how far apart the same program's figures fall on the machine at the
time. Usage:

    python3 bench/compare_builds.py --build build-bench --baseline 225a08d [--rounds 7]
                                    [--readings scan,codes] [--fail-on-difference]
"""
import argparse
import filecmp
import itertools
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WORKLOADS = [("a", "exporter"), ("b", "random"), ("b'", "unique"), ("c", "terrain"),
             ("d", "full"), ("e", "ezdxf")]
EZDXF_PYTHON = "/usr/bin/python3"  # the Python that has ezdxf, when any has


def has_ezdxf():
    if not os.access(EZDXF_PYTHON, os.X_OK):
        return False
    return subprocess.run([EZDXF_PYTHON, "-c", "import ezdxf"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def command_of(folder, reading, batch):
    """The command that converts `batch` with the build in `folder` by `reading`."""
    if reading == "scan":
        return [os.path.join(folder, "tessmend"), batch]
    return [os.path.join(folder, "tessmend-parallel"), "-j", "1", "--read=" + reading, batch]
LISTED = 20  # differing lines listed for each workload; all are counted


def timed(command):
    """Runs `command` under /usr/bin/time -v; returns (wall seconds, CPU seconds, peak RSS in
    KiB)."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True)
    wall = time.perf_counter() - start
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))
    cpu = sum(float(re.search(rf"{kind} time \(seconds\): ([0-9.]+)", done.stderr).group(1))
              for kind in ("User", "System"))
    return wall, cpu, peak


def build(source, folder, jobs, targets, bench):
    """Configures `source` into `folder` (Release, no tests) and builds `targets`."""
    configure = ["cmake", "-S", source, "-B", folder, "-DCMAKE_BUILD_TYPE=Release",
                 "-DTESSMEND_BUILD_TESTS=OFF", "-DTESSMEND_INSTALL=OFF"]
    if bench:
        configure.append("-DTESSMEND_BUILD_BENCH=ON")
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j", str(jobs), "--target"] + targets, check=True,
                   stdout=subprocess.DEVNULL)


def differing_lines(new_path, base_path):
    """Compares two outputs line by line; returns how many lines differ, how many the longer
    output holds, and the first LISTED that differ as (line number, today's text, the baseline's
    text), None for a line an output lacks."""
    count = 0
    number = 0
    listed = []
    with open(new_path, "rb") as new, open(base_path, "rb") as base:
        for number, (new_line, base_line) in enumerate(itertools.zip_longest(new, base), 1):
            if new_line != base_line:
                count += 1
                if len(listed) < LISTED:
                    listed.append((number, new_line, base_line))
    return count, number, listed


def shown(line):
    """A line of an output as the listing prints it: its text without the line end."""
    return "(no line)" if line is None else repr(line.rstrip(b"\r\n").decode("latin-1"))


def ratio(numerator, denominator):
    """numerator / denominator, or NaN for times too short to have been counted."""
    return numerator / denominator if denominator > 0 else float("nan")


def load():
    return "load average %.1f %.1f %.1f" % os.getloadavg()


def spread(values):
    """(largest - smallest) / median: how far one command's times fell apart over the rounds."""
    middle = statistics.median(values)
    return (max(values) - min(values)) / middle if middle > 0 else float("nan")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build-bench"),
                        help="today's build folder (built from this checkout when it has no "
                             "tessmend)")
    parser.add_argument("--baseline", default="225a08d", help="the earlier commit to compare with")
    parser.add_argument("--baseline-dir",
                        help="folder for the earlier commit's source and build (default: a new "
                             "temporary one, deleted afterwards)")
    parser.add_argument("--quads", type=int, default=1000000, help="quads per drawing")
    parser.add_argument("--ezdxf-quads", type=int, default=250000,
                        help="quads of the drawing ezdxf writes (e), which it writes slowly")
    parser.add_argument("--rounds", type=int, default=7, help="timed rounds per workload")
    parser.add_argument("--workloads", default=",".join(name for name, _ in WORKLOADS),
                        help="which of a,b,b',c,d,e")
    parser.add_argument("--readings", default="scan,codes",
                        help="which readings each build converts by: scan, codes or both")
    parser.add_argument("--work", help="folder for the drawings (default: a new temporary one)")
    parser.add_argument("--jobs", type=int, default=6, help="build jobs")
    parser.add_argument("--fail-on-difference", action="store_true",
                        help="exit with status 1 when the two builds' outputs differ")
    args = parser.parse_args()

    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("missing /usr/bin/time: apt-get install time")
    readings = args.readings.split(",")
    if any(reading not in ("scan", "codes") for reading in readings):
        sys.exit("--readings takes scan, codes or both")
    programs = ["tessmend", "tessmend-parallel"]
    generator = os.path.join(args.build, "bench", "tessmend_make_mesh")
    if not (all(os.access(os.path.join(args.build, p), os.X_OK) for p in programs)
            and os.access(generator, os.X_OK)):
        print(f"building today's tessmend into {args.build}", flush=True)
        build(root, args.build, args.jobs, programs + ["tessmend_make_mesh"], bench=True)

    commit = subprocess.run(["git", "-C", root, "rev-parse", "--short", args.baseline + "^{commit}"],
                            check=True, capture_output=True, text=True).stdout.strip()
    head = subprocess.run(["git", "-C", root, "describe", "--always", "--dirty"], check=True,
                          capture_output=True, text=True).stdout.strip()
    baseline_dir = args.baseline_dir or tempfile.mkdtemp(prefix="tessmend-baseline-")
    work = args.work or tempfile.mkdtemp(prefix="tessmend-compare-")
    os.makedirs(work, exist_ok=True)
    differences = []  # (workload, style, reading, lines that differ, lines in all, those listed)
    chosen = args.workloads.split(",")
    if "e" in chosen and not has_ezdxf():
        print(f"no ezdxf for {EZDXF_PYTHON}: workload e left out", flush=True)
        chosen.remove("e")
    try:
        base_build = os.path.join(baseline_dir, "build")
        if not all(os.access(os.path.join(base_build, p), os.X_OK) for p in programs):
            source = os.path.join(baseline_dir, "source")
            os.makedirs(source, exist_ok=True)
            print(f"building {commit} into {baseline_dir}", flush=True)
            archive = subprocess.Popen(["git", "-C", root, "archive", commit],
                                       stdout=subprocess.PIPE)
            subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout, check=True)
            if archive.wait() != 0:
                sys.exit(f"git archive {commit} failed")
            build(source, base_build, args.jobs, programs, bench=False)

        builds = [("new", args.build), ("base", base_build)]
        runs = [(label, folder, reading) for reading in readings for label, folder in builds]
        print(f"today's build {head} against {commit}; {args.quads} quads; {args.rounds} rounds; "
              f"one thread; medians in seconds; spread = (largest - smallest) / median of the "
              f"CPU times; {load()} at the start", flush=True)
        print(f"{'':>3} {'style':>8} {'read':>5} {'MB':>6} {'new s':>7} {'base s':>7} "
              f"{'new/base':>8} {'wc -l s':>7} {'new/wc':>6} {'base/wc':>7} {'new MB':>7} "
              f"{'base MB':>7} {'output':>11} {'CPU new/base':>12} {'spread new,base':>15} "
              f"{'best new/base':>13} {'codes/scan new,base':>19}", flush=True)
        for name, style in WORKLOADS:
            if name not in chosen:
                continue
            quads = args.ezdxf_quads if style == "ezdxf" else args.quads
            drawing = os.path.join(work, f"{style}-{quads}.dxf")
            if not os.path.exists(drawing):
                if style == "ezdxf":
                    subprocess.run([EZDXF_PYTHON, os.path.join(root, "bench", "ezdxf_mesh.py"),
                                    str(quads), drawing], check=True)
                else:
                    subprocess.run([generator, str(quads), style, drawing], check=True)
            outputs = {}
            commands = {}
            for label, folder, reading in runs:
                key = (label, reading)
                outputs[key] = os.path.join(work, f"{style}-{quads}.{label}.{reading}.out.dxf")
                batch = os.path.join(work, f"batch-{style}.{label}.{reading}.txt")
                with open(batch, "w") as out:
                    out.write(f"{drawing}\n{outputs[key]}\n")
                commands[key] = command_of(folder, reading, batch)
            # Warm: the drawing read whole, and one untimed conversion by each build and reading.
            subprocess.run(["cat", drawing], stdout=subprocess.DEVNULL, check=True)
            for key, command in commands.items():
                subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
            walls = {key: [] for key in commands}
            walls["wc"] = []
            cpus = {key: [] for key in commands}
            peaks = {key: 0 for key in commands}
            for round_number in range(args.rounds):
                walls["wc"].append(timed(["wc", "-l", drawing])[0])
                order = list(commands) if round_number % 2 == 0 else list(commands)[::-1]
                for key in order:
                    os.remove(outputs[key])  # so no run pays for truncating the last output
                    wall, cpu, rss = timed(commands[key])
                    walls[key].append(wall)
                    cpus[key].append(cpu)
                    peaks[key] = max(peaks[key], rss)
            median = {key: statistics.median(values) for key, values in walls.items()}
            cpu_median = {key: statistics.median(values) for key, values in cpus.items()}
            size = os.path.getsize(drawing) / 1e6
            for reading in readings:
                new, base = ("new", reading), ("base", reading)
                output = "same"
                if not filecmp.cmp(outputs[new], outputs[base], shallow=False):
                    count, lines, listed = differing_lines(outputs[new], outputs[base])
                    differences.append((name, style, reading, count, lines, listed))
                    output = f"{count} lines"
                cpu_ratio = ratio(cpu_median[new], cpu_median[base])
                best_ratio = ratio(min(walls[new]), min(walls[base]))
                spreads = f"{spread(cpus[new]):.2f},{spread(cpus[base]):.2f}"
                codes_scan = ""
                if reading == "codes" and "scan" in readings:
                    codes_scan = (f"{ratio(cpu_median[new], cpu_median[('new', 'scan')]):.3f},"
                                  f"{ratio(cpu_median[base], cpu_median[('base', 'scan')]):.3f}")
                print(f"{name:>3} {style:>8} {reading:>5} {size:>6.0f} {median[new]:>7.3f} "
                      f"{median[base]:>7.3f} {ratio(median[new], median[base]):>8.3f} "
                      f"{median['wc']:>7.3f} {ratio(median[new], median['wc']):>6.1f} "
                      f"{ratio(median[base], median['wc']):>7.1f} {peaks[new] / 1024:>7.2f} "
                      f"{peaks[base] / 1024:>7.2f} {output:>11} {cpu_ratio:>12.3f} "
                      f"{spreads:>15} {best_ratio:>13.3f} {codes_scan:>19}", flush=True)
            for key in commands:
                os.remove(outputs[key])
            if not args.work:
                os.remove(drawing)
        print(f"{load()} at the end")
        for name, style, reading, count, lines, listed in differences:
            print(f"{name} {style} {reading}: {count} of {lines} lines differ"
                  + (f", the first {LISTED}:" if count > LISTED else ":"))
            for number, new_line, base_line in listed:
                print(f"  line {number}: new {shown(new_line)}, base {shown(base_line)}")
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
        if not args.baseline_dir:
            shutil.rmtree(baseline_dir, ignore_errors=True)
    if not differences:
        return 0
    total = sum(count for _, _, _, count, _, _ in differences)
    if args.fail_on_difference:
        print(f"{total} lines differ in all: exit status 1 (--fail-on-difference)")
        return 1
    print(f"{total} lines differ in all (--fail-on-difference makes that exit status 1)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
