#!/usr/bin/env python3
"""Draws the bundled example before (triangles) and after (quads) as one SVG picture.

    draw_mesh.py TRIANGLES.dxf QUADS.dxf OUT.svg

Both files are read by their group codes: every 3DFACE with its corners 10/20/30 to 13/23/33.
The picture is an oblique view, triangles on the left and quads on the right."""

import sys


def faces(path):
    with open(path, newline="") as f:
        lines = [line.strip() for line in f.read().replace("\r\n", "\n").split("\n")]
    result = []
    for i in range(0, len(lines) - 1, 2):
        code, value = lines[i], lines[i + 1]
        if code == "0":
            result.append(None if value != "3DFACE" else [[0.0] * 3 for _ in range(4)])
        elif result and result[-1] is not None and len(code) == 2 and code[0] in "123" and code[1] in "0123":
            result[-1][int(code[1])][int(code[0]) - 1] = float(value)
    return [face for face in result if face is not None]


def project(point, left):
    x, y, z = point
    return left + 170 + 56 * x - 40 * y, 110 + 14 * x + 40 * y - 45 * z


def depth(face):
    # Faces farther from the viewer are drawn first, so that nearer ones cover them.
    return sum(x + y for x, y, _ in face)


def polygon(corners, left):
    unique = []
    for corner in corners:
        if not unique or corner != unique[-1]:
            unique.append(corner)
    if len(unique) > 1 and unique[0] == unique[-1]:
        unique.pop()
    points = " ".join("%.1f,%.1f" % project(c, left) for c in unique)
    return '<polygon points="%s"/>' % points


def main():
    triangles, quads, out = faces(sys.argv[1]), faces(sys.argv[2]), sys.argv[3]
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="860" height="320" viewBox="0 0 860 320">',
        '<rect width="860" height="320" fill="white"/>',
        '<g font-family="sans-serif" font-size="16" fill="#222">',
        '<text x="40" y="300">before: %d triangles</text>' % len(triangles),
        '<text x="470" y="300">after: %d quads</text>' % len(quads),
        "</g>",
        '<g fill="#cfe3f7" stroke="#1f4e79" stroke-width="1.5" stroke-linejoin="round">',
    ]
    parts += [polygon(face, 0) for face in sorted(triangles, key=depth)]
    parts += ["</g>", '<g fill="#d9f0d3" stroke="#2d6a2d" stroke-width="1.5" stroke-linejoin="round">']
    parts += [polygon(face, 430) for face in sorted(quads, key=depth)]
    parts += ["</g>", "</svg>"]
    with open(out, "w") as f:
        f.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
