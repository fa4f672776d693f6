#!/usr/bin/env python3
"""Measures tessmend-check against a generated corpus of drawings whose wrong pairs and their
causes are known.

The corpus (corpus.py) is written into a temporary folder. tessmend-check checks it as one batch;
then tessmend converts it. A pair comes out wrong when the quad tessmend writes, as text, is not
the quad the drawing means: its model-space faces as ezdxf reads them (each INSERT's block
placed), paired in order and merged by tessmend's rule, written by tessmend's rule. A copy of
tessmend's scan (scan_model.py), which must write what tessmend writes for every drawing or the
measure fails, traces each search: a pair's causes are the places where a search of its faces,
started where the drawing means, stops on a text the drawing does not mean there (a subclass
marker, a handle, a layer, a stray "3DFACE", a face of a block...); a pair that the scan only
reaches out of step may name the face where the scan started it or the cause that put the scan
out of step.

Three figures, overall, per class of drawing and per category of cause:
  recall  wrong pairs with a finding at their own line (the line of the pair's first "3DFACE",
          or of the INSERT that places it; line 1 for a binary drawing or one with CR line ends)
  false   findings at no line of a wrong pair's faces, no cause's line and no line where the
          drawing itself holds what a finding may tell (an odd last face, four corners, faces
          that share other than two corners), against the pairs that come out right
  cause   wrong pairs with a finding at their own line that names one of their causes (by the
          table in causes.py), and a hand edit of corpus.py where one is among them

The line that names tessmend-parallel --read=codes as a drawing's way out is of the drawing, not
of a pair, and counts in none of them.

    measure.py --tessmend EXE --check EXE [--realdxf FOLDER] [--verbose] [--report-only]
               [--keep FOLDER]

Exit status: 0 when the figures meet the marks (or with --report-only), 1 when not, 77 without
ezdxf.
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

# ezdxf writes some objects in the order of a set of texts: a fixed hash seed fixes the order.
if os.environ.get("PYTHONHASHSEED") != "0":
    os.execve(sys.executable, [sys.executable] + sys.argv, dict(os.environ, PYTHONHASHSEED="0"))

try:
    import ezdxf
except ImportError:
    print("ezdxf is not installed (Debian: python3-ezdxf): the corpus measure is skipped")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus  # noqa: E402
from causes import CAUSES, WHOLE_FILE, group_category  # noqa: E402
from scan_model import (CORNER_CODES, merge, model_entities, quad_text, read_groups,  # noqa: E402
                        scan, text_mode)

MARKS = (("recall", 0.999, ">="), ("false", 0.001, "<="), ("cause", 0.95, ">="))
CORNER_CODE_NUMBERS = {int(c) for c in CORNER_CODES}
# "line 12", or "lines 9 and 12", "lines 3, 7 to 12"
LINE_NAMED = r"\blines? (?:\d+(?:, | and | to |-))*%d\b"
FINDING = re.compile(r"^(.*?):(\d+): warning: (.*)$")
WAY_OUT = "every face of this drawing comes out as meant with tessmend-parallel --read=codes"


class Pair:
    """One pair of a drawing: its own line, whether it comes out wrong, the causes a finding
    may name, each (category, line), and those of them a finding must name when any."""

    def __init__(self, line, wrong, causes, required):
        self.line, self.wrong, self.causes, self.required = line, wrong, causes, required


class Drawing:
    """One drawing of the measure: `path` is read, `out` written, `rel` is the path in the
    batch; `edits` are its hand edits, each (category, line)."""

    def __init__(self, name, cls, version, path, rel, out, edits):
        self.name, self.cls, self.version, self.edits = name, cls, version, edits
        self.path, self.rel, self.out = path, rel, out
        self.pairs = []
        self.explained = set()  # lines where a finding is neither a recall nor false
        self.findings = []  # (line, text)
        self.way_out = False  # the check names the reading by group codes as the way out
        self.no_truth = None  # why the drawing has no ground truth, or None


def face_corners(entity):
    """The four corners of a 3DFACE; a face without a fourth is a triangle, whose fourth
    repeats its third."""
    corners = [tuple(float(c) for c in entity.dxf.get(name, (0.0, 0.0, 0.0)))
               for name in ("vtx0", "vtx1", "vtx2")]
    fourth = entity.dxf.get("vtx3")
    return corners + [corners[2] if fourth is None else tuple(float(c) for c in fourth)]


def placed_faces(insert, outer=None):
    """(corners in WCS, block name, index among the block's 3DFACEs) of each face an INSERT
    places: MINSERT cells in turn, nested INSERTs each by its own matrix chained to the one
    around it."""
    for single in (insert.multi_insert() if insert.mcount > 1 else (insert,)):
        matrix = single.matrix44() if outer is None else single.matrix44() * outer
        j = 0
        for entity in single.block():
            if entity.dxftype() == "3DFACE":
                yield ([tuple(v) for v in matrix.transform_vertices(face_corners(entity))],
                       single.dxf.name, j)
                j += 1
            elif entity.dxftype() == "INSERT":
                yield from placed_faces(entity, matrix)


def meant_faces(path):
    """ezdxf's model space: for each face (corners, None, index) or, for a face an INSERT places,
    (corners, (block name, index of the face among the block's 3DFACEs), index), with the index
    of the entity among the 3DFACE and INSERT entities of model space; their types come
    second."""
    faces, kinds = [], []
    for entity in ezdxf.readfile(path).modelspace():
        kind = entity.dxftype()
        index = len(kinds)
        if kind == "3DFACE":
            faces.append((face_corners(entity), None, index))
        elif kind == "INSERT":
            faces += [(corners, (name, j), index) for corners, name, j in placed_faces(entity)]
        else:
            continue
        kinds.append(kind)
    return faces, kinds


def written_quads(path):
    """The coordinate texts of each quad in a tessmend output."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    quads = []
    for i in range(len(lines) - 1):
        if lines[i] == "0" and lines[i + 1] == "3DFACE":
            quads.append(tuple(lines[i + 3:i + 27:2]))
    return quads


def out_of_order(entity):
    """The code lines of the corner groups of a face that stand after a corner code read later,
    each as a cause ("order", line)."""
    corner_groups = [g for g in entity.groups if 10 <= g.code <= 33 and g.code % 10 <= 3]
    later = []
    for n, g in enumerate(corner_groups):
        rank = CORNER_CODES.index(str(g.code)) if str(g.code) in CORNER_CODES else None
        if rank is not None and any(str(h.code) in CORNER_CODES and
                                    CORNER_CODES.index(str(h.code)) > rank
                                    for h in corner_groups[:n]):
            later.append(("order", g.line))
    return later


def face_causes(face_search, expected, faces_by_line, owner, meant_line_index):
    """Where the scan of one face takes a text the drawing does not mean there: the causes a
    finding may name, each (category, line), in the order of the searches; a search counts
    where the search before it stopped where the drawing means, so that what follows from a
    cause is not a cause again. Empty when the scan reads the face as the drawing means it."""
    line = face_search.face.line
    entity = faces_by_line.get(line)
    if entity is None:
        return [("stray-3dface", line)]
    if entity.block is not None:
        return [("block", line)]
    if entity.paper or entity.section != "ENTITIES":
        return [("paper-space", line)]
    if meant_line_index.get(line) != expected:
        return [("run-over", line)]
    causes, in_step = [], True
    for k, search in enumerate(face_search.codes):
        cause = search_cause(entity, k, search, owner)
        if cause is None:
            in_step = True
            continue
        if in_step:
            causes += cause
        in_step = False
    return causes


def search_cause(entity, k, search, owner):
    """Why the search for the k-th corner code of the face `entity` stopped where it did, as a
    list of causes, or None when it stopped where the drawing means."""
    code = int(CORNER_CODES[k])
    groups = [g for g in entity.groups if g.code == code]
    if search.line is None or not groups:
        # The code is missing; the search took its text from wherever it stopped.
        holder = owner.get(search.line) if search.line is not None else None
        if holder is None:
            return [("missing-code", entity.line)]
        corner = holder[1].code in CORNER_CODE_NUMBERS
        return [("missing-code", entity.line),
                ("run-over" if corner else group_category(holder[1].code), search.line)]
    meant = groups[-1]
    if search.line == meant.line:
        return None if search.skipped_line_end else [("code-blank", meant.line)]
    if any(g.line == search.line for g in groups[:-1]):
        return [("corner-twice", search.line)]
    if search.line > meant.line:
        return [("order", meant.line)]
    holder = owner.get(search.line)
    if holder is None:
        return [("other-group", search.line)]
    holding_entity, group, _ = holder
    if group.code in CORNER_CODE_NUMBERS:
        if holding_entity is not entity:
            return [("run-over", search.line)]
        # A corner's value holds the code's text because the codes are out of order.
        return [("corner-group", search.line)] + out_of_order(entity)
    return [(group_category(group.code), search.line)]


def truth(drawing, data):
    """Fills the drawing's pairs and explained lines from its bytes, ezdxf's reading and the
    written output; sets no_truth when the scan model and tessmend disagree."""
    text = text_mode(data)
    meant, kinds = meant_faces(drawing.path)
    quads = [quad_text(merge(meant[i][0], meant[i + 1][0])) for i in range(0, len(meant) - 1, 2)]
    written = written_quads(drawing.out)
    pairs = scan(text)
    model = [quad_text(merge(a.corners, b.corners)) for a, b in pairs if b is not None]
    if model != written:
        drawing.no_truth = "the scan model reads %d quads, tessmend writes %d; first differing: " \
            "%s" % (len(model), len(written),
                    next((i for i, (m, w) in enumerate(zip(model, written)) if m != w), "none"))
        return

    whole_file = data.startswith(b"AutoCAD Binary DXF") and "binary" or (
        b"\n" not in data and "cr-only") or None
    groups = None if whole_file else read_groups(text)
    if groups is None and not whole_file:
        drawing.no_truth = "a code line is not an integer"
        return
    if whole_file:
        own_lines = [1] * len(meant)
        placed_causes = [[] for _ in meant]
        entities, owner = [], {}
    else:
        entities, owner = groups
        model_list = model_entities(entities)
        if kinds != [e.kind for e in model_list]:
            drawing.no_truth = "ezdxf's model space is not the group reading's"
            return
        own_lines = [model_list[index].line for _, _, index in meant]
        placed_causes = []
        for _, placed, index in meant:
            if placed is None:
                placed_causes.append([])
                continue
            name, j = placed
            block_faces = [e for e in entities if e.block == name and e.kind == "3DFACE"]
            causes = [("insert", model_list[index].line)]
            if j < len(block_faces):
                causes.append(("block", block_faces[j].line))
            placed_causes.append(causes)

    faces_by_line = {e.line: e for e in entities if e.kind == "3DFACE"}
    meant_line_index = {}
    for i, line in enumerate(own_lines):
        if meant[i][1] is None:
            meant_line_index[line] = i

    root = None
    scanned_causes = []
    for k, (a, b) in enumerate(pairs):
        if b is None:
            break
        # The first search of a face that goes astray is a cause of the pair: of the first face,
        # and of the second unless the scan only came to it by running over.
        off = [face_causes(face, expected, faces_by_line, owner, meant_line_index)
               for face, expected in ((a, 2 * k), (b, 2 * k + 1))]
        if off[0] and off[1] and off[1][0][0] == "run-over":
            off[1] = []
        events = off[0] + off[1]
        if whole_file:
            events = [(whole_file, 1)]
            inherited = []
        elif events and events[0][0] == "run-over":
            inherited = [root] if root else []
        else:
            inherited = []
            root = events[0] if events else root
        scanned_causes.append((events, inherited, a.face.line))

    end_causes = ([(whole_file, 1)], []) if whole_file else ([], [root] if root else [])
    edits = set(drawing.edits)
    for k in range(max(len(quads), len(written))):
        if k < len(quads):
            line = own_lines[2 * k]
            own, inherited = scanned_causes[k][:2] if k < len(written) else end_causes
            inherited = inherited + placed_causes[2 * k] + placed_causes[2 * k + 1]
        else:
            own, inherited, line = scanned_causes[k]
            if whole_file:
                line = 1
        wrong = k >= len(quads) or k >= len(written) or quads[k] != written[k]
        # Where a pair's own misreading comes from an edit made by hand, the finding must name
        # that edit.
        causes = list(dict.fromkeys(own + inherited)) if wrong else []
        drawing.pairs.append(Pair(line, wrong, causes, [c for c in own if c in edits and wrong]))

    # What the drawing itself holds that a finding may tell, wherever the scan reads it right.
    if not meant and not pairs:
        drawing.explained.add(1)
    if len(meant) % 2:
        drawing.explained.add(own_lines[-1])
    for i, (corners, _, _) in enumerate(meant):
        if corners[3] not in corners[:3]:
            drawing.explained.add(own_lines[i])
    for i in range(0, len(meant) - 1, 2):
        a, b = meant[i][0][:3], meant[i + 1][0][:3]
        if len(set(a) & set(b)) != 2:
            drawing.explained.add(own_lines[i])
    for k, pair in enumerate(drawing.pairs):
        if pair.wrong:
            drawing.explained.add(pair.line)
            drawing.explained.update(line for _, line in pair.causes)
            drawing.explained.update(own_lines[2 * k:2 * k + 2])
            if k < len(pairs):
                drawing.explained.update(f.face.line for f in pairs[k] if f is not None)


def names_cause(text, causes):
    for category, line in causes:
        if not re.search(CAUSES[category], text):
            continue
        if category in WHOLE_FILE or re.search(LINE_NAMED % line, text):
            return True
    return False


def run_check(check, work, batch):
    help_text = subprocess.run([check, "--help"], stdout=subprocess.PIPE,
                               universal_newlines=True).stdout
    options = ["--all"] if "--all" in help_text else []
    result = subprocess.run([check] + options + [batch], cwd=work, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, universal_newlines=True, errors="replace")
    return options, result


class Tally:
    def __init__(self):
        self.wrong = self.recalled = self.caused = self.right = self.false = 0

    def count(self, wrong, recalled, caused):
        if not wrong:
            self.right += 1
            return
        self.wrong += 1
        self.recalled += recalled
        self.caused += caused

    def figures(self):
        return (self.recalled / self.wrong if self.wrong else 1.0,
                self.false / self.right if self.right else (1.0 if self.false else 0.0),
                self.caused / self.wrong if self.wrong else 1.0)

    def line(self, label):
        recall, false, cause = self.figures()
        return "%-22s %6d %6d  recall %7.3f%%  false %5d = %7.3f%%  cause %7.3f%%" % (
            label, self.wrong, self.right, 100 * recall, self.false, 100 * false, 100 * cause)


def measure(drawings, verbose):
    overall = Tally()
    by_class = collections.OrderedDict()
    by_version = collections.OrderedDict()
    by_cause = collections.OrderedDict()
    misses, falses = [], []
    for d in drawings:
        tally = by_class.setdefault(d.cls, Tally())
        version_tally = by_version.setdefault(d.version, Tally())
        at = collections.defaultdict(list)
        for line, text in d.findings:
            at[line].append(text)
        for pair in d.pairs:
            got = at.get(pair.line, [])
            needed = pair.required or pair.causes
            caused = any(names_cause(text, needed) for text in got)
            for t in (overall, tally, version_tally):
                t.count(pair.wrong, bool(got), caused)
            # A pair counts once under each category of its causes, named or not by name.
            for category in sorted(set(c for c, _ in pair.causes)) or ["none"]:
                these = [c for c in pair.causes if c[0] == category]
                by_cause.setdefault(category, Tally()).count(
                    pair.wrong, bool(got), any(names_cause(text, these) for text in got))
            if pair.wrong and not caused:
                misses.append((d.name, pair.line, needed, got))
        for line, text in d.findings:
            if line not in d.explained:
                for t in (overall, tally, version_tally):
                    t.false += 1
                falses.append((d.name, line, text))
    print("%-22s %6s %6s" % ("class", "wrong", "right"))
    for cls, t in by_class.items():
        print(t.line(cls))
    print("%-22s %6s %6s" % ("version", "wrong", "right"))
    for version, t in by_version.items():
        print(t.line(version))
    print("%-22s %6s %6s  (a pair under each of its causes)" % ("true cause", "wrong", "right"))
    for cls, t in by_cause.items():
        print(t.line(cls))
    print(overall.line("all"))
    if verbose:
        for name, line, causes, got in misses:
            expected = ", ".join("%s at line %d" % c for c in causes) or "no cause known"
            print("miss: %s line %d: expected %s; got %s" % (
                name, line, expected, " | ".join(got) if got else "nothing"))
        for name, line, text in falses:
            print("false: %s line %d: %s" % (name, line, text))
    return overall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tessmend", required=True)
    parser.add_argument("--check", required=True)
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--report-only", action="store_true")
    parser.add_argument("--keep", help="write the corpus into this folder and keep it")
    parser.add_argument("--realdxf", help="a folder of drawings from other programs, read there")
    args = parser.parse_args()
    tessmend, check = os.path.abspath(args.tessmend), os.path.abspath(args.check)

    with tempfile.TemporaryDirectory() as temporary:
        work = os.path.abspath(args.keep) if args.keep else temporary
        os.makedirs(os.path.join(work, "d"), exist_ok=True)
        os.makedirs(os.path.join(work, "o"), exist_ok=True)
        drawings, data_of = [], {}
        for name, cls, data, edits in corpus.drawings():
            d = Drawing(name, cls, name.split("-")[-2], os.path.join(work, "d", name + ".dxf"),
                        "d/%s.dxf" % name, os.path.join(work, "o", name + ".dxf"), edits)
            with open(d.path, "wb") as f:
                f.write(data)
            drawings.append(d)
            data_of[name] = data
        real = args.realdxf if args.realdxf and os.path.isdir(args.realdxf) else None
        if args.realdxf and not real:
            print("no folder %s: the drawings of other programs are left out" % args.realdxf)
        for name in sorted(os.listdir(real)) if real else []:
            if name.lower().endswith(".dxf"):
                path = os.path.join(os.path.abspath(real), name)
                d = Drawing(name, "real", "other programs", path, path,
                            os.path.join(work, "o", name), [])
                with open(d.path, "rb") as f:
                    data_of[name] = f.read()
                drawings.append(d)
        batch = os.path.join(work, "batch.txt")
        with open(batch, "w", newline="\n") as f:
            for d in drawings:
                f.write("%s\n%s\n" % (d.rel, os.path.relpath(d.out, work)))
        for d in drawings:
            if os.path.exists(d.out):
                os.remove(d.out)

        options, checked = run_check(check, work, "batch.txt")
        if checked.returncode not in (0, 1):
            print("tessmend-check exited with %d:\n%s%s" % (checked.returncode, checked.stdout,
                                                         checked.stderr))
            return 1
        by_rel = {d.rel: d for d in drawings}
        for report_line in checked.stdout.splitlines():
            match = FINDING.match(report_line)
            if match and match.group(1) in by_rel:
                # The way out is told of the drawing, not of a pair.
                if match.group(3).startswith(WAY_OUT):
                    by_rel[match.group(1)].way_out = True
                    continue
                by_rel[match.group(1)].findings.append((int(match.group(2)), match.group(3)))

        run = subprocess.run([tessmend, "batch.txt"], cwd=work, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        if run.returncode != 0:
            print("tessmend exited with %d" % run.returncode)
            return 1
        for d in drawings:
            truth(d, data_of[d.name])

    lacking = [d for d in drawings if d.no_truth]
    for d in lacking:
        print("no ground truth for %s: %s" % (d.name, d.no_truth))
    print("%d drawings (ezdxf %s), %d pairs; tessmend-check %s" % (
        len(drawings), ezdxf.__version__, sum(len(d.pairs) for d in drawings),
        " ".join(options) or "without options"))
    overall = measure([d for d in drawings if not d.no_truth], args.verbose)
    recall, false, cause = overall.figures()
    met = True
    for (name, mark, sense), value in zip(MARKS, (recall, false, cause)):
        ok = value >= mark if sense == ">=" else value <= mark
        met = met and ok
        print("%s %.3f%% %s %.1f%%: %s" % (name, 100 * value, sense, 100 * mark,
                                           "met" if ok else "NOT met"))
    if lacking:
        met = False
    return 0 if met or args.report_only else 1


if __name__ == "__main__":
    sys.exit(main())
