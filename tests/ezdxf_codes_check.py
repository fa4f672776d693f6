#!/usr/bin/env python3
"""Writes drawings with the ezdxf library, in every version from R12 to R2018, text and binary,
converts them with `tessmend-parallel --read=codes` and compares every quad with the quads of
ezdxf's own reading of model space, paired and merged here by the program's rule: its 3DFACEs,
the faces of its polyface meshes and MESH entities, and those INSERTs place.

A quad of faces that model space holds itself must come out exactly; a quad of faces that an
INSERT places must come out within a few units in the last place of the drawing's extent.

Each text drawing is compared again with blank lines, CR LF and NUL padding after its EOF, and
each drawing cut in half must be refused as ezdxf refuses it. Drawings edited tag by tag, text
and binary, are compared the same way, with ezdxf's reading (its recover module's where
`ezdxf.readfile` refuses) as the truth: the BLOCKS section moved after ENTITIES, an INSERT
renamed to a block that is never defined, and, from R2000 on, the entities owned by
*Paper_Space stripped of their 67 and those owned by *Model_Space given a 67 of 1; R12, which
has no owners, decides by 67 alone. With tessmend-check, each edited drawing's findings must
tell what the run does, each cut drawing's that it is cut short, and each padded drawing's
what the drawing's own findings say.

The scan reading is held to the same comparison on an R12 drawing without handles, where it
must be exact, which proves the harness itself.

    ezdxf_codes_check.py TESSMEND_PARALLEL [TESSMEND_CHECK]
"""

import io
import math
import os
import random
import re
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import recover
from ezdxf.lldxf.const import DXFError
from ezdxf.lldxf.tagger import binary_tags_loader
from ezdxf.lldxf.tagwriter import BinaryTagWriter

VERSIONS = ("R12", "R2000", "R2004", "R2010", "R2013", "R2018")
FORMATS = ("asc", "bin")
MISMATCHES_SHOWN = 3
ULPS = 4  # the tolerance of a placed face, in units in the last place of the drawing's extent

# Layers and colours whose texts hold the corner codes, the way a scan of the text trips on them.
LAYERS = (("TERRAIN_2010", 10), ("10", 20), ("WALL_3DFACE", 30), ("0", 256))
APPID = "TESSMEND_TEST"
XDATA = [(1000, "10"), (1040, 20.0), (1010, (10.0, 20.0, 30.0))]


def grid_quads(rng, columns, rows, x0=0.0, y0=0.0, step=1.25):
    """Corner quadruples of a height field, each quad's corners in turn around it."""
    def corner(i, j):
        return (x0 + (i + rng.uniform(-0.2, 0.2)) * step, y0 + (j + rng.uniform(-0.2, 0.2)) * step,
                rng.uniform(-3.0, 3.0))

    points = [[corner(i, j) for i in range(columns + 1)] for j in range(rows + 1)]
    return [(points[j][i], points[j][i + 1], points[j + 1][i + 1], points[j + 1][i])
            for j in range(rows) for i in range(columns)]


def add_pair(layout, quad):
    """The quad as two triangles sharing its diagonal, as mesh exporters write it."""
    a, b, c, d = quad
    return [layout.add_3dface([a, b, c]), layout.add_3dface([a, c, d])]


def dress(doc, faces, k):
    """Layer, colour, XDATA and an extension dictionary on the faces of quad k, by turns."""
    layer, colour = LAYERS[k % len(LAYERS)]
    for face in faces:
        face.dxf.layer = layer
        face.dxf.color = colour
        if k % 3 == 0:
            face.set_xdata(APPID, XDATA)
        if k % 3 == 1 and doc.dxfversion > "AC1009":  # R12 has no extension dictionaries
            record = face.new_extension_dict().add_xrecord("TESSMEND")
            record.extend([(1, "10"), (10, (1.0, 2.0, 3.0))])
        if k % 4 == 2 and doc.dxfversion >= "AC1018":
            face.dxf.true_color = 0x0A141E


def add_clutter(msp, k):
    """Entities that are not faces between the pairs; some hold the corner codes themselves."""
    if k % 5 == 1:
        msp.add_text("3DFACE 10 20 30", dxfattribs={"layer": "10", "insert": (10.0, 20.0)})
    elif k % 5 == 3:
        msp.add_line((10.0, 20.0, 30.0), (11.0, 21.0, 31.0))
    elif k % 5 == 4:
        msp.add_polyline3d([(1.0, 2.0, 3.0), (10.0, 20.0, 30.0)])


