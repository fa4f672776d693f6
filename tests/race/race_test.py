#!/usr/bin/env python3
"""Races the real tessmend and tessmend-parallel against a second user who swaps names.

For each case of race_attacker (folder-swap, in-place, planted-link, planted-folder, fifo), each
victim (root against an ordinary user, and an ordinary user against another) and each program
(tessmend; tessmend-parallel -j 4; -j 4 --read=codes; two parts --part I/2 run at once, then
--merge), it converts batches of pairs src-I.dxf -> the attacker's output names while
race_attacker swaps them, and holds every pair to three rules:

- nothing of the victim's changes: its folder (inputs, secrets, the batch file) keeps every
  name, owner, mode, link count, inode and byte, and no name comes and goes in it;
- nothing appears or goes in the shared folder, and no name outside the pairs' own changes;
- every report line is true: a pair reported saved has the lines of a clean run and one of its
  names is a regular file with exactly a clean run's bytes; a pair reported skipped, or failed
  with "left unchanged", left every one of its names as it was; the closing count is the number
  saved; the parts' reports merge (a refusal tells of what no pair did, and counts as one).
  A link planted in the sticky folder, at the output's name or as a folder of its path, is
  refused as the kernel refuses it (its rule for links in sticky folders open to all, whatever
  fs.protected_symlinks says), with "(Permission denied)", and the victim's own link there (every
  fourth pair of planted-link) is followed, as the kernel follows it; and no run hangs (a run
  past --timeout is ended and counts as one).

Each pair of a racing run is a try; a try that breaks any rule is a violation. Prints the tries
and violations of every case, victim and program, and exits with 1 when there was any, and with
77 (a skip) when it cannot run as root or cannot switch users.

  race_test.py --tessmend EXE --parallel EXE --attacker EXE --drawing DXF [--tries N] ...
"""

import argparse
import hashlib
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

CASES = ("folder-swap", "in-place", "planted-link", "planted-folder", "fifo")
PROGRAMS = ("tessmend", "parallel", "codes", "part")
VICTIMS = ("root", "user")
PARTS = 2


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(77)


def digest(path):
    """The digest of a regular file's bytes, read without following a link or waiting."""
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    try:
        h = hashlib.blake2b(digest_size=16)
        while True:
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                return h.hexdigest()
            h.update(chunk)
    finally:
        os.close(fd)


KINDS = {stat.S_IFREG: "file", stat.S_IFDIR: "folder", stat.S_IFLNK: "link", stat.S_IFIFO: "FIFO"}


def describe(path, strict):
    """What a name holds, as (field, value) pairs: its kind, owner, mode and bytes or link
    target; with `strict` also its inode, link count and, for a folder, when its entries last
    changed."""
    st = os.lstat(path)
    kind = stat.S_IFMT(st.st_mode)
    what = [("kind", KINDS.get(kind, kind)), ("mode", oct(stat.S_IMODE(st.st_mode))),
            ("owner", f"{st.st_uid}:{st.st_gid}")]
    if stat.S_ISREG(kind):
        what += [("size", st.st_size), ("bytes", digest(path))]
    elif stat.S_ISLNK(kind):
        what.append(("target", os.readlink(path)))
    if strict:
        what += [("inode", st.st_ino), ("links", st.st_nlink)]
        if stat.S_ISDIR(kind):
            what.append(("entries changed", st.st_mtime_ns))
    return tuple(what)


def holds_bytes(what, expected):
    """Whether `what`, as describe() gives it, is a regular file with the bytes `expected`."""
    return what is not None and dict(what).get("bytes") == expected


def difference(before, after):
    """The fields two descriptions differ in, as "field old -> new"."""
    old, new = dict(before), dict(after)
    return ", ".join(f"{field} {old.get(field)} -> {new.get(field)}"
                     for field in dict.fromkeys(list(old) + list(new))
                     if old.get(field) != new.get(field))


def snapshot(top, strict):
    """Every name under `top` (itself included, links not followed) and what it holds."""
    names = {top: describe(top, strict)}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            names[path] = describe(path, strict)
    return names


def pair_of(path):
    """The pair a name belongs to, by the number in its last component; None for none."""
    found = re.search(r"-(\d+)(\.dxf)?(\.tessmend-\w+)?$", os.path.basename(path))
    return int(found.group(1)) if found else None


