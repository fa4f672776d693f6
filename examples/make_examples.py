#!/usr/bin/env python3
"""Writes the bundled example drawings: a small height-field surface of 4 x 3 quads, each quad
exported as two 3DFACE triangles sharing its diagonal, the way mesh exporters write them.

grid-lf.dxf and grid-crlf.dxf hold the same drawing with LF and CR LF line ends. Run from any
folder; the files land beside this script."""

import os

COLUMNS, ROWS = 4, 3


def height(i, j):
    # A gentle saddle with a bump, so the picture shows a surface, not a flat sheet.
    return round(0.25 * (i - 2) * (j - 1.5) + (0.5 if (i, j) == (2, 1) else 0.0), 6) + 0.0


def corner(i, j):
    return (float(i), float(j), height(i, j))


def face(corners):
    lines = ["  0", "3DFACE", "  8", "0"]
    corners = list(corners) + [corners[-1]] * (4 - len(corners))
    for k, (x, y, z) in enumerate(corners):
        for axis, value in zip("123", (x, y, z)):
            lines += [" %s%d" % (axis, k), "%.6f" % value]
    return lines


def drawing():
    lines = ["  0", "SECTION", "  2", "ENTITIES"]
    for j in range(ROWS):
        for i in range(COLUMNS):
            a, b, c, d = corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)
            lines += face((a, b, c)) + face((a, c, d))
    return lines + ["  0", "ENDSEC", "  0", "EOF"]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    lines = drawing()
    for name, end in (("grid-lf.dxf", "\n"), ("grid-crlf.dxf", "\r\n")):
        with open(os.path.join(here, name), "w", newline="") as f:
            f.write("".join(line + end for line in lines))


if __name__ == "__main__":
    main()