def add_tables(doc):
    """The layers that dress uses and the application id of its XDATA."""
    for name, colour in LAYERS:
        if name not in doc.layers:
            doc.layers.new(name, dxfattribs={"color": colour})
    doc.appids.new(APPID)


def paper_space(doc, rng):
    """Faces of paper space and of a block no INSERT names: none of them may be converted."""
    for quad in grid_quads(rng, 2, 1, 100.0, 100.0):
        add_pair(doc.layouts.active_layout(), quad)
    if doc.dxfversion > "AC1009":
        for quad in grid_quads(rng, 1, 1, 200.0, 200.0):
            add_pair(doc.layouts.new("Sheet2"), quad)
    unused = doc.blocks.new("UNUSED_3DFACE")
    for quad in grid_quads(rng, 2, 1, 300.0):
        add_pair(unused, quad)


def faces_recipe(doc, rng):
    """Model-space faces only, dressed and interleaved with other entities, an odd face last."""
    add_tables(doc)
    msp = doc.modelspace()
    for k, quad in enumerate(grid_quads(rng, 6, 4, -4.0, -3.0)):
        dress(doc, add_pair(msp, quad), k)
        add_clutter(msp, k)
    paper_space(doc, rng)
    msp.add_3dface([(1.0, 2.0, 3.0), (4.0, 5.0, 6.0), (7.0, 8.0, 9.0)])


def blocks_recipe(doc, rng):
    """Blocks of face pairs placed by rotated, scaled, mirrored, extruded and nested INSERTs and
    a MINSERT, between faces of model space."""
    add_tables(doc)
    tile = doc.blocks.new("TILE", base_point=(0.5, 0.25, 0.125))
    for k, quad in enumerate(grid_quads(rng, 2, 1, -1.0, -0.5, 0.75)):
        dress(doc, add_pair(tile, quad), k)
    nest = doc.blocks.new("NEST", base_point=(1.0, 0.0, 0.0))
    nest_quads = grid_quads(rng, 2, 1, 0.5, 1.5, 0.5)
    add_pair(nest, nest_quads[0])
    nest.add_blockref("TILE", (2.0, 1.0, 0.5), dxfattribs={"rotation": 30.0, "xscale": 1.5,
                                                          "yscale": 1.5, "zscale": 1.5})
    add_pair(nest, nest_quads[1])

    msp = doc.modelspace()
    inserts = [
        ("TILE", (10.5, -3.25, 1.0), {}),
        ("TILE", (-7.0, 4.0, 0.0), {"rotation": 37.5}),
        ("TILE", (3.0, 8.0, -2.0), {"rotation": 15.0, "xscale": 2.0, "yscale": 0.5, "zscale": 3.0}),
        ("TILE", (5.0, -6.0, 2.0),
         {"rotation": 60.0, "xscale": 1.25, "extrusion": (0.3, -0.2, 0.9)}),
        ("TILE", (-3.0, -8.0, 0.5), {"xscale": -1.0}),
        ("NEST", (12.0, 9.0, 0.0), {"rotation": 20.0, "xscale": 2.0, "yscale": 2.0, "zscale": 2.0}),
        ("NEST", (-12.0, 6.0, 1.0), {"rotation": 45.0, "xscale": 1.5, "yscale": 0.75}),
        ("NEST", (0.0, -12.0, 3.0), {"rotation": 10.0, "extrusion": (-0.5, 0.4, 0.6)}),
    ]
    quads = grid_quads(rng, 5, 2, -20.0, -20.0)
    for k, (name, point, attribs) in enumerate(inserts):
        dress(doc, add_pair(msp, quads[k]), k)
        insert = msp.add_blockref(name, point, dxfattribs=dict(attribs, layer="TERRAIN_2010"))
        if k == 1:
            insert.add_attrib("TAG10", "10", (10.0, 20.0))
    minsert = msp.add_blockref("TILE", (20.0, 15.0, 0.0), dxfattribs={"rotation": 10.0})
    minsert.dxf.column_count, minsert.dxf.row_count = 3, 2
    minsert.dxf.column_spacing, minsert.dxf.row_spacing = 4.5, 3.25
    for k in range(len(inserts), len(quads)):
        dress(doc, add_pair(msp, quads[k]), k)
    paper_space(doc, rng)
    doc.layouts.active_layout().add_blockref("TILE", (50.0, 50.0))