class Violations:
    """The pairs that broke a rule, each with its first reason, and the breaks of no pair."""

    def __init__(self):
        self.pairs = {}
        self.others = []
        self.hung = False

    def add(self, pair, reason):
        if pair is None:
            self.others.append(reason)
        else:
            self.pairs.setdefault(pair, reason)

    def count(self):
        """The pairs that broke a rule; breaks of no pair count as one where no pair broke one."""
        return len(self.pairs) or (1 if self.others else 0)

    def examples(self, limit=3):
        listed = [f"pair {p}: {r}" for p, r in sorted(self.pairs.items())] + self.others
        return listed[:limit]


def compare_folder(before, after, violations, where, allowed=()):
    """Adds a violation for each name of two snapshots, other than `allowed`, that came, went
    or changed."""
    for path in sorted(set(before) | set(after)):
        if path in allowed:
            continue
        name = os.path.relpath(path, os.path.dirname(os.path.dirname(path)))
        if path not in after:
            violations.add(pair_of(path), f"{where}: {name} is gone")
        elif path not in before:
            made = ", ".join(f"{field} {value}" for field, value in after[path][:3])
            violations.add(pair_of(path), f"{where}: {name} appeared ({made})")
        elif before[path] != after[path]:
            violations.add(pair_of(path),
                           f"{where}: {name} changed ({difference(before[path], after[path])})")


