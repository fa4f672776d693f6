"""The drawings of the corpus: meshes written by ezdxf in several DXF versions, dressed as CAD
programs dress them (layers, colours, XDATA, extension dictionaries, blocks and INSERTs, paper
space), and hand edits on their text that DXF readers take in their stride and a text search
does not. Every drawing is made from a fixed seed, so the corpus is the same on every run.

Each drawing is (name, class, bytes, edits): the class names what was done to it, and edits
lists each hand edit as (category, line) with the line it made, counted from 1.
"""

import io
import os
import random
import tempfile

import ezdxf

from scan_model import CORNER_CODES, model_entities, read_groups, text_mode

# Dates and GUIDs of a fixed value, so that every run writes the same bytes.
ezdxf.options.write_fixed_meta_data_for_testing = True

# R12N is R12 with every handle taken out, as simple exporters write it.
VERSIONS = ("R12", "R12N", "R2000", "R2010", "R2018")
SEEDS = 3
LAYERS = (("TERRAIN_2010", 1), ("10", 2), ("WALL_30", 10), ("0", 210), ("L20", 3))
APPID = "CORPUS"
XDATA = [(1000, "10"), (1040, 20.0), (1010, (10.0, 20.0, 30.0))]


def grid_quads(rng, columns, rows, x0=0.0, y0=0.0, step=1.25):
    """Corner quadruples of a height field, each quad's corners in turn around it."""
    def corner(i, j):
        return (round(x0 + (i + rng.uniform(-0.2, 0.2)) * step, rng.choice((2, 3, 17))),
                round(y0 + (j + rng.uniform(-0.2, 0.2)) * step, rng.choice((2, 3, 17))),
                round(rng.uniform(-3.0, 3.0), rng.choice((1, 4, 17))))

    points = [[corner(i, j) for i in range(columns + 1)] for j in range(rows + 1)]
    return [(points[j][i], points[j][i + 1], points[j + 1][i + 1], points[j + 1][i])
            for j in range(rows) for i in range(columns)]


def add_pair(layout, quad, fourth=None):
    """The quad as two triangles sharing its diagonal; `fourth` picks the index of a corner of
    each triangle that its fourth corner repeats (a DXF triangle repeats its third)."""
    a, b, c, d = quad
    faces = []
    for tri in ((a, b, c), (a, c, d)):
        corners = list(tri) + [tri[2] if fourth is None else tri[fourth]]
        faces.append(layout.add_3dface(corners))
    return faces


def dress(doc, faces, k):
    """Layer, colour, XDATA, an extension dictionary and a true colour on the faces, by turns."""
    layer, colour = LAYERS[k % len(LAYERS)]
    for face in faces:
        face.dxf.layer = layer
        face.dxf.color = colour
        if k % 3 == 0:
            face.set_xdata(APPID, XDATA)
        if k % 3 == 1 and doc.dxfversion > "AC1009":
            record = face.new_extension_dict().add_xrecord("CORPUS")
            record.extend([(1, "10"), (10, (1.0, 2.0, 3.0))])
        if k % 4 == 2 and doc.dxfversion >= "AC1018":
            face.dxf.true_color = 0x0A141E


def add_tables(doc):
    for name, colour in LAYERS:
        if name not in doc.layers:
            doc.layers.new(name, dxfattribs={"color": colour})
    doc.appids.new(APPID)


def add_clutter(msp, k):
    """Entities other than faces between pairs; some hold corner codes' texts."""
    if k % 4 == 1:
        msp.add_line((10.0, 20.0, 30.0), (11.0, 21.0, 31.0), dxfattribs={"layer": "10"})
    elif k % 4 == 3:
        msp.add_circle((1.0, 2.0), 3.0, dxfattribs={"color": 20})


def mesh(msp, rng, columns=4, rows=3, **kw):
    for quad in grid_quads(rng, columns, rows, **kw):
        add_pair(msp, quad)


def recipe_plain(doc, rng):
    mesh(doc.modelspace(), rng, 8, 5)


