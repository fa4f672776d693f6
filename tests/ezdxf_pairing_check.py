#!/usr/bin/env python3
"""A table of drawings whose faces are out of step, or carry layers and colours, written with the
ezdxf library, converted with `tessmend-parallel --pairing=shared-edge` (and `--keep-layers`),
read back with ezdxf and compared with the pairing rule applied here to ezdxf's own reading.

The rule: walking the faces of model space in order, two consecutive triangles (a fourth corner
that is the third) with three distinct corners each, exactly two of them in common, are merged
as tessmend merges them; every other face is written as it stands. With --keep-layers each face
written carries the layer and colour number of its first face, where that face has its own: a
face of a polyface mesh or a MESH those of its entity, a face an INSERT places those its block
gives it.

Each case runs by group codes on every version ezdxf writes, text and binary; the pairing cases
run by the scan too on an R12 drawing without handles.

    ezdxf_pairing_check.py TESSMEND_PARALLEL
"""

import math
import os
import random
import re
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf.addons import r12writer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ezdxf_codes_check as codes  # noqa: E402  (the shared helpers of the codes check)

QUADS = 24
STEP_AT = 3  # the quad after which a lone face puts the in-twos pairing out of step


def pair_faces(quads, layer=None):
    """Each quad as two triangles sharing its diagonal, as exporters write them."""
    faces = []
    for n, (a, b, c, d) in enumerate(quads):
        first, second = (layer(n) if layer else ({}, {}))
        faces += [([a, b, c], first), ([a, c, d], second)]
    return faces