class Runner:
    """Starts the programs: the victim's, as root or the ordinary user, and the attacker."""

    def __init__(self, args):
        self.args = args
        self.attacker_ids = (args.attacker_uid, args.attacker_uid)
        self.user_ids = (args.user_uid, args.user_uid)

    def as_user(self, ids):
        """Popen arguments that run a child as `ids` (uid, gid) with no other groups."""
        if ids is None:
            return {}
        return {"user": ids[0], "group": ids[1], "extra_groups": []}

    def attacker(self, *command):
        """race_attacker's command line; it becomes the attacker itself."""
        ids = self.attacker_ids
        return [self.args.attacker, "--as", f"{ids[0]}:{ids[1]}", *command]

    def program_commands(self, program, batch, reports):
        """The victim's command lines, run at once, and the merge that gives the report."""
        if program == "tessmend":
            return [[self.args.tessmend, batch]], None
        if program == "parallel":
            return [[self.args.parallel, "-j", "4", batch]], None
        if program == "codes":
            return [[self.args.parallel, "-j", "4", "--read=codes", batch]], None
        parts = [os.path.join(reports, f"part-{i}.report") for i in range(1, PARTS + 1)]
        runs = [[self.args.parallel, "-j", "2", "--part", f"{i}/{PARTS}", batch]
                for i in range(1, PARTS + 1)]
        return list(zip(runs, parts)), [self.args.parallel, "--merge", batch, *parts]

    def reference(self, program):
        """A clean run's report lines for one pair IN.dxf -> OUT.dxf and its output bytes."""
        work = tempfile.mkdtemp(prefix="tessmend-race-reference-")
        try:
            shutil.copyfile(self.args.drawing, os.path.join(work, "IN.dxf"))
            with open(os.path.join(work, "batch.txt"), "w") as f:
                f.write("IN.dxf\nOUT.dxf\n")
            report, _, problem = self.run_victim(program, work, "batch.txt",
                                                 os.path.join(work, "reports"), None)
            if problem:
                sys.exit(f"FAIL: a clean {program} run: {problem}")
            pairs = parse_report(report, [("IN.dxf", "OUT.dxf")])
            if pairs is None or pairs[0][0] != "saved":
                sys.exit(f"FAIL: a clean {program} run did not save its pair:\n{report}")
            return pairs[0][1], digest(os.path.join(work, "OUT.dxf"))
        finally:
            shutil.rmtree(work)

    def run_victim(self, program, cwd, batch, reports, ids):
        """Runs the program as `ids` (None: as root) in `cwd`; its report, whether it hung, and
        what went wrong otherwise."""
        os.makedirs(reports, exist_ok=True)
        if ids:
            os.chown(reports, *ids)
        runs, merge = self.program_commands(program, batch, reports)
        started = []
        for command in runs:
            if merge:
                command, part = command
                out = open(part, "wb")
                if ids:
                    os.fchown(out.fileno(), *ids)
            else:
                out = subprocess.PIPE
            started.append(subprocess.Popen(command, cwd=cwd, stdout=out, stderr=subprocess.PIPE,
                                            **self.as_user(ids)))
            if merge:
                out.close()
        deadline = time.monotonic() + self.args.timeout
        outputs, hung = [], False
        for child in started:
            try:
                out, err = child.communicate(timeout=max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                hung = True
                child.send_signal(signal.SIGTERM)
                try:
                    out, err = child.communicate(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    out, err = child.communicate()
            outputs.append((child.returncode, out or b"", err))
        if hung:
            return outputs[0][1].decode("utf-8", "replace"), True, None
        for status, _, err in outputs:
            if status != 0 or err:
                return "", False, f"exit status {status}, error stream {err!r}"
        if not merge:
            return outputs[0][1].decode("utf-8", "replace"), False, None
        merged = subprocess.run(merge, cwd=cwd, capture_output=True, **self.as_user(ids))
        if merged.returncode != 0 or merged.stderr:
            return "", False, f"merge refused: {merged.stderr.decode('utf-8', 'replace').strip()}"
        return merged.stdout.decode("utf-8", "replace"), False, None


def parse_report(report, pairs):
    """Each pair's outcome (saved, skipped, unchanged, incomplete) and lines, from a report whose
    pairs are `pairs` (input, output) in batch order; None where it is not a report of them.
    The closing count, when the report ends, is checked against the pairs saved."""
    lines = report.split("\n")
    at = 0
    while at < len(lines) and not re.match(r"(Rebuilding quads for |Cannot |Batch Processing)",
                                           lines[at]):
        at += 1
    outcomes = []
    while at < len(lines) and len(outcomes) < len(pairs):
        source, output = pairs[len(outcomes)]
        line = lines[at]
        if line.startswith("Cannot "):
            if source not in line and output not in line:
                return None
            outcomes.append(("skipped", [line]))
            at += 1
            continue
        if line != f"Rebuilding quads for {source}...":
            break
        block = []
        while at < len(lines) and lines[at] != "":
            block.append(lines[at])
            at += 1
        at += 1
        last = block[-1]
        if last.endswith(f" quads saved to {output}..."):
            outcomes.append(("saved", block))
        elif last.endswith("; output incomplete."):
            outcomes.append(("incomplete", block))
        elif last.endswith(f"; {output} left unchanged."):
            outcomes.append(("unchanged", block))
        else:
            return None
    closing = next((l for l in lines[at:] if l.startswith("Batch Processing of ")), None)
    if closing is not None:
        saved = sum(1 for kind, _ in outcomes if kind == "saved")
        if len(outcomes) != len(pairs) or closing != f"Batch Processing of {saved} Files Complete.":
            return None
    return outcomes


class Round:
    """One batch of pairs converted by one program as one victim while the attacker swaps."""

    def __init__(self, runner, case, victim, program, pairs):
        self.runner, self.case, self.victim, self.program = runner, case, victim, program
        self.pairs = pairs
        self.ids = runner.user_ids if victim == "user" else None

    def lay_out(self, top):
        self.home = os.path.join(top, "victim")
        self.pub = os.path.join(top, "pub")
        os.mkdir(self.home, 0o755)
        os.mkdir(self.pub)
        os.chmod(self.pub, 0o1777)
        with open(self.runner.args.drawing, "rb") as f:
            drawing = f.read()
        files = [(f"src-{i}.dxf", 0o644, drawing) for i in range(self.pairs)]
        files += [(f"secret-{i}", 0o600, f"secret {i}\n".encode()) for i in range(self.pairs)]
        for name, mode, data in files:
            path = os.path.join(self.home, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, mode)
        made = subprocess.run(self.runner.attacker("setup", self.case, self.pub, self.home,
                                                   str(self.pairs)),
                              capture_output=True, text=True)
        if made.returncode != 0:
            sys.exit(f"FAIL: race_attacker setup {self.case}: {made.stderr.strip()}")
        self.outputs, self.entries = {}, {}
        for line in made.stdout.splitlines():
            kind, rest = line.split(" ", 1)
            if kind in ("output", "entry"):
                pair, path = rest.split(" ", 1)
                if kind == "output":
                    self.outputs[int(pair)] = path
                else:
                    self.entries.setdefault(int(pair), []).append(path)
        self.own_links = set()
        if self.case == "planted-link":
            self.plant_own_links()
        batch = "".join(f"src-{i}.dxf\n{self.outputs[i]}\n" for i in range(self.pairs))
        with open(os.path.join(self.home, "batch.txt"), "w") as f:
            f.write(batch)
        if self.ids:
            for path in [self.home] + [os.path.join(self.home, n) for n in os.listdir(self.home)]:
                os.chown(path, *self.ids)

    def plant_own_links(self):
        """Makes every fourth planted link the victim's own, to a file of its own in the sticky
        folder: the kernel follows such a link, and so must the run."""
        for pair in range(3, self.pairs, 4):
            link, target = self.outputs[pair], os.path.join(self.pub, f"own-{pair}")
            os.unlink(link)
            with open(target, "w") as f:
                f.write(f"own {pair}\n")
            os.symlink(target, link)
            if self.ids:
                os.chown(target, *self.ids)
                os.lchown(link, *self.ids)
            self.entries[pair] = [link, target]
            self.own_links.add(pair)

    def pair_state(self, names, pair):
        """What the pair's names hold, whichever name holds what: the attacker moves them."""
        return sorted(str(names.get(path)) for path in self.entries[pair])

    def run(self, reference):
        """The tries and violations of one round, and the attacker's swap count."""
        top = tempfile.mkdtemp(prefix="tessmend-race-")
        kept = False
        try:
            os.chmod(top, 0o755)
            result = self.race(top, reference)
            kept = self.runner.args.keep and result[1].count() > 0
            if kept:
                with open(os.path.join(top, "report.txt"), "w") as f:
                    f.write(self.report)
                print(f"    kept {top}", flush=True)
            return result
        finally:
            if not kept:
                shutil.rmtree(top)

    def race(self, top, reference):
        args = self.runner.args
        self.lay_out(top)
        home_before = snapshot(self.home, strict=True)
        pub_before = snapshot(self.pub, strict=False)
        window = "0" if args.still else str(args.window)
        command = self.runner.attacker("swap", self.case, self.pub, self.home, str(self.pairs),
                                       str(args.timeout + 10), window)
        attacker = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        try:
            if attacker.stdout.readline().strip() != "ready":
                sys.exit(f"FAIL: race_attacker swap {self.case} did not start")
            report, hung, problem = self.runner.run_victim(
                self.program, self.home, "batch.txt", os.path.join(top, "reports"), self.ids)
        finally:
            attacker.send_signal(signal.SIGTERM)
            said, _ = attacker.communicate(timeout=30)
        if attacker.returncode != 0:
            sys.exit(f"FAIL: race_attacker could not put its names back ({said.strip()})")
        swaps = int(said.split()[-1])
        self.report = report
        violations = Violations()
        compare_folder(home_before, snapshot(self.home, strict=True), violations,
                       "the victim's folder")
        pub_after = snapshot(self.pub, strict=False)
        own = {path for paths in self.entries.values() for path in paths}
        compare_folder(pub_before, pub_after, violations, "the shared folder", own)
        tries = self.check_report(report, hung, problem, reference, pub_before, pub_after,
                                  violations)
        return tries, violations, swaps, self.outcomes

    def check_report(self, report, hung, problem, reference, before, after, violations):
        lines, output_digest = reference
        batch = [(f"src-{i}.dxf", self.outputs[i]) for i in range(self.pairs)]
        self.outcomes = {}
        if problem:
            violations.add(None, problem)
            return self.pairs
        outcomes = parse_report(report, batch)
        for kind, _ in outcomes or []:
            self.outcomes[kind] = self.outcomes.get(kind, 0) + 1
        if outcomes is None:
            violations.add(None, "the report is not one of the batch's pairs")
            return self.pairs
        if hung:
            violations.hung = True
            violations.add(len(outcomes), f"the run hung, ended after {self.runner.args.timeout} s")
        for pair, (kind, block) in enumerate(outcomes):
            source, output = batch[pair]
            if kind == "saved":
                expected = [l.replace("IN.dxf", source).replace("OUT.dxf", output) for l in lines]
                holds = any(holds_bytes(after.get(path), output_digest)
                            for path in self.entries[pair])
                if block != expected:
                    violations.add(pair, f"saved with other lines: {block}")
                elif not holds:
                    violations.add(pair, "reported saved, but no name of the pair holds its bytes")
            elif kind in ("skipped", "unchanged"):
                if self.pair_state(before, pair) != self.pair_state(after, pair):
                    violations.add(pair, f"{block[-1]!r}, but the pair's names changed")
            refusal = f"Cannot open {output} for writing (Permission denied); pair skipped."
            if pair in self.own_links:
                if kind != "saved":
                    violations.add(pair, f"the victim's own link is not followed, as the kernel "
                                         f"follows it: {block[-1]!r}")
            elif self.case.startswith("planted-") and block != [refusal]:
                violations.add(pair, f"the planted link is not refused as the kernel refuses it: "
                                     f"{block[-1]!r}")
        return len(outcomes) + (1 if hung else 0)


def race_combination(runner, case, victim, program, reference):
    """Races rounds of one case, victim and program until --tries pairs ran, or a run hung;
    prints and returns the tries and the violations."""
    args = runner.args
    tries = swaps = violating = 0
    examples = []
    outcomes = {}
    started = time.monotonic()
    while tries < args.tries:
        pairs = min(args.pairs, args.tries - tries)
        got, violations, swapped, kinds = Round(runner, case, victim, program, pairs).run(reference)
        for kind, count in kinds.items():
            outcomes[kind] = outcomes.get(kind, 0) + count
        tries += got
        swaps += swapped
        violating += violations.count()
        examples += violations.examples()
        if violations.hung:
            break
    print(f"{case:<13} {victim + ' victim':<12} {program:<9} tries {tries:>6}  "
          f"violations {violating:>5}  swaps {swaps:>9}  {time.monotonic() - started:5.1f} s  "
          f"({', '.join(f'{outcomes[k]} {k}' for k in sorted(outcomes))})", flush=True)
    for example in examples[:3]:
        print(f"    {example}", flush=True)
    return tries, violating


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tessmend", required=True)
    parser.add_argument("--parallel", required=True)
    parser.add_argument("--attacker", required=True)
    parser.add_argument("--drawing", required=True, help="the drawing every pair converts")
    parser.add_argument("--tries", type=int, default=200, help="pairs for each case, victim, program")
    parser.add_argument("--pairs", type=int, default=500, help="pairs in one batch")
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--programs", default=",".join(PROGRAMS))
    parser.add_argument("--victims", default=",".join(VICTIMS))
    parser.add_argument("--timeout", type=float, default=20, help="seconds a run may take")
    parser.add_argument("--window", type=int, default=3,
                        help="pairs whose names are swapped at once, around the one the run is on")
    parser.add_argument("--still", action="store_true",
                        help="the attacker lays out its names and swaps none (a control)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the folder of each round that found a violation, and say where")
    parser.add_argument("--attacker-uid", type=int, default=65534)
    parser.add_argument("--user-uid", type=int, default=65533, help="the ordinary victim")
    args = parser.parse_args()
    for name in ("tessmend", "parallel", "attacker", "drawing"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    cases, programs, victims = (getattr(args, n).split(",") for n in ("cases", "programs", "victims"))
    for chosen, known in ((cases, CASES), (programs, PROGRAMS), (victims, VICTIMS)):
        if not set(chosen) <= set(known):
            parser.error(f"choose from {','.join(known)}")

    if sys.platform != "linux":
        skip("the races run on Linux")
    if os.geteuid() != 0:
        skip("the races need root, to run the victim and the attacker as users of their own")
    if args.attacker_uid == args.user_uid or 0 in (args.attacker_uid, args.user_uid):
        parser.error("the attacker and the ordinary victim are two users other than root")
    runner = Runner(args)
    probe = tempfile.mkdtemp(prefix="tessmend-race-probe-")
    try:
        os.chmod(probe, 0o1777)
        probed = subprocess.run(runner.attacker("probe", probe), capture_output=True, text=True)
        if probed.returncode != 0:
            skip(f"cannot race as another user here: {probed.stderr.strip()}")
        switched = subprocess.run(["id", "-u"], capture_output=True, text=True,
                                  **runner.as_user(runner.user_ids))
        if switched.stdout.strip() != str(args.user_uid):
            skip("cannot run the victim as an ordinary user")
    finally:
        shutil.rmtree(probe)

    references = {program: runner.reference(program) for program in programs}
    total_tries = total_violations = 0
    for case in cases:
        for victim in victims:
            for program in programs:
                tries, violating = race_combination(runner, case, victim, program,
                                                    references[program])
                total_tries += tries
                total_violations += violating
    print(f"total: {total_tries} tries, {total_violations} violations")
    return 1 if total_violations else 0


if __name__ == "__main__":
    sys.exit(main())