def recipe_dressed(doc, rng):
    add_tables(doc)
    msp = doc.modelspace()
    for k, quad in enumerate(grid_quads(rng, 4, 3)):
        dress(doc, add_pair(msp, quad), k)
        add_clutter(msp, k)
    msp.add_3dface([(1.0, 2.0, 3.0), (4.0, 5.0, 6.0), (7.0, 8.0, 9.0)])


def recipe_stray_text(doc, rng):
    msp = doc.modelspace()
    for k, quad in enumerate(grid_quads(rng, 4, 3)):
        add_pair(msp, quad)
        if k == 2:
            msp.add_text("3DFACE", dxfattribs={"insert": (1.0, 2.0)})


def recipe_layer_3dface(doc, rng):
    """A layer whose name holds the type's text: the layer table holds it before any face."""
    doc.layers.new("WALL_3DFACE", dxfattribs={"color": 30})
    msp = doc.modelspace()
    for k, quad in enumerate(grid_quads(rng, 4, 3)):
        faces = add_pair(msp, quad)
        if k % 3 == 1:
            for face in faces:
                face.dxf.layer = "WALL_3DFACE"


def recipe_xdata_3dface(doc, rng):
    """XDATA after a face's corners that holds the type's text and corner codes' texts."""
    doc.appids.new(APPID)
    msp = doc.modelspace()
    for k, quad in enumerate(grid_quads(rng, 4, 3)):
        faces = add_pair(msp, quad)
        if k == 4:
            faces[1].set_xdata(APPID, [(1000, "3DFACE"), (1000, "10"), (1040, 20.0)])


def recipe_stray_after_odd(doc, rng):
    msp = doc.modelspace()
    mesh(msp, rng, 2, 2)
    msp.add_3dface([(1.0, 2.0, 3.0), (4.0, 5.0, 6.0), (7.0, 8.0, 9.0)])
    msp.add_text("3DFACE 10 20 30", dxfattribs={"insert": (5.0, 6.0)})


