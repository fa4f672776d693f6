"""Plain models of what tessmend does to a drawing, for the corpus measure: its text-mode input,
its search for tags with a trace of where each search stopped, its reading of coordinate texts,
its merge of two triangles and its writing of coordinates; and a plain reading of a DXF text as
group code and value lines, which tells what any line of a drawing is.

Every model is held to the real program: the measure compares the quads the scan model reads
with the quads tessmend writes, as text, and trusts no drawing where they differ.
"""

import decimal
import math
import re

CORNER_CODES = ("10", "20", "30", "11", "21", "31", "12", "22", "32", "13", "23", "33")
_NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][+-]?\d+)?")
_BLANKS = "\t\n\v\f\r "


def text_mode(data):
    """The characters tessmend reads from the bytes `data`: a Ctrl-Z ends them, CR LF is LF."""
    cut = data.find(b"\x1a")
    if cut >= 0:
        data = data[:cut]
    return data.replace(b"\r\n", b"\n").decode("latin-1")


def parse_coordinate(text):
    """A value text as tessmend reads it: the leading number, 0 for none."""
    match = _NUMBER.match(text.lstrip(_BLANKS))
    if not match:
        return 0.0
    return float(re.sub("[dD]", "e", match.group(0)))


def format_coordinate(value):
    """A coordinate as tessmend writes it: 17 significant digits at most, half away from zero."""
    if value == 0.0:
        return "0."
    if math.isinf(value):
        return "-1.#INF" if value < 0 else "1.#INF"
    exact = decimal.Decimal(abs(value))
    step = decimal.Decimal(1).scaleb(exact.adjusted() - 16)
    rounded = exact.quantize(step, rounding=decimal.ROUND_HALF_UP,
                             context=decimal.Context(prec=400))
    digits = "".join(map(str, rounded.as_tuple().digits))
    power = rounded.adjusted() + 1
    digits = digits.rstrip("0") or "0"
    sign = "-" if value < 0 else ""
    if power == 0:
        return sign + "0." + digits
    if 1 <= power <= 19:
        return sign + digits[:power].ljust(power, "0") + "." + digits[power:]
    if power == 20:
        return sign + digits.ljust(20, "0")
    exponent = power - 1
    return "%s%s.%se%s%03d" % (sign, digits[0], digits[1:], "+" if exponent >= 0 else "-",
                               abs(exponent))


def merge(a, b):
    """Two triangles joined as tessmend joins them; only their first three corners count."""
    a, b = a[:3], b[:3]
    quad = [(0.0, 0.0, 0.0)] * 4
    for corner in a:
        if corner not in b:
            quad[0] = corner
    mask = 0
    for i, corner in enumerate(b):
        if corner in a:
            quad[1] = corner
            mask += 1 << i
            break
    for i, corner in enumerate(b):
        if corner not in a:
            quad[2] = corner
            mask += 1 << i
            break
    rest = 7 - mask
    if rest == 2:
        quad[3] = b[1]
    elif rest == 4:
        quad[3] = b[2]
    return quad


def quad_text(quad):
    """The twelve coordinate lines a quad is written as."""
    return tuple(format_coordinate(c) for corner in quad for c in corner)


class Search:
    """Where one search of the scan stopped: the line of the tag's last character, whether the
    character skipped after it was the line end, and the line the value was read from."""

    def __init__(self, tag, line, skipped_line_end, value_line):
        self.tag, self.line = tag, line
        self.skipped_line_end, self.value_line = skipped_line_end, value_line


class ScannedFace:
    def __init__(self, face_search):
        self.face = face_search  # the search for "3DFACE"
        self.codes = []  # a Search for each corner code, in the order sought
        self.corners = [(0.0, 0.0, 0.0)] * 4


def scan(text):
    """Reads `text` as tessmend does: a list of pairs, each a tuple of two ScannedFace, the
    second None for a first face left over at the end."""
    n = len(text)
    pos = 0
    line = 1

    def seek(tag):
        nonlocal pos, line
        match = 0
        while pos < n:
            c = text[pos]
            pos += 1
            if c == tag[match]:
                match += 1
            else:
                match = 0
            if match == len(tag):
                found_line = line
                skipped_end = pos < n and text[pos] == "\n"
                if pos < n:
                    if text[pos] == "\n":
                        line += 1
                    pos += 1
                return found_line, skipped_end
            if c == "\n":
                line += 1
        return None, False

    def read_line():
        nonlocal pos, line
        start_line = line
        end = text.find("\n", pos)
        if end < 0:
            value, pos = text[pos:], n
        else:
            value, pos = text[pos:end], end + 1
            line += 1
        return value, start_line

    def read_face():
        found, skipped = seek("3DFACE")
        if found is None:
            return None
        face = ScannedFace(Search("3DFACE", found, skipped, None))
        values = []
        for code in CORNER_CODES:
            code_line, code_skipped = seek(code)
            value, value_line = read_line()
            face.codes.append(Search(code, code_line, code_skipped, value_line))
            values.append(parse_coordinate(value))
        face.corners = [tuple(values[3 * k:3 * k + 3]) for k in range(4)]
        return face

    pairs = []
    while True:
        first = read_face()
        if first is None:
            return pairs
        second = read_face()
        pairs.append((first, second))
        if second is None:
            return pairs


class Group:
    """One group of a DXF text: its code, value and the lines of both (counted from 1)."""

    def __init__(self, code, value, line):
        self.code, self.value, self.line = code, value, line


class Entity:
    """An entity as a DXF reader takes it: its type, the groups after the type, the line of its
    type, and where it stands (section, block name, paper space)."""

    def __init__(self, kind, line, section, block):
        self.kind, self.line, self.section, self.block = kind, line, section, block
        self.groups = []
        self.paper = False

    def last(self, code):
        """The last group with `code`, as a DXF reader keeps it, or None."""
        found = [g for g in self.groups if g.code == code]
        return found[-1] if found else None


def read_groups(text):
    """The groups and entities of a DXF text read as code and value lines, or None when a code
    line is not an integer. Returns (entities, owner) where owner maps each line to the
    (entity, group) that holds it."""
    lines = text.split("\n")
    entities, owner = [], {}
    section, block, entity = None, None, None
    expect_section_name = False
    for i in range(0, len(lines) - 1, 2):
        try:
            code = int(lines[i].strip())
        except ValueError:
            return None
        value = lines[i + 1].rstrip("\r")
        group = Group(code, value, i + 1)
        if code == 0:
            kind = value.strip()
            if kind == "SECTION":
                expect_section_name = True
            elif kind == "ENDSEC":
                section = None
            entity = Entity(kind, i + 2, section, block)
            if kind == "BLOCK":
                entity.block = None
            entities.append(entity)
        elif entity is not None:
            entity.groups.append(group)
            if code == 2 and expect_section_name:
                section, expect_section_name = value.strip(), False
            if code == 2 and entity.kind == "BLOCK":
                block = value.strip()
            if code == 67 and value.strip() == "1":
                entity.paper = True
        if entity is not None and entity.kind == "ENDBLK":
            block = None
        owner[i + 1] = (entity, group, False)
        owner[i + 2] = (entity, group, True)
    for e in entities:
        if e.block is not None and e.block.upper().startswith("*PAPER_SPACE"):
            e.paper = True
    return entities, owner


def model_entities(entities):
    """The 3DFACE and INSERT entities of model space, in file order."""
    return [e for e in entities if e.section == "ENTITIES" and not e.paper and e.block is None
            and e.kind in ("3DFACE", "INSERT")]
