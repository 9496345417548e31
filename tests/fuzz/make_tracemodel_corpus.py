#!/usr/bin/env python3
"""Writes the seed corpus of the trace-model fuzz target: a box, a polygon with a named material,
and cut or bent copies of them, in the model's little-endian file form."""
import os
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "fuzz", "fuzz_tracemodel")


def model(kind, verts, edges, polys, offset, bounds, convex):
    out = struct.pack("<ii", kind, len(verts))
    for v in verts:
        out += struct.pack("<3f", *v)
    out += struct.pack("<i", len(edges))
    for a, b in edges:
        out += struct.pack("<ii3f", a, b, 0.0, 0.0, 0.0)
    out += struct.pack("<i", len(polys))
    for normal, dist, entries, name in polys:
        out += struct.pack("<3ff3f3fi", *normal, dist, -1, -1, -1, 1, 1, 1, len(entries))
        out += struct.pack("<%di" % len(entries), *entries)
        out += struct.pack("<i", len(name)) + name.encode()
    out += struct.pack("<3f3f3f?", *offset, *bounds[0], *bounds[1], convex)
    return out


def box():
    verts = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1), (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]
    edges = [(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4), (0, 4), (1, 5), (2, 6), (3, 7)]
    polys = [((0, 0, -1), 1, [-4, -3, -2, -1], ""), ((0, 0, 1), 1, [5, 6, 7, 8], ""),
             ((0, -1, 0), 1, [1, 10, -5, -9], ""), ((1, 0, 0), 1, [2, 11, -6, -10], ""),
             ((0, 1, 0), 1, [3, 12, -7, -11], ""), ((-1, 0, 0), 1, [4, 9, -8, -12], "")]
    return model(1, verts, edges, polys, (0, 0, 0), ((-1, -1, -1), (1, 1, 1)), True)


def polygon():
    verts = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    edges = [(0, 1), (1, 2), (2, 3), (3, 0)]
    polys = [((0, 0, 1), 0, [1, 2, 3, 4], "textures/floor"), ((0, 0, -1), 0, [-4, -3, -2, -1], "")]
    return model(7, verts, edges, polys, (0.5, 0.5, 0), ((0, 0, 0), (1, 1, 0)), False)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "box": box(),
        "polygon": polygon(),
        "box_truncated": box()[:150],
        "polygon_bad_edge": polygon()[:8 + 48 + 4] + struct.pack("<ii", 0, 40) + polygon()[8 + 48 + 12:],
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