def grid(seed):
    return codes.grid_quads(random.Random(seed), 6, QUADS // 6)


def lone_triangle(seed):
    faces = pair_faces(grid(seed))
    faces.insert(2 * STEP_AT, ([(50.0, 50.0, 1.0), (51.0, 50.0, 1.0), (51.0, 51.0, 1.5)], {}))
    return faces


def real_quad(seed):
    faces = pair_faces(grid(seed))
    faces.insert(2 * STEP_AT, ([(50.0, 50.0, 1.0), (51.0, 50.0, 1.0), (51.0, 51.0, 1.5),
                                (50.0, 51.0, 1.25)], {}))
    return faces


def shuffled_halves(seed):
    faces = pair_faces(grid(seed))
    random.Random(seed).shuffle(faces)
    return faces


def dressed(n):
    """Layers and colours by turns: both halves dressed, only the first, a layer alone."""
    kinds = (({"layer": "WALL_%d" % n, "color": 1 + n % 250}, {"layer": "ROOF", "color": 7}),
             ({"layer": "HALF A"}, {"layer": "HALF B", "color": 3}),
             ({"color": 5}, {}))
    return kinds[n % len(kinds)]


def layers_and_colours(seed):
    faces = pair_faces(grid(seed), dressed)
    faces.insert(2 * STEP_AT, ([(50.0, 50.0, 1.0), (51.0, 50.0, 1.0), (51.0, 51.0, 1.5)],
                               {"layer": "LONE", "color": 2}))
    return faces


# name, faces, options of tessmend-parallel, whether the scan reads it too, and what else the
# drawing holds: "blocks", a block of a copy of the first faces placed by an INSERT; "meshes", a
# polyface mesh and a MESH of their own layers and colours, in model space and in that block
CASES = (
    ("lone-triangle", lone_triangle, ["--pairing=shared-edge"], True, ()),
    ("real-quad", real_quad, ["--pairing=shared-edge"], True, ()),
    ("shuffled-halves", shuffled_halves, ["--pairing=shared-edge"], True, ()),
    ("layers-in-twos", layers_and_colours, ["--keep-layers"], False, ("blocks",)),
    ("layers-shared-edge", layers_and_colours, ["--keep-layers", "--pairing=shared-edge"], False,
     ("blocks",)),
    ("layers-meshes", layers_and_colours, ["--keep-layers", "--pairing=shared-edge"], False,
     ("blocks", "meshes")),
)


def add_meshes(doc, layout, quads, layer):
    """A polyface mesh of the quads' triangles on `layer`, and from R2000 on a MESH of them."""
    polyface = layout.add_polyface(dxfattribs={"layer": layer, "color": 6})
    polyface.append_faces([[a, b, c] for a, b, c, _ in quads] + [[a, c, d] for a, _, c, d in quads])
    if doc.dxfversion >= "AC1015":
        mesh = layout.add_mesh(dxfattribs={"layer": layer + "_MESH", "color": 9})
        with mesh.edit_data() as data:
            data.vertices = [corner for quad in quads for corner in quad]
            data.faces = [(4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3) for k in range(len(quads))]


def write_drawing(path, version, fmt, faces, extras):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    for corners, attribs in faces:
        msp.add_3dface(corners, dxfattribs=attribs)
    meshed = codes.grid_quads(random.Random(len(faces)), 2, 2, 30.0, 30.0)
    if "meshes" in extras:
        add_meshes(doc, msp, meshed, "SURFACE")
    if "blocks" in extras:
        block = doc.blocks.new("TILE_SET", base_point=(0.5, 0.25, 0.0))
        for corners, attribs in faces[:8]:
            block.add_3dface(corners, dxfattribs=attribs)
        if "meshes" in extras:
            add_meshes(doc, block, meshed[:2], "IN_BLOCK")
        msp.add_blockref("TILE_SET", (10.0, 20.0, 0.0),
                         dxfattribs={"rotation": 30.0, "layer": "INSERTS", "color": 4})
    doc.saveas(path, fmt=fmt)


def write_plain_r12(path, faces):
    """What a simple exporter writes, which the scan reads exactly."""
    with r12writer(path) as writer:
        for corners, _ in faces:
            writer.add_3dface(corners)


def read_faces(path):
    """ezdxf's reading of model space: (corners, placed, layer, colour) for each 3DFACE in order,
    a placed face's layer and colour its own in the block, a mesh's faces those of their mesh,
    None where the face has none."""
    def own(entity, name):
        return entity.dxf.get(name) if entity.dxf.hasattr(name) else None

    faces = []
    for entity in ezdxf.readfile(path).modelspace():
        if entity.dxftype() == "3DFACE":
            faces.append((codes.corners(entity), False, own(entity, "layer"), own(entity, "color")))
        elif entity.dxftype() in ("POLYLINE", "MESH"):
            faces += [(corners, False, own(entity, "layer"), own(entity, "color"))
                      for corners in codes.mesh_faces(entity)]
        elif entity.dxftype() == "INSERT":
            faces += [(corners, True, own(face, "layer"), own(face, "color"))
                      for corners, face in codes.block_face_entities(entity)]
    return faces


def shares_edge(a, b):
    triangles = a[3] == a[2] and b[3] == b[2]
    distinct = len(set(a[:3])) == 3 and len(set(b[:3])) == 3
    return triangles and distinct and len(set(a[:3]) & set(b[:3])) == 2


def expected_faces(faces, pairing, layers):
    """The faces the run writes, by the rule, from ezdxf's reading of the input."""
    written, i = [], 0
    while i < len(faces):
        corners, placed, layer, colour = faces[i]
        joined = i + 1 < len(faces) and (pairing == "in-twos" or
                                         shares_edge(corners, faces[i + 1][0]))
        if joined:
            corners, placed = codes.merge(corners, faces[i + 1][0]), placed or faces[i + 1][1]
        elif pairing == "in-twos":
            break  # an odd last face is dropped
        written.append((corners, placed, layer if layers else None, colour if layers else None))
        i += 2 if joined else 1
    return written


def compare(name, expected, written, tolerance):
    lines = []
    if len(expected) != len(written):
        lines.append("%s: %d faces expected, %d written" % (name, len(expected), len(written)))
    for n, (want, have) in enumerate(zip(expected, written)):
        allowed = tolerance if want[1] else 0.0
        if any(abs(w - h) > allowed for wc, hc in zip(want[0], have[0]) for w, h in zip(wc, hc)):
            lines.append("%s: face %d: expected %r, written %r" % (name, n, want[0], have[0]))
        if want[2:] != have[2:]:
            lines.append("%s: face %d: layer and colour %r expected, %r written"
                         % (name, n, want[2:], have[2:]))
    return lines[:codes.MISMATCHES_SHOWN]


def report_counts(report, output):
    """The "Total N tris." and "N quads saved" of the pair that wrote `output`."""
    match = re.search(r"^Total (\d+) tris\.\nWriting quads to %s\n(\d+) quads saved to %s\.\.\.$"
                      % (re.escape(output), re.escape(output)), report, re.M)
    return (int(match.group(1)), int(match.group(2))) if match else None


def run_case(program, work, case, drawings):
    """Converts the case's drawings in one batch; the mismatch lines of those that differ."""
    name, _, options, _, _ = case
    pairing = "shared-edge" if "--pairing=shared-edge" in options else "in-twos"
    layers = "--keep-layers" in options
    pairs = [(path, os.path.join(work, "%s.%s.out.dxf" % (drawing, name)))
             for drawing, path, _ in drawings]
    batch = os.path.join(work, "batch-%s.txt" % name)
    codes.write_batch(batch, pairs)
    lines = []
    for reading in sorted(set(r for _, _, r in drawings)):
        chosen = [(s, o) for (s, o), (_, _, r) in zip(pairs, drawings) if r == reading]
        codes.write_batch(batch, chosen)
        result = codes.run(program, ["--read=" + reading] + options, batch)
        if result.returncode != 0:
            return ["%s: exit %d: %s" % (name, result.returncode, result.stdout + result.stderr)]
        for source, output in chosen:
            read = read_faces(source)
            expected = expected_faces(read, pairing, layers)
            written = [face[:1] + (False,) + face[2:] for face in read_faces(output)]
            label = "%s (%s)" % (os.path.basename(output), reading)
            extent = max(abs(c) for face in read for corner in face[0] for c in corner)
            lines += compare(label, expected, written, codes.ULPS * math.ulp(extent))
            faces_read = len(read) if pairing == "shared-edge" else len(read) // 2 * 2
            if report_counts(result.stdout, output) != (faces_read, len(expected)):
                lines.append("%s: counts %r, not %r" % (label, report_counts(result.stdout, output),
                                                        (faces_read, len(expected))))
    return lines


def intended_quads_kept(program, work):
    """The out-of-step drawings of the table: every quad meant is written by shared edges, and
    only STEP_AT of them in twos."""
    lines = []
    for name, builder in (("lone-triangle", lone_triangle), ("real-quad", real_quad)):
        faces = builder(7)
        meant = [codes.merge(a + [a[2]], b + [b[2]]) for (a, _), (b, _) in
                 zip(pair_faces(grid(7))[0::2], pair_faces(grid(7))[1::2])]
        path = os.path.join(work, "meant-%s.dxf" % name)
        write_drawing(path, "R2018", "asc", faces, ())
        for pairing, kept in (("shared-edge", QUADS), ("in-twos", STEP_AT)):
            output = os.path.join(work, "meant-%s-%s.out.dxf" % (name, pairing))
            batch = os.path.join(work, "batch-meant.txt")
            codes.write_batch(batch, [(path, output)])
            codes.run(program, ["--read=codes", "--pairing=" + pairing], batch)
            written = [face[0] for face in read_faces(output)]
            found = sum(1 for quad in meant if quad in written)
            if found != kept:
                lines.append("%s by %s: %d of the %d quads meant written, not %d"
                             % (name, pairing, found, QUADS, kept))
    return lines


def keep_layers_needs_codes(program, work):
    batch = os.path.join(work, "batch-scan-layers.txt")
    codes.write_batch(batch, [])
    result = codes.run(program, ["--keep-layers"], batch)
    told = "tessmend-parallel: --keep-layers needs --read=codes: the scan reads no layer or colour"
    if result.returncode != 2 or not result.stderr.startswith(told + "\n"):
        return ["--keep-layers with the scan: exit %d, %r" % (result.returncode, result.stderr)]
    return []


def main():
    program = sys.argv[1]
    differing, drawings_count = [], 0
    with tempfile.TemporaryDirectory() as work:
        for seed, case in enumerate(CASES):
            name, builder, _, scanned, extras = case
            faces = builder(seed)
            drawings = []
            for version in codes.VERSIONS:
                for fmt in codes.FORMATS:
                    drawing = "%s-%s-%s" % (name, version, "text" if fmt == "asc" else "binary")
                    path = os.path.join(work, drawing + ".dxf")
                    write_drawing(path, version, fmt, faces, extras)
                    drawings.append((drawing, path, "codes"))
            if scanned:
                path = os.path.join(work, name + "-R12-plain.dxf")
                write_plain_r12(path, faces)
                drawings.append((name + "-R12-plain", path, "scan"))
            drawings_count += len(drawings)
            differing += run_case(program, work, case, drawings)
        differing += intended_quads_kept(program, work)
        differing += keep_layers_needs_codes(program, work)
    print("\n".join(differing))
    print("%d drawings by ezdxf %s in %d cases: %s"
          % (drawings_count, ezdxf.__version__, len(CASES),
             "%d mismatches" % len(differing) if differing else "all as the rule gives"))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