def recipe_block(doc, rng, faces_in_block=4, placed=True):
    tile = doc.blocks.new("TILE", base_point=(0.5, 0.25, 0.0))
    quads = grid_quads(rng, 2, 1, -1.0, -0.5, 0.75)
    for quad in quads[:(faces_in_block + 1) // 2]:
        add_pair(tile, quad)
    if faces_in_block % 2:
        tile.delete_entity(list(tile)[-1])
    msp = doc.modelspace()
    model = grid_quads(rng, 4, 3, 5.0, 5.0)
    for k, quad in enumerate(model):
        add_pair(msp, quad)
        if placed and k in (1, 3):
            msp.add_blockref("TILE", (10.0 * k, 3.5, 1.0), dxfattribs={"rotation": 15.0 * k})


def recipe_block_nested(doc, rng):
    """A block that places another, by a nested INSERT, and a MINSERT of the inner block."""
    recipe_block(doc, rng, faces_in_block=2, placed=False)
    nest = doc.blocks.new("NEST", base_point=(1.0, 0.0, 0.0))
    add_pair(nest, grid_quads(rng, 1, 1, 0.5, 1.5, 0.5)[0])
    nest.add_blockref("TILE", (2.0, 1.0, 0.5), dxfattribs={"rotation": 30.0, "xscale": 1.5})
    msp = doc.modelspace()
    msp.add_blockref("NEST", (12.0, 9.0, 0.0), dxfattribs={"rotation": 20.0})
    minsert = msp.add_blockref("TILE", (20.0, 15.0, 0.0), dxfattribs={"rotation": 10.0})
    minsert.dxf.column_count, minsert.dxf.row_count = 2, 2
    minsert.dxf.column_spacing, minsert.dxf.row_spacing = 4.5, 3.25
    mesh(msp, rng, 2, 1, x0=30.0)


def recipe_block_odd(doc, rng):
    recipe_block(doc, rng, faces_in_block=3)


def recipe_block_unused(doc, rng):
    recipe_block(doc, rng, faces_in_block=4, placed=False)


def recipe_paper(doc, rng):
    msp = doc.modelspace()
    mesh(msp, rng, 2, 2)
    for quad in grid_quads(rng, 1, 1, 100.0, 100.0):
        add_pair(doc.layouts.active_layout(), quad)
    mesh(msp, rng, 2, 1, x0=20.0)


def recipe_fourth_repeats(doc, rng):
    msp = doc.modelspace()
    for k, quad in enumerate(grid_quads(rng, 4, 3)):
        add_pair(msp, quad, fourth=(0, 1, None)[k % 3])


def recipe_negative_zero(doc, rng):
    msp = doc.modelspace()
    for k, (a, b, c, d) in enumerate(grid_quads(rng, 4, 3)):
        if k % 2 == 0:
            a = (-0.0, a[1], -0.0)
        add_pair(msp, (a, b, c, d))


RECIPES = {
    "plain": recipe_plain,
    "dressed": recipe_dressed,
    "stray-text": recipe_stray_text,
    "stray-after-odd": recipe_stray_after_odd,
    "layer-3dface": recipe_layer_3dface,
    "xdata-3dface": recipe_xdata_3dface,
    "block": recipe_block,
    "block-odd": recipe_block_odd,
    "block-nested": recipe_block_nested,
    "block-unused": recipe_block_unused,
    "paper-space": recipe_paper,
    "fourth-repeats": recipe_fourth_repeats,
    "negative-zero": recipe_negative_zero,
}


def ezdxf_text(version, recipe, seed, fmt="asc"):
    """The bytes of a drawing ezdxf writes from `recipe`."""
    doc = ezdxf.new("R12" if version == "R12N" else version)
    recipe(doc, random.Random(seed))
    if fmt == "bin":
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "d.dxf")
            doc.saveas(path, fmt="bin")
            with open(path, "rb") as f:
                return f.read()
    stream = io.StringIO()
    doc.write(stream)
    text = stream.getvalue()
    if version == "R12N":
        text = without_handles(text)
    return text.encode("latin-1")


def without_handles(text):
    """An R12 text without its handles: no group 5 outside the header, and $HANDLING 0."""
    lines = text.split("\n")
    out, section = [], None
    i = 0
    while i + 1 < len(lines):
        code, value = lines[i].strip(), lines[i + 1]
        if code == "2" and out and out[-1] == "SECTION":
            section = value
        if code == "5" and section != "HEADER":
            i += 2
            continue
        if code == "9" and value == "$HANDLING":
            out += [lines[i], value, lines[i + 2], "0"]
            i += 4
            continue
        out += [lines[i], value]
        i += 2
    return "\n".join(out + lines[i:])


# Hand edits: each takes the lines of a text drawing, its model faces (Entity, in file order)
# and a random source; changes the lines in place and returns the (category, line) of each edit,
# lines counted in the edited text.

def edit_blank_before_type(lines, faces, rng):
    """A blank before the type of every third face: DXF readers and the scan both take it."""
    edits = []
    for face in faces[::3]:
        lines[face.line - 1] = " " + lines[face.line - 1]
        edits.append(("blank-before-type", face.line))
    return edits


def edit_corner_twice(lines, faces, rng):
    """A corner given twice, the first time with other values; a DXF reader keeps the last."""
    edits = []
    for n, face in enumerate(faces[::-5]):
        group = face.last(int(CORNER_CODES[3 * (n % 3)]))
        at = group.line - 1
        extra = []
        for axis in range(3):
            extra += [lines[at + 2 * axis], "%g" % (rng.randrange(100, 999) / 8.0)]
        lines[at:at] = extra
        edits = [(c, line + len(extra) if line >= group.line else line) for c, line in edits]
        edits.append(("corner-twice", group.line))
    return edits


def edit_code_blank(lines, faces, rng):
    """A blank after a corner's code: DXF readers read the code as an integer, the scan reads
    the value from the rest of the code's line."""
    edits = []
    for face in faces[1::5]:
        group = face.last(int(rng.choice(CORNER_CODES[:9])))
        lines[group.line - 1] += " "
        edits.append(("code-blank", group.line))
    return edits