def plain_recipe(doc, rng):
    """What a simple exporter writes: face pairs on layer 0, nothing else, an odd face last."""
    msp = doc.modelspace()
    for quad in grid_quads(rng, 5, 4):
        add_pair(msp, quad)
    msp.add_3dface([(1.0, 2.0, 3.0), (4.0, 5.0, 6.0), (7.0, 8.0, 9.0)])


def mesh_faces_of(quads):
    """Each quad as the two triangles an exporter splits it into, (0, 1, 2) and (0, 2, 3)."""
    return [f for q in quads for f in ([q[0], q[1], q[2]], [q[0], q[2], q[3]])]


def meshes_recipe(doc, rng):
    """Polyface meshes and, from R2000 on, MESH entities, of triangles and of four-corner faces,
    in model space between face pairs and in a block that INSERTs place."""
    add_tables(doc)
    msp = doc.modelspace()
    quads = grid_quads(rng, 6, 3, -9.0, -4.0)
    add_pair(msp, quads[0])
    polyface = msp.add_polyface(dxfattribs={"layer": "TERRAIN_2010"})
    polyface.append_faces(mesh_faces_of(quads[1:4]) + [quads[4]])
    add_pair(msp, quads[5])
    block = doc.blocks.new("MESHES", base_point=(0.25, 0.5, 0.0))
    placed = block.add_polyface()
    placed.append_faces(mesh_faces_of(quads[6:8]))
    if doc.dxfversion >= "AC1015":
        mesh = msp.add_mesh()
        with mesh.edit_data() as data:
            data.vertices = [c for q in quads[8:11] for c in q]
            data.faces = [(4 * k, 4 * k + 1, 4 * k + 2) for k in range(3)] + \
                         [(4 * k, 4 * k + 2, 4 * k + 3) for k in range(3)] + [(0, 1, 2, 3)]
        inner = block.add_mesh()
        with inner.edit_data() as data:
            data.vertices = [c for q in quads[11:13] for c in q]
            data.faces = [(0, 1, 2), (0, 2, 3), (4, 5, 6), (4, 6, 7)]
    add_pair(msp, quads[13])
    msp.add_blockref("MESHES", (10.0, -5.0, 1.0), dxfattribs={"rotation": 25.0, "xscale": 1.5})
    add_pair(msp, quads[14])


RECIPES = (("faces", faces_recipe), ("blocks", blocks_recipe), ("meshes", meshes_recipe))


def write_drawing(path, version, fmt, recipe, seed):
    doc = ezdxf.new(version)
    recipe(doc, random.Random(seed))
    doc.saveas(path, fmt=fmt)


def write_plain_r12(path, seed):
    """The plain recipe as an R12 text drawing without handles: by $HANDLING 0 where ezdxf
    honours it, else by ezdxf's own writer of R12 entities, which writes no handles."""
    doc = ezdxf.new("R12")
    doc.header["$HANDLING"] = 0
    plain_recipe(doc, random.Random(seed))
    doc.saveas(path)
    with open(path, "rb") as f:
        if b"3DFACE\n  5\n" not in f.read():
            return
    from ezdxf.addons import r12writer
    with r12writer(path) as writer:
        for entity in doc.modelspace():
            writer.add_3dface(corners(entity)[:3])


def block_faces(insert, outer=None):
    """The corners of each 3DFACE an INSERT places, in WCS: MINSERT cells row by row, nested
    INSERTs in turn. Each block reference's own ezdxf matrix places its block, and a nested one's
    is chained to the matrix of the INSERT around it: ezdxf's virtual entities re-express a nested
    INSERT as an INSERT, which cannot hold the shear of a rotated block under a non-uniform
    scale, and then place its faces wrong."""
    if insert.block() is None:  # a block never defined places nothing
        return
    for single in (insert.multi_insert() if insert.mcount > 1 else (insert,)):
        matrix = single.matrix44() if outer is None else single.matrix44() * outer
        for entity in single.block():
            if entity.dxftype() == "3DFACE":
                yield [tuple(v) for v in matrix.transform_vertices(corners(entity))]
            elif entity.dxftype() in ("POLYLINE", "MESH"):
                for face in mesh_faces(entity):
                    yield [tuple(v) for v in matrix.transform_vertices(face)]
            elif entity.dxftype() == "INSERT":
                yield from block_faces(entity, matrix)


