#!/usr/bin/env python3
"""tessmend-parallel killed at random points and resumed from its status file, again and again:
once a resumed run ends by itself, every file of the folder is what one uninterrupted run
leaves, byte for byte, and every status file written on the way is JSON line by line, its last
line alone possibly cut.

Usage: resume_kill_test.py --parallel PROGRAM [--kills N] [--seed S] [--jobs J]
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# What a kill may leave beside the batch's files: the temporary file of an output being
# replaced, or of a resumed run's status file not yet in place.
LEFTOVER = re.compile(r"^\..+\.tessmend-[^/]+$")


def drawing(quads, seed):
    """A drawing of `quads` quads in a row of cells, each as its two triangles."""
    rnd = random.Random(seed)
    lines = ["  0", "SECTION", "  2", "ENTITIES"]

    def face(corners):
        lines.extend(["  0", "3DFACE", "  8", "0"])
        for index, (x, y, z) in enumerate(corners):
            lines.extend([" 1%d" % index, "%.6f" % x, " 2%d" % index, "%.6f" % y,
                          " 3%d" % index, "%.6f" % z])

    for i in range(quads):
        x, y = i % 100, i // 100
        z = [rnd.random() for _ in range(4)]
        a, b, c, d = (x, y, z[0]), (x + 1, y, z[1]), (x + 1, y + 1, z[2]), (x, y + 1, z[3])
        face([a, b, c, c])
        face([a, c, d, d])
    lines.extend(["  0", "ENDSEC", "  0", "EOF"])
    return ("\n".join(lines) + "\n").encode()


def make_folder(folder, rnd):
    """Sources, and a batch over them: chains through outputs, outputs written twice, sources
    written over after others read them, a ring, missing inputs."""
    os.makedirs(os.path.join(folder, "src"))
    os.makedirs(os.path.join(folder, "out"))
    for i in range(6):
        with open(os.path.join(folder, "src", "s%d.dxf" % i), "wb") as f:
            f.write(drawing(3000 + 2000 * i, i))
    pairs = []
    for i in range(90):
        kind = rnd.random()
        if kind < 0.45:
            source = "src/s%d.dxf" % rnd.randrange(6)
        elif kind < 0.95:
            source = "out/o%d.dxf" % rnd.randrange(30)
        else:
            source = "src/missing.dxf"
        output = "out/o%d.dxf" % rnd.randrange(30) if rnd.random() < 0.93 else \
            "src/s%d.dxf" % rnd.randrange(6)
        if output != source:
            pairs.append((source, output))
    pairs += [("src/s0.dxf", "out/ring-a.dxf"), ("out/ring-a.dxf", "out/ring-b.dxf"),
              ("out/ring-b.dxf", "out/ring-a.dxf")]
    with open(os.path.join(folder, "batch.txt"), "wb") as f:
        f.write("".join("%s\n%s\n" % pair for pair in pairs).encode())


def snapshot(folder):
    """Every file under `folder` but the status files, with its bytes; and the leftovers."""
    files, leftovers = {}, []
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder)
            if name.endswith(".status"):
                continue
            if LEFTOVER.match(name):
                leftovers.append(relative)
                continue
            with open(path, "rb") as f:
                files[relative] = f.read()
    return files, leftovers


def check_status(path, complete):
    """Fails unless every whole line of the status file `path` is a JSON object, the bytes after
    its last line end being a cut line (none when `complete`, whose last line is the totals)."""
    with open(path, "rb") as f:
        text = f.read()
    lines = text.split(b"\n")
    cut = lines.pop()
    for number, line in enumerate(lines, 1):
        try:
            value = json.loads(line)
        except ValueError as error:
            sys.exit("%s: line %d is not JSON (%s): %r" % (path, number, error, line))
        if not isinstance(value, dict):
            sys.exit("%s: line %d is not an object" % (path, number))
    if cut:
        try:
            json.loads(cut)
            sys.exit("%s: a whole line without its line end: %r" % (path, cut))
        except ValueError:
            pass
    if complete and (cut or not lines or "totals" not in json.loads(lines[-1])):
        sys.exit("%s: the status of a run that ended has no totals at its end" % path)
    return len(lines), bool(cut)


def run(program, args, folder):
    return subprocess.run([program] + args, cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)


def resume_until_done(options, rnd, folder, took, kills, cut_seen):
    """Runs the batch in `folder` with a status file, killed at a random point and resumed from
    the last status file, until a run ends by itself or the kills reach `options.kills` and one
    more run may end. Returns the kills and the cut status files counted on."""
    jobs = ["-j", str(options.jobs)]
    earlier = None
    for attempt in range(1, options.kills + 2):
        status = "run-%d.status" % attempt
        args = jobs + ["--status=" + status]
        if earlier is not None:
            args.append("--resume=" + earlier)
        args.append("batch.txt")
        last = kills >= options.kills
        child = subprocess.Popen([options.parallel] + args, cwd=folder,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if not last:
            time.sleep(rnd.uniform(0.0, took))
            child.send_signal(signal.SIGKILL)
        _, err = child.communicate()
        killed = child.returncode == -signal.SIGKILL
        kills += killed
        if not killed and (child.returncode != 0 or err):
            sys.exit("%s: exit %d, %r" % (" ".join(args), child.returncode, err))
        path = os.path.join(folder, status)
        # A run killed before its status file stands converted nothing: the next resumes from
        # the file before.
        if os.path.exists(path):
            lines, cut = check_status(path, complete=not killed)
            cut_seen += cut
            print("run %d: %s, %d whole lines%s" % (
                attempt, "killed" if killed else "ended", lines, ", the last cut" if cut else ""))
            earlier = status
        else:
            print("run %d: killed before its status file stood" % attempt)
        if not killed:
            return kills, cut_seen
    sys.exit("no run ended")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--parallel", required=True)
    parser.add_argument("--kills", type=int, default=10)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", action="store_true", help="leave the folders for a look")
    options = parser.parse_args()
    options.parallel = os.path.abspath(options.parallel)
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    print("seed %d" % seed)
    rnd = random.Random(seed)
    work = tempfile.mkdtemp(prefix="tessmend-resume-")
    try:
        origin = os.path.join(work, "origin")
        make_folder(origin, rnd)
        once = os.path.join(work, "once")
        shutil.copytree(origin, once)
        jobs = ["-j", str(options.jobs)]
        started = time.monotonic()
        whole = run(options.parallel, jobs + ["batch.txt"], once)
        took = time.monotonic() - started
        if whole.returncode != 0 or whole.stderr:
            sys.exit("one run: exit %d, %r" % (whole.returncode, whole.stderr))
        print("one run takes %.3f s" % took)
        expected, _ = snapshot(once)

        # Rounds of kills on fresh copies, each until a run ends by itself, to the number of
        # kills asked.
        kills = cut_seen = 0
        for round_number in range(1, options.kills + 1):
            if kills >= options.kills:
                break
            folder = os.path.join(work, "resumed-%d" % round_number)
            shutil.copytree(origin, folder)
            kills, cut_seen = resume_until_done(options, rnd, folder, took, kills, cut_seen)
            got, leftovers = snapshot(folder)
            for name in sorted(set(expected) | set(got)):
                if expected.get(name) != got.get(name):
                    sys.exit("%s differs from one run's (seed %d)" % (name, seed))
            print("round %d: %d files as one run leaves them; %d temporary files left by kills"
                  % (round_number, len(got), len(leftovers)))
            shutil.rmtree(folder)
        print("%d kills, %d status files cut" % (kills, cut_seen))
    finally:
        if options.keep:
            print("folders left in %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