def edit_handles(lines, faces, rng):
    """Handles holding "10", at the end of their line or inside it, on every second face that
    no extension dictionary points back to."""
    edits = []
    texts = ("A10", "B10C", "1030", "F10E", "2210")
    for n, face in enumerate(faces[1::2]):
        group = face.last(5)
        if group is None or face.last(102) is not None:
            continue
        lines[group.line] = texts[n % len(texts)] + ("%X" % n if n >= len(texts) else "")
        edits.append(("handle", group.line + 1))
    return edits


def edit_comment(lines, faces, rng):
    """A comment holding the type's text, which DXF readers skip, before a LINE between two
    pairs: the scan takes the LINE's corners as a face's."""
    edits = []
    line_entity = ["  0", "LINE", "  8", "0"]
    for k, code in enumerate(CORNER_CODES[:6]):
        line_entity += [" " + code, "%d.5" % (k + 1)]
    extra = ["999", "3DFACE"] + line_entity
    for face in faces[-2::-6]:
        at = face.line - 2
        lines[at:at] = extra
        edits = [(c, line + len(extra)) for c, line in edits]
        edits.append(("stray-3dface", at + 2))
    return edits


def edit_missing_fourth(lines, faces, rng):
    """Every fourth face written with three corners, as some exporters write triangles: the
    scan seeks the fourth corner's codes in the entities after it."""
    edits = []
    for face in faces[-3::-4]:
        group = face.last(13)
        del lines[group.line - 1:group.line + 5]
        edits = [(c, line - 6) for c, line in edits]
        edits.append(("missing-code", face.line))
    return edits


EDITS = {
    "blank-before-type": edit_blank_before_type,
    "corner-twice": edit_corner_twice,
    "code-blank": edit_code_blank,
    "handle": edit_handles,
    "comment-3dface": edit_comment,
    "missing-fourth": edit_missing_fourth,
}


def hand_edited(data, edit, rng):
    text = data.decode("latin-1")
    entities, _ = read_groups(text)
    faces = [e for e in model_entities(entities) if e.kind == "3DFACE"]
    lines = text.split("\n")
    edits = edit(lines, faces, rng)
    return "\n".join(lines).encode("latin-1"), edits


def drawings():
    """Every drawing of the corpus, in a fixed order."""
    out = []
    for version in VERSIONS:
        for seed in range(SEEDS):
            for name, recipe in RECIPES.items():
                data = ezdxf_text(version, recipe, hash_seed(version, name, seed))
                if seed == 1 and name == "dressed":
                    data = data.replace(b"\n", b"\r\n")
                out.append(("%s-%s-%d" % (name, version, seed), name, data, []))
            for name, edit in EDITS.items():
                base = recipe_dressed if (seed and name != "handle") else recipe_plain
                rng = random.Random(hash_seed(version, name, seed))
                data, edits = hand_edited(ezdxf_text(version, base, rng.randrange(1 << 30)),
                                          edit, rng)
                out.append(("%s-%s-%d" % (name, version, seed), name, data, edits))
            base = recipe_dressed if seed else recipe_plain
            data = ezdxf_text(version, base, hash_seed(version, "cr", seed))
            out.append(("cr-only-%s-%d" % (version, seed), "cr-only",
                        text_mode(data).replace("\n", "\r").encode("latin-1"), [("cr-only", 1)]))
            if version != "R12N":
                data = ezdxf_text(version, base, hash_seed(version, "bin", seed), fmt="bin")
                out.append(("binary-%s-%d" % (version, seed), "binary", data, [("binary", 1)]))
    return out


def hash_seed(*parts):
    """A seed from names, the same on every run (Python's own hash of texts is not)."""
    seed = 0
    for part in parts:
        for ch in str(part):
            seed = (seed * 131 + ord(ch)) % (1 << 31)
    return seed