def ezdxf_reading(path):
    """ezdxf's document of a drawing: its plain reading, or its recover module's where that
    refuses the drawing."""
    try:
        return ezdxf.readfile(path)
    except DXFError:
        return recover.readfile(path)[0]


def model_faces(path):
    """ezdxf's reading of model space: (corners, placed by an INSERT) for each 3DFACE in order."""
    faces = []
    for entity in ezdxf_reading(path).modelspace():
        if entity.dxftype() == "3DFACE":
            faces.append((corners(entity), False))
        elif entity.dxftype() in ("POLYLINE", "MESH"):
            faces += [(face, False) for face in mesh_faces(entity)]
        elif entity.dxftype() == "INSERT":
            faces += [(face, True) for face in block_faces(entity)]
    return faces


def mesh_faces(entity):
    """The triangles and four-corner faces of a polyface mesh (its faces()) or a MESH (its
    vertices and face list), as ezdxf reads them; a triangle's fourth corner repeats its third.
    Other polylines, and faces of other corners, give none."""
    if entity.dxftype() == "POLYLINE":
        if not entity.is_poly_face_mesh:
            return []
        lists = [[v.dxf.location for v in face[:-1]] for face in entity.faces()]
    else:
        vertices = list(entity.vertices)
        lists = [[vertices[i] for i in face] for face in entity.faces]
    out = []
    for points in lists:
        if len(points) in (3, 4):
            points = [tuple(float(c) for c in p) for p in points]
            out.append(points + [points[2]] if len(points) == 3 else points)
    return out


def corners(face):
    return [tuple(float(c) for c in face.dxf.get(name, (0.0, 0.0, 0.0)))
            for name in ("vtx0", "vtx1", "vtx2", "vtx3")]


def merge(a, b):
    """Two triangles joined into a quad: the last corner of a that b lacks, the first corner of b
    that a has, the first corner of b that a lacks, then b's remaining corner; only the first
    three corners of each count, and corners that cannot be placed stay at the origin."""
    a, b = a[:3], b[:3]
    quad = [(0.0, 0.0, 0.0)] * 4
    for corner in a:
        if corner not in b:
            quad[0] = corner
    placed = set()
    for shared in (True, False):
        for i, corner in enumerate(b):
            if (corner in a) == shared:
                quad[1 if shared else 2] = corner
                placed.add(i)
                break
    missing = {0, 1, 2} - placed
    if missing == {1} or missing == {2}:
        quad[3] = b[missing.pop()]
    return quad


def expected_quads(faces):
    """(quad, placed) per consecutive pair of faces; an odd last face is dropped."""
    return [(merge(faces[i][0], faces[i + 1][0]), faces[i][1] or faces[i + 1][1])
            for i in range(0, len(faces) - 1, 2)]


def written_quads(path):
    """The quads of a tessmend output, read from its own lines."""
    with open(path, "rb") as f:
        lines = f.read().decode("ascii").split("\r\n")
    codes = [str(10 * axis + k) for k in range(4) for axis in (1, 2, 3)]
    quads = []
    for i in range(0, len(lines) - 1, 2):
        if lines[i] == "0" and lines[i + 1] == "3DFACE":
            pairs = [(lines[j], lines[j + 1]) for j in range(i + 2, i + 2 + 2 * len(codes), 2)]
            if [code for code, _ in pairs] != codes:
                raise ValueError("%s: a 3DFACE at line %d lacks its corner codes" % (path, i + 1))
            values = [float(value) for _, value in pairs]
            quads.append([tuple(values[3 * k:3 * k + 3]) for k in range(4)])
    return quads


