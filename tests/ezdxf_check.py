#!/usr/bin/env python3
"""Reads every output of the bundled examples and of the real drawings with the ezdxf library and
checks that it parses without a structure error, holds as many 3DFACE entities as the report
counts (plus the extra face with the option), and that every corner ezdxf reads equals, exactly,
the value the program wrote.

    ezdxf_check.py TESSMEND EXAMPLES_DIR [REAL_DXF_DIR]
"""

import os
import re
import subprocess
import sys
import tempfile

import ezdxf


def written_faces(path):
    """The coordinate texts of every 3DFACE, read from the file's own lines."""
    with open(path, "rb") as f:
        lines = f.read().decode("ascii").split("\r\n")
    faces = []
    for i in range(0, len(lines) - 1, 2):
        code, value = lines[i], lines[i + 1]
        if code == "0" and value == "3DFACE":
            faces.append([])
        elif faces and code in ("10", "20", "30", "11", "21", "31", "12", "22", "32", "13", "23", "33"):
            faces[-1].append(value)
    return faces


def check(path, expected_faces, failures):
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # any refusal is a finding
        failures.append("%s: ezdxf refused it: %s" % (path, error))
        return
    faces = list(doc.modelspace().query("3DFACE"))
    texts = written_faces(path)
    if len(faces) != expected_faces or len(texts) != expected_faces:
        failures.append("%s: %d faces read, %d written, %d reported"
                        % (path, len(faces), len(texts), expected_faces))
        return
    for n, (face, text) in enumerate(zip(faces, texts)):
        read = [c for v in (face.dxf.vtx0, face.dxf.vtx1, face.dxf.vtx2, face.dxf.vtx3) for c in v]
        wrote = [float(t) for t in text]
        if read != wrote:
            failures.append("%s: face %d reads %r, the file says %r" % (path, n, read, text))


def main():
    tessmend, examples = sys.argv[1], sys.argv[2]
    real = sys.argv[3] if len(sys.argv) > 3 else ""
    inputs = [os.path.join(examples, name) for name in ("grid-lf.dxf", "grid-crlf.dxf")]
    if real and os.path.isdir(real):
        inputs += sorted(os.path.join(real, name) for name in os.listdir(real)
                         if name.lower().endswith(".dxf"))
    failures = []
    checked = 0
    with tempfile.TemporaryDirectory() as work:
        for option in ([], ["-a"]):
            batch = os.path.join(work, "batch.txt")
            outputs = [os.path.join(work, "%d%s.dxf" % (i, "".join(option))) for i in range(len(inputs))]
            with open(batch, "w", newline="\n") as f:
                for source, output in zip(inputs, outputs):
                    f.write(source + "\n" + output + "\n")
            report = subprocess.run([tessmend] + option + [batch], check=True,
                                    stdout=subprocess.PIPE).stdout.decode()
            counts = dict((out, int(n)) for n, out in
                          re.findall(r"^(\d+) quads saved to (.*)\.\.\.$", report, re.M))
            for source, output in zip(inputs, outputs):
                if output not in counts:
                    failures.append("%s: not converted" % source)
                    continue
                check(output, counts[output] + (1 if option else 0), failures)
                checked += 1
    for failure in failures:
        print(failure)
    print("%d outputs read by ezdxf %s: %d passed, %d failed"
          % (checked, ezdxf.__version__, checked - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
