#!/usr/bin/env python3
"""Generates the game's low-poly source models as Wavefront OBJ files.

    modelgen.py <output folder>

Writes Soldier.obj (a soldier about 1.72 units tall standing on y = 0, facing +z) and
CartoonTree1Blend.obj (a cartoon tree about 5 units tall). Faces are flat shaded and wound
counter-clockwise seen from outside, as OBJ expects. The OBJ files are kept in the repository;
run this again only to change the models.
"""
import math
import os
import sys


class Model:
    def __init__(self):
        self.positions = []
        self.normals = []
        self.texcoords = []
        self.faces = {}  # material -> list of faces, each a list of (p, t, n) indices
        self.order = []

    def face(self, material, corners, centre):
        """Adds a flat polygon; `corners` are 3D points, wound outward from `centre`."""
        a, b, c = corners[0], corners[1], corners[2]
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        length = math.sqrt(sum(x * x for x in n)) or 1.0
        n = [x / length for x in n]
        mid = [sum(p[i] for p in corners) / len(corners) for i in range(3)]
        outward = [mid[i] - centre[i] for i in range(3)]
        if sum(n[i] * outward[i] for i in range(3)) < 0:
            corners = list(reversed(corners))
            n = [-x for x in n]
        self.normals.append(n)
        ni = len(self.normals)
        # Planar texture coordinates along the face's dominant plane.
        axis = max(range(3), key=lambda i: abs(n[i]))
        s_axis, t_axis = [(1, 2), (0, 2), (0, 1)][axis]
        indices = []
        for p in corners:
            self.positions.append(p)
            self.texcoords.append((p[s_axis] * 0.5, p[t_axis] * 0.5))
            indices.append((len(self.positions), len(self.texcoords), ni))
        if material not in self.faces:
            self.faces[material] = []
            self.order.append(material)
        self.faces[material].append(indices)

    def box(self, material, lo, hi, transform=None):
        corners = [(x, y, z) for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])]
        centre = [(lo[i] + hi[i]) / 2 for i in range(3)]
        if transform:
            corners = [transform(p) for p in corners]
            centre = transform(centre)
        quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
        for q in quads:
            self.face(material, [corners[i] for i in q], centre)

    def frustum(self, material, y0, y1, r0, r1, sides, centre_xz=(0.0, 0.0)):
        """A tapered prism (cylinder-like) along y."""
        cx, cz = centre_xz
        ring0 = [(cx + r0 * math.cos(2 * math.pi * k / sides), y0, cz + r0 * math.sin(2 * math.pi * k / sides))
                 for k in range(sides)]
        ring1 = [(cx + r1 * math.cos(2 * math.pi * k / sides), y1, cz + r1 * math.sin(2 * math.pi * k / sides))
                 for k in range(sides)]
        centre = (cx, (y0 + y1) / 2, cz)
        for k in range(sides):
            j = (k + 1) % sides
            self.face(material, [ring0[k], ring0[j], ring1[j], ring1[k]], centre)
        self.face(material, ring0, (cx, y0 + 1.0, cz))
        self.face(material, ring1, (cx, y1 - 1.0, cz))

    def icosphere(self, material, centre, radius, squash=1.0, jitter=0.0, seed=0):
        t = (1 + math.sqrt(5)) / 2
        verts = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
                 (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
        faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
                 (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5),
                 (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
        # One subdivision for a rounder, still faceted look.
        cache = {}

        def midpoint(a, b):
            key = (min(a, b), max(a, b))
            if key not in cache:
                pa, pb = verts[a], verts[b]
                verts.append(tuple((pa[i] + pb[i]) / 2 for i in range(3)))
                cache[key] = len(verts) - 1
            return cache[key]

        subdivided = []
        for a, b, c in faces:
            ab, bc, ca = midpoint(a, b), midpoint(b, c), midpoint(c, a)
            subdivided += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        points = []
        for k, v in enumerate(verts):
            length = math.sqrt(sum(x * x for x in v))
            wobble = 1.0 + jitter * math.sin(seed * 12.9898 + k * 78.233)
            points.append((centre[0] + v[0] / length * radius * wobble,
                           centre[1] + v[1] / length * radius * squash * wobble,
                           centre[2] + v[2] / length * radius * wobble))
        for a, b, c in subdivided:
            self.face(material, [points[a], points[b], points[c]], centre)

    def write(self, path, header):
        with open(path, "w") as out:
            out.write(f"# {header}\n# Generated by tools/modelgen/modelgen.py\n")
            for p in self.positions:
                out.write("v %.5f %.5f %.5f\n" % p)
            for t in self.texcoords:
                out.write("vt %.5f %.5f\n" % t)
            for n in self.normals:
                out.write("vn %.5f %.5f %.5f\n" % tuple(n))
            for material in self.order:
                out.write(f"usemtl {material}\n")
                for f in self.faces[material]:
                    out.write("f " + " ".join(f"{p}/{t}/{n}" for p, t, n in f) + "\n")


def rotate_x(angle, pivot):
    c, s = math.cos(angle), math.sin(angle)

    def apply(p):
        y, z = p[1] - pivot[1], p[2] - pivot[2]
        return (p[0], pivot[1] + y * c - z * s, pivot[2] + y * s + z * c)
    return apply


def rotate_z(angle, pivot):
    c, s = math.cos(angle), math.sin(angle)

    def apply(p):
        x, y = p[0] - pivot[0], p[1] - pivot[1]
        return (pivot[0] + x * c - y * s, pivot[1] + x * s + y * c, p[2])
    return apply


def soldier():
    m = Model()
    for side in (-1, 1):
        x0, x1 = sorted((side * 0.035, side * 0.165))
        m.box("boots", (x0 - 0.005, 0.0, -0.08), (x1 + 0.005, 0.1, 0.15))
        m.box("trousers", (x0, 0.1, -0.075), (x1, 0.5, 0.075))
        m.box("trousers", (x0, 0.5, -0.08), (x1, 0.84, 0.08))
    m.box("belt", (-0.19, 0.82, -0.105), (0.19, 0.9, 0.105))
    m.box("uniform", (-0.2, 0.9, -0.11), (0.2, 1.38, 0.11))
    m.box("gear", (-0.15, 0.96, -0.23), (0.15, 1.3, -0.11))
    m.box("gear", (-0.17, 0.92, 0.105), (-0.05, 1.05, 0.15))
    m.box("gear", (0.05, 0.92, 0.105), (0.17, 1.05, 0.15))
    # Arms: the left hangs, the right bends forward to hold the rifle.
    m.box("uniform", (-0.31, 1.02, -0.055), (-0.2, 1.37, 0.055))
    m.box("uniform", (-0.305, 0.8, -0.05), (-0.205, 1.03, 0.05))
    m.box("skin", (-0.3, 0.71, -0.045), (-0.21, 0.8, 0.045))
    m.box("uniform", (0.2, 1.02, -0.055), (0.31, 1.37, 0.055))
    m.box("uniform", (0.205, 0.98, -0.05), (0.305, 1.08, 0.24), rotate_x(-0.35, (0.25, 1.03, 0.0)))
    m.box("skin", (0.21, 0.97, 0.23), (0.3, 1.07, 0.32), rotate_x(-0.35, (0.25, 1.03, 0.0)))
    # Rifle held diagonally across the body.
    tilt = rotate_z(0.55, (0.05, 1.1, 0.0))
    m.box("rifle", (-0.38, 1.07, 0.2), (0.42, 1.13, 0.25), tilt)
    m.box("rifle", (-0.38, 1.02, 0.205), (-0.18, 1.13, 0.245), tilt)
    m.box("rifle", (0.05, 0.98, 0.21), (0.1, 1.07, 0.24), tilt)
    m.box("skin", (-0.05, 1.38, -0.05), (0.05, 1.45, 0.05))
    m.box("skin", (-0.1, 1.45, -0.1), (0.1, 1.66, 0.1))
    m.box("eyes", (-0.07, 1.56, 0.1), (-0.03, 1.59, 0.105))
    m.box("eyes", (0.03, 1.56, 0.1), (0.07, 1.59, 0.105))
    m.frustum("helmet", 1.6, 1.72, 0.15, 0.1, 10, (0.0, 0.0))
    m.frustum("helmet", 1.585, 1.6, 0.17, 0.17, 10, (0.0, 0.0))
    return m


def tree():
    m = Model()
    m.frustum("bark", 0.0, 2.4, 0.28, 0.17, 8)
    m.frustum("bark", 0.0, 0.25, 0.4, 0.28, 8)
    m.box("bark", (0.1, 1.5, -0.06), (0.75, 1.62, 0.06), rotate_z(0.6, (0.1, 1.55, 0.0)))
    m.icosphere("leaves", (0.0, 2.9, 0.0), 1.35, squash=0.85, jitter=0.06, seed=1)
    m.icosphere("leaves", (0.55, 3.75, 0.25), 1.0, squash=0.9, jitter=0.06, seed=2)
    m.icosphere("leaves", (-0.35, 4.35, -0.2), 0.8, squash=0.95, jitter=0.06, seed=3)
    m.icosphere("leaves", (0.9, 2.6, -0.5), 0.7, jitter=0.06, seed=4)
    return m


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    soldier().write(os.path.join(folder, "Soldier.obj"), "Soldier: low-poly infantry, 1.72 units tall, facing +z")
    tree().write(os.path.join(folder, "CartoonTree1Blend.obj"), "CartoonTree1Blend: a cartoon tree, 5 units tall")


if __name__ == "__main__":
    main()