def compare(name, expected, written):
    """Mismatch lines for one drawing, the first few of them, and the worst error of a placed
    corner in units in the last place of the drawing's extent."""
    lines = []
    if len(expected) != len(written):
        lines.append("%s: %d quads expected, %d written" % (name, len(expected), len(written)))
    extent = max((abs(c) for quad, _ in expected for corner in quad for c in corner), default=0.0)
    ulp = math.ulp(extent)
    worst = 0.0
    for n, ((quad, placed), got) in enumerate(zip(expected, written)):
        allowed = ULPS * ulp if placed else 0.0
        off = [(k, axis, want[a], have[a]) for k, (want, have) in enumerate(zip(quad, got))
               for a, axis in enumerate("xyz") if abs(want[a] - have[a]) > allowed]
        if placed:
            worst = max([worst] + [abs(e - g) / ulp for want, have in zip(quad, got)
                                   for e, g in zip(want, have)])
        if off:
            k, axis, want, have = off[0]
            where = "placed by an INSERT" if placed else "of model space"
            more = ", and %d more coordinates" % (len(off) - 1) if len(off) > 1 else ""
            lines.append("%s: quad %d (%s), corner %d %s: expected %r, written %r (%.3g ulp of %r)"
                         "%s" % (name, n, where, k, axis, want, have, abs(want - have) / ulp,
                                 extent, more))
    if len(lines) > MISMATCHES_SHOWN:
        hidden = len(lines) - MISMATCHES_SHOWN
        lines[MISMATCHES_SHOWN:] = ["%s: %d more mismatches" % (name, hidden)]
    return lines, worst


def write_batch(path, pairs):
    with open(path, "w", newline="\n") as f:
        for source, output in pairs:
            f.write(source + "\n" + output + "\n")


def run(program, options, batch):
    return subprocess.run([program] + options + [batch], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, universal_newlines=True)


def pair_lines(report, source, output):
    """The report lines of one pair: from its "Rebuilding quads" line to the next pair's."""
    lines, inside = [], False
    for line in report.splitlines():
        if line.startswith("Rebuilding quads for ") or line.startswith("Batch Processing"):
            inside = line == "Rebuilding quads for %s..." % source
        if inside or output in line:
            lines.append("  " + line)
    return "\n".join(lines)


def convert_and_compare(program, options, work, drawings, tag):
    """Converts (name, path) drawings in one batch and compares each output with ezdxf's reading.
    Returns the mismatch lines of each drawing that differs, the number of quads compared and the
    worst error of a placed corner in units in the last place of its drawing's extent."""
    pairs = [(path, os.path.join(work, "%s-%s.out.dxf" % (name, tag))) for name, path in drawings]
    batch = os.path.join(work, "batch-%s.txt" % tag)
    write_batch(batch, pairs)
    result = run(program, options, batch)
    if result.returncode != 0:
        command = " ".join([program] + options + [batch])
        output = result.stdout + result.stderr
        return {"run": ["%s exited with %d:\n%s" % (command, result.returncode, output)]}, 0, 0.0
    saved = dict((out, int(n)) for n, out in
                 re.findall(r"^(\d+) quads saved to (.*)\.\.\.$", result.stdout, re.M))
    differing, compared, worst = {}, 0, 0.0
    for (name, source), (_, output) in zip(drawings, pairs):
        if output not in saved:
            report = pair_lines(result.stdout, source, output)
            differing[name] = ["%s: not converted:\n%s" % (name, report)]
            continue
        try:
            written = written_quads(output)
        except ValueError as error:
            differing[name] = [str(error)]
            continue
        expected = expected_quads(model_faces(source))
        lines, drawing_worst = compare(name, expected, written)
        if saved[output] != len(written):
            lines.insert(0, "%s: %d quads reported, %d written"
                         % (name, saved[output], len(written)))
        if lines:
            differing[name] = lines
        compared += len(expected)
        worst = max(worst, drawing_worst)
    return differing, compared, worst


def write_drawings(work):
    """Every recipe in every version, text and binary: (name, path) in that order."""
    drawings = []
    for seed, (version, fmt, (recipe_name, recipe)) in enumerate(
            (v, f, r) for v in VERSIONS for f in FORMATS for r in RECIPES):
        name = "%s-%s-%s" % (version, recipe_name, "text" if fmt == "asc" else "binary")
        path = os.path.join(work, name + ".dxf")
        write_drawing(path, version, fmt, recipe, seed)
        drawings.append((name, path))
    return drawings


