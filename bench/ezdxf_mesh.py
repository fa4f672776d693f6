#!/usr/bin/python3
"""Writes a drawing of N quads as 2N 3DFACE triangles with ezdxf, as an R2018 drawing: every
entity with its handle and owner, the groups a reader by group codes must read past.

    /usr/bin/python3 bench/ezdxf_mesh.py N OUT
"""
import math
import sys

import ezdxf


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    quads = int(sys.argv[1])
    side = max(1, math.isqrt(quads))
    doc = ezdxf.new("R2018")
    space = doc.modelspace()

    def height(i, j):
        return round(10.0 * math.sin(i * 0.05) * math.cos(j * 0.07), 6)

    written = 0
    for i in range(side + 1):
        for j in range(side):
            if written == quads:
                break
            x0, y0, x1, y1 = 2.0 * i, 2.0 * j, 2.0 * i + 2.0, 2.0 * j + 2.0
            a = (x0, y0, height(i, j))
            b = (x1, y0, height(i + 1, j))
            c = (x1, y1, height(i + 1, j + 1))
            d = (x0, y1, height(i, j + 1))
            space.add_3dface([a, b, c])
            space.add_3dface([a, c, d])
            written += 1
    doc.saveas(sys.argv[2])


if __name__ == "__main__":
    main()