def damaged_drawings(work, drawings):
    """Each text drawing with what may follow its EOF (ezdxf reads it as the drawing) and each
    drawing cut in half (ezdxf refuses it): the padded and the cut ones, as (name, path)."""
    padded, cut = [], []
    for name, path in drawings:
        with open(path, "rb") as f:
            data = f.read()
        if name.endswith("-text"):
            padded.append((name + "-padded", os.path.join(work, name + "-padded.dxf")))
            with open(padded[-1][1], "wb") as f:
                f.write(data + b"\r\n  \n" + b"\0" * 16)
        cut.append((name + "-cut", os.path.join(work, name + "-cut.dxf")))
        with open(cut[-1][1], "wb") as f:
            f.write(data[:len(data) // 2])
    return padded, cut


def read_tags(data):
    """A drawing's groups as (code, value): text values as their lines hold them, binary ones as
    ezdxf decodes them."""
    if data.startswith(b"AutoCAD Binary DXF\r\n\x1a\x00"):
        return [(tag.code, tag.value) for tag in binary_tags_loader(data)]
    lines = data.decode("utf8", "surrogateescape").split("\n")
    return [(int(lines[i]), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]


def write_tags(tags, binary, dxfversion):
    """The bytes of read_tags' groups as ezdxf writes them: read and written back unedited, an
    ezdxf drawing keeps its bytes."""
    if not binary:
        return "".join("%3d\n%s\n" % (code, value) for code, value in tags).encode(
            "utf8", "surrogateescape")
    out = io.BytesIO()
    writer = BinaryTagWriter(out, dxfversion=dxfversion)
    writer.write_signature()
    for code, value in tags:
        writer.write_tag2(code, value)
    return out.getvalue()


def is_tag(tag, code, value):
    return tag[0] == code and str(tag[1]).strip() == value


def sections(tags):
    """The groups split before each (0, SECTION) and after each (0, ENDSEC)."""
    parts, part = [], []
    for tag in tags:
        if is_tag(tag, 0, "SECTION"):
            parts.append(part)
            part = []
        part.append(tag)
        if is_tag(tag, 0, "ENDSEC"):
            parts.append(part)
            part = []
    return [p for p in parts + [part] if p]


def section_named(parts, name):
    return next(i for i, p in enumerate(parts) if is_tag(p[0], 0, "SECTION") and len(p) > 1
                and is_tag(p[1], 2, name))


def entities_of(section):
    """A section's groups as [its head, entity, entity, ...], each entity from its group 0."""
    out = [[]]
    for tag in section:
        if tag[0] == 0 and len(out[-1]) > 0 and not is_tag(tag, 0, "SECTION"):
            out.append([])
        out[-1].append(tag)
    return out


def layout_handles(parts):
    """The handles of the block records of *Model_Space and *Paper_Space."""
    handles = {}
    for entity in entities_of(parts[section_named(parts, "TABLES")]):
        if is_tag(entity[0], 0, "BLOCK_RECORD"):
            values = dict((code, str(value).strip()) for code, value in entity)
            handles[values.get(2, "").upper()] = values.get(5)
    return handles.get("*MODEL_SPACE"), handles.get("*PAPER_SPACE")


def owner_of(entity):
    """The owner (330) before the entity's first subclass marker, or None."""
    for code, value in entity:
        if code == 100:
            return None
        if code == 330:
            return str(value).strip()
    return None


def blocks_after(tags):
    """The BLOCKS section moved after ENTITIES: every INSERT comes before its block."""
    parts = sections(tags)
    blocks = parts.pop(section_named(parts, "BLOCKS"))
    parts.insert(section_named(parts, "ENTITIES") + 1, blocks)
    return [tag for part in parts for tag in part], None


def undefined_block(tags):
    """The first INSERT of ENTITIES renamed to a block the drawing never defines."""
    parts = sections(tags)
    index = section_named(parts, "ENTITIES")
    entities = entities_of(parts[index])
    for entity in entities:
        if is_tag(entity[0], 0, "INSERT"):
            entity[:] = [(2, "NO_SUCH_BLOCK") if code == 2 else (code, value)
                         for code, value in entity]
            break
    parts[index] = [tag for entity in entities for tag in entity]
    return [tag for part in parts for tag in part], 1


def owned_space(tags, paper):
    """With `paper`, the faces and INSERTs of ENTITIES owned by *Paper_Space without their 67;
    otherwise those owned by *Model_Space with a 67 of 1 after their AcDbEntity marker. Returns
    the groups and how many entities were edited."""
    parts = sections(tags)
    model, paper_handle = layout_handles(parts)
    index = section_named(parts, "ENTITIES")
    entities = entities_of(parts[index])
    edited = 0
    for entity in entities:
        if not (is_tag(entity[0], 0, "3DFACE") or is_tag(entity[0], 0, "INSERT")):
            continue
        if paper and owner_of(entity) == paper_handle:
            entity[:] = [tag for tag in entity if tag[0] != 67]
            edited += 1
        elif not paper and owner_of(entity) == model:
            marker = next(i for i, tag in enumerate(entity) if is_tag(tag, 100, "AcDbEntity"))
            entity.insert(marker + 1, (67, 1))
            edited += 1
    parts[index] = [tag for entity in entities for tag in entity]
    return [tag for part in parts for tag in part], edited


# Each edit with what tessmend-check must say of it as many times as it edited: the notes of
# the run's reading.
EDITS = (
    ("blocks-after", blocks_after, "the block is read ahead and placed"),
    ("undefined", undefined_block, "which the drawing does not define: it places nothing"),
    ("paper-owner", lambda tags: owned_space(tags, True), "it is in paper space and left out"),
    ("model-owner", lambda tags: owned_space(tags, False), "it is in model space and converted"),
)


def edited_drawings(work, drawings):
    """The edits of EDITS on each drawing they apply to: (name, path, what the check must say,
    how often; None for as often as the drawing has INSERTs)."""
    edited = []
    for name, path in drawings:
        with open(path, "rb") as f:
            data = f.read()
        binary = name.endswith("-binary")
        dxfversion = ezdxf_reading(path).dxfversion
        for edit_name, edit, told in EDITS:
            owners = edit_name.endswith("-owner")
            if (owners and dxfversion <= "AC1009") or (not owners and "-blocks-" not in name):
                continue  # R12 has no owners, and the faces recipe no INSERT in model space
            tags, count = edit(read_tags(data))
            edited.append((name + "-" + edit_name, os.path.join(work, name + "-" + edit_name +
                                                                ".dxf"), told, count))
            with open(edited[-1][1], "wb") as f:
                f.write(write_tags(tags, binary, dxfversion))
    return edited


def check_findings(check, work, drawings, tag):
    """tessmend-check --read=codes --all on (name, path) drawings in one batch: the finding lines
    of each drawing's path."""
    pairs = [(path, os.path.join(work, "%s.%s.dxf" % (name, tag))) for name, path in drawings]
    batch = os.path.join(work, "batch-%s.txt" % tag)
    write_batch(batch, pairs)
    lines = run(check, ["--read=codes", "--all"], batch).stdout.splitlines()
    return dict((path, [line for line in lines if line.startswith(path + ":")])
                for _, path in drawings)


def check_tells(check, work, edited):
    """The lines of each edited drawing whose tessmend-check findings do not tell its edit as
    often as it was made, or say that no output is written."""
    findings = check_findings(check, work, [(name, path) for name, path, _, _ in edited], "check")
    lines = []
    for name, path, told, count in edited:
        found = findings[path]
        if count is None:  # blocks after: one for each INSERT of model space
            count = sum(1 for entity in ezdxf_reading(path).modelspace()
                        if entity.dxftype() == "INSERT")
        saying = [line for line in found if line.endswith(told)]
        refusing = [line for line in found if "no output is written" in line]
        if len(saying) != count or refusing:
            lines.append("%s: tessmend-check tells \"%s\" %d times, %d meant%s" % (
                name, told, len(saying), count,
                "".join("\n  " + line for line in found[:MISMATCHES_SHOWN])))
    return lines


def check_padding(check, work, drawings, padded):
    """The lines of each padded drawing whose tessmend-check findings are not those of the
    drawing itself: what follows the EOF is not read."""
    own = check_findings(check, work, drawings, "check-own")
    findings = check_findings(check, work, padded, "check-padded")
    lines = []
    for (name, path), (_, padded_path) in zip(drawings, padded):
        mine = [line[len(padded_path):] for line in findings[padded_path]]
        theirs = [line[len(path):] for line in own[path]]
        if mine != theirs:
            lines.append("%s: tessmend-check finds otherwise than in the drawing itself:%s" % (
                name, "".join("\n  " + line for line in findings[padded_path][:MISMATCHES_SHOWN])))
    return lines


def check_tells_cut(check, work, drawings):
    """The lines of each cut drawing whose tessmend-check findings do not say, once, that it ends
    before its EOF and no output is written."""
    findings = check_findings(check, work, drawings, "check-cut")
    lines = []
    for name, path in drawings:
        cut_short = [line for line in findings[path]
                     if "the drawing ends at " in line and line.endswith("no output is written")]
        if len(cut_short) != 1:
            lines.append("%s: tessmend-check does not say it is cut short:%s" % (
                name, "".join("\n  " + line for line in findings[path][-MISMATCHES_SHOWN:])))
    return lines


def refusals(program, work, drawings):
    """The mismatch lines of the cut drawings that ezdxf reads or the run does not refuse as
    ending before their EOF."""
    pairs = [(path, os.path.join(work, "%s.out.dxf" % name)) for name, path in drawings]
    batch = os.path.join(work, "batch-cut.txt")
    write_batch(batch, pairs)
    report = run(program, ["--read=codes"], batch).stdout
    lines = []
    for (name, source), (_, output) in zip(drawings, pairs):
        try:
            ezdxf.readfile(source)
            lines.append("%s: ezdxf reads a drawing cut in half" % name)
        except Exception:  # ezdxf refuses it in one way or another
            pass
        told = pair_lines(report, source, output)
        if "(the drawing ends at " not in told or os.path.exists(output):
            lines.append("%s: not refused as cut short:\n%s" % (name, told))
    return lines


def main():
    program = sys.argv[1]
    check = sys.argv[2] if len(sys.argv) > 2 else None
    with tempfile.TemporaryDirectory() as work:
        # The harness first proves itself on the one kind of drawing the scan reads exactly.
        plain = os.path.join(work, "R12-plain-nohandles.dxf")
        write_plain_r12(plain, 12)
        differing, _, _ = convert_and_compare(program, [], work,
                                                    [("R12-plain-nohandles", plain)], "scan")
        if differing:
            print("\n".join(line for lines in differing.values() for line in lines))
            print("The scan reading of an R12 drawing without handles by ezdxf %s is not exact: "
                  "the check itself is wrong" % ezdxf.__version__)
            return 1

        drawings = write_drawings(work)
        padded, cut = damaged_drawings(work, drawings)
        edited = edited_drawings(work, drawings)
        drawings += padded + [(name, path) for name, path, _, _ in edited]
        differing, compared, worst = convert_and_compare(program, ["--read=codes"], work, drawings,
                                                         "codes")
        not_refused = refusals(program, work, cut)
        if not_refused:
            differing["cut"] = not_refused
        untold = check_tells(check, work, edited) if check else []
        if untold:
            differing["check"] = untold
        untold_cut = check_tells_cut(check, work, cut) if check else []
        if untold_cut:
            differing["check-cut"] = untold_cut
        texts = [(name, path) for name, path in drawings if name + "-padded" in dict(padded)]
        padding_read = check_padding(check, work, texts, padded) if check else []
        if padding_read:
            differing["check-padded"] = padding_read
    for lines in differing.values():
        print("\n".join(lines))
    classes = ", ".join("%d %s" % (sum(1 for name, _, _, _ in edited if name.endswith(edit)), edit)
                        for edit, _, _ in EDITS)
    print("%d drawings by ezdxf %s (%d of them padded; edited: %s), %d quads read by group "
          "codes: %s; placed corners at most %g ulp of the extent off (%d allowed); %d cut in "
          "half, %d of them not refused; %s"
          % (len(drawings), ezdxf.__version__, len(padded), classes, compared,
             "%d of them differ" % len(differing) if differing else "all equal", worst, ULPS,
             len(cut), len(not_refused),
             "the check tells each edit in %d of %d and the cut in %d of %d, and finds in %d of "
             "%d padded what it finds unpadded"
             % (len(edited) - len(untold), len(edited), len(cut) - len(untold_cut), len(cut),
                len(padded) - len(padding_read), len(padded))
             if check else "the check not run"))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
