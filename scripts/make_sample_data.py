#!/usr/bin/env python3
"""Writes the sample game's generated data into a folder about to be packed:
    scripts/make_sample_data.py <folder>
The console's character set (glyphs of DejaVu Sans Mono from fonts-dejavu-core, drawn through
FreeType), the console background, the splash screen and the 16 dither images as TGA files, the
font face the ".font" descriptions name, the map "test" (its ".world" and its geometry file,
built from a few boxes, with a speaker playing a looping hum and an OBJ pyramid, a LightWave
column and an ASE block standing on the floor, a red glowing effect above the pyramid and a panel
the sample game draws on the far wall), its sound and sound shader, and the map "flat_box" (a
checkered floor seen from above), the map "lit_box" (that floor lit by a point light, with a wall
casting its shadow across it) and the map "vono_terrain" (a square of ground
drawn with a streamed terrain texture, whose ".vono" file mkvono writes beside the pack). Everything is made here; nothing binary lives in
the tree."""
import ctypes
import ctypes.util
import math
import os
import shutil
import struct
import sys

DEJAVU = "/usr/share/fonts/truetype/dejavu/"


def write_tga(path, width, height, pixels):
    """pixels: rows top to bottom of (r, g, b, a) tuples; written as 32-bit uncompressed, top-left origin."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28))
    for row in pixels:
        for r, g, b, a in row:
            out += bytes((b, g, r, a))
    with open(path, "wb") as f:
        f.write(out)


class FreeType:
    """The few FreeType calls a glyph sheet needs, through the library's C interface."""

    # Offsets in FreeType's public records (LP64 layout of FreeType 2.10 and later).
    FACE_GLYPH = 152
    SLOT_ADVANCE_X = 128
    SLOT_BITMAP = 152
    SLOT_BITMAP_LEFT = 192
    LOAD_RENDER = 4
    PIXEL_MODE_GRAY = 2

    def __init__(self, face_path, pixels):
        name = ctypes.util.find_library("freetype") or "libfreetype.so.6"
        self.ft = ctypes.CDLL(name)
        self.library = ctypes.c_void_p()
        self.face = ctypes.c_void_p()
        if self.ft.FT_Init_FreeType(ctypes.byref(self.library)):
            sys.exit("make_sample_data: FreeType does not start")
        if self.ft.FT_New_Face(self.library, face_path.encode(), ctypes.c_long(0), ctypes.byref(self.face)):
            sys.exit("make_sample_data: cannot read the font face " + face_path)
        self.ft.FT_Set_Pixel_Sizes(self.face, ctypes.c_uint(0), ctypes.c_uint(pixels))

    def glyph(self, code):
        """(width, rows, left, top, coverage rows) of the rendered glyph, or None."""
        if self.ft.FT_Load_Char(self.face, ctypes.c_ulong(code), ctypes.c_int32(self.LOAD_RENDER)):
            return None
        slot = ctypes.c_void_p.from_address(self.face.value + self.FACE_GLYPH).value
        rows, width, pitch = struct.unpack("<IIi", ctypes.string_at(slot + self.SLOT_BITMAP, 12))
        buffer = ctypes.c_void_p.from_address(slot + self.SLOT_BITMAP + 16).value
        mode = ctypes.string_at(slot + self.SLOT_BITMAP + 26, 1)[0]
        left, top = struct.unpack("<ii", ctypes.string_at(slot + self.SLOT_BITMAP_LEFT, 8))
        if rows == 0 or width == 0:
            return (0, 0, 0, 0, [])
        if mode != self.PIXEL_MODE_GRAY or width > 64 or rows > 64 or pitch < width:
            sys.exit("make_sample_data: FreeType's glyph record is not laid out as expected")
        data = ctypes.string_at(buffer, pitch * rows)
        return (width, rows, left, top, [data[y * pitch:y * pitch + width] for y in range(rows)])


def character_set(path):
    """A 16 x 16 sheet of 16 x 16 cells: character c in row c / 16, column c % 16, white with the
    glyph's coverage as alpha. Glyphs are stretched to twice their width: the console draws the
    cells 8 pixels wide and 16 high. Cells 10 and 11 are the edit line's insert and overstrike
    cursors."""
    cell = 16
    sheet = [[0] * (16 * cell) for _ in range(16 * cell)]
    ft = FreeType(DEJAVU + "DejaVuSansMono.ttf", 14)
    baseline = 12
    for code in list(range(33, 127)) + list(range(161, 256)):
        g = ft.glyph(code)
        if not g or not g[4]:
            continue
        width, rows, _, top, bitmap = g
        wide = [bytes(line[x // 2] for x in range(2 * width)) for line in bitmap]
        cx, cy = (code % 16) * cell, (code // 16) * cell
        ox = cx + max(0, (cell - 2 * width) // 2)
        oy = cy + baseline - top
        for y in range(rows):
            for x in range(2 * width):
                sy, sx = oy + y, ox + x
                if cy <= sy < cy + cell and cx <= sx < cx + cell:
                    sheet[sy][sx] = max(sheet[sy][sx], wide[y][x])
    for code, top in ((10, 13), (11, 1)):  # underline and block cursors
        for y in range(top, 15):
            for x in range(1, 15):
                sheet[(code // 16) * cell + y][(code % 16) * cell + x] = 255
    write_tga(path, 16 * cell, 16 * cell, [[(255, 255, 255, a) for a in row] for row in sheet])


def console_background(path):
    """Dark blue-grey, a little lighter towards the bottom, with faint diagonal bands."""
    size = 256
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            band = 6 if ((x + y) // 16) % 2 else 0
            shade = 24 + y * 16 // size + band
            row.append((shade, shade + 4, shade + 14, 235))
        rows.append(row)
    write_tga(path, size, size, rows)


def splash(path):
    """A dark field with a lighter ring in the middle."""
    w, h = 256, 128
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            d = math.hypot((x - w / 2) / (w / 2), (y - h / 2) / (h / 2))
            ring = max(0.0, 1.0 - abs(d - 0.55) * 8)
            row.append((int(20 + 90 * ring), int(30 + 120 * ring), int(50 + 150 * ring), 255))
        rows.append(row)
    write_tga(path, w, h, rows)


def dither_images(folder):
    """ditherNN: a 4 x 4 ordered-dither mask with NN + 1 of its 16 cells opaque white."""
    bayer = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5]
    for n in range(16):
        rows = [[(255, 255, 255, 255 if bayer[y * 4 + x] <= n else 0) for x in range(4)] for y in range(4)]
        write_tga(os.path.join(folder, "dither%02d.tga" % n), 4, 4, rows)


def checker(path, a, b):
    """A 64 x 64 two-colour checker for the map's surfaces."""
    rows = [[a if ((x // 8) + (y // 8)) % 2 else b for x in range(64)] for y in range(64)]
    write_tga(path, 64, 64, rows)


# The map "test": a floor, four walls and two boxes standing on the floor, in one area.
MAP_MATERIALS = ["textures/sample/floor", "textures/sample/wall", "textures/sample/crate"]
MAP_BOXES = [
    # material, mins, maxs
    (0, (-512, -512, -16), (512, 512, 0)),
    (1, (-512, -528, 0), (512, -512, 256)),
    (1, (-512, 512, 0), (512, 528, 256)),
    (1, (-528, -512, 0), (-512, 512, 256)),
    (1, (512, -512, 0), (528, 512, 256)),
    (2, (-64, -64, 0), (64, 64, 128)),
    (2, (160, 96, 0), (224, 160, 64)),
]


def box_faces(mins, maxs):
    """The six faces of a box: four corners each (counter-clockwise seen from outside) and the normal."""
    (x0, y0, z0), (x1, y1, z1) = mins, maxs
    return [
        ([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], (0, 0, 1)),
        ([(x0, y1, z0), (x1, y1, z0), (x1, y0, z0), (x0, y0, z0)], (0, 0, -1)),
        ([(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)], (1, 0, 0)),
        ([(x0, y1, z0), (x0, y0, z0), (x0, y0, z1), (x0, y1, z1)], (-1, 0, 0)),
        ([(x1, y1, z0), (x0, y1, z0), (x0, y1, z1), (x1, y1, z1)], (0, 1, 0)),
        ([(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], (0, -1, 0)),
    ]


def number(v):
    return ("%.6f" % v).rstrip("0").rstrip(".")


def map_geometry(path):
    """The render geometry file in its text form: the materials, then area 0's model with one surface
    a material."""
    surfaces = []
    for material in range(len(MAP_MATERIALS)):
        verts, indexes = [], []
        for m, mins, maxs in MAP_BOXES:
            if m != material:
                continue
            for corners, normal in box_faces(mins, maxs):
                base = len(verts)
                for i, (x, y, z) in enumerate(corners):
                    s = (x + y) / 64.0 if normal[2] == 0 else x / 64.0
                    t = z / 64.0 if normal[2] == 0 else y / 64.0
                    verts.append((x, y, z, s, t) + normal)
                indexes += [base, base + 1, base + 2, base, base + 2, base + 3]
        surfaces.append((material, verts, indexes))
    lines = ["mapProcFile010", "", "materials %d" % len(MAP_MATERIALS)]
    lines += ['"%s"' % m for m in MAP_MATERIALS]
    lines += ["", 'model { "_area0" %d 1 0' % len(surfaces)]
    for material, verts, indexes in surfaces:
        lines.append("{ %d 0 %d %d 0" % (material, len(verts), len(indexes)))
        lines += ["( " + " ".join(number(c) for c in v) + " )" for v in verts]
        lines.append(" ".join(str(i) for i in indexes))
        lines.append("}")
    lines.append("}")
    # One area holding everything: the portal section gives the area count, and a single node
    # whose both sides are area 0 places every point in it, so the sound world hears the map.
    lines += ["", "interAreaPortals { 1 0 }", "", "nodes { 1", "( 0 0 1 0 ) -1 -1", "}"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# The speaker of the map "test": in the far left corner as the camera sees it, so the left side
# hears it louder.
SPEAKER_ORIGIN = (-400, 300, 64)
HUM_RATE = 44100
HUM_SHADER = "sample/hum"
HUM_FILE = "sound/sample/hum.wav"


def hum_wave(path):
    """One second of 16-bit mono PCM: 220 Hz and its third harmonic, whole periods of both, so the
    loop joins without a click."""
    frames = bytearray()
    for i in range(HUM_RATE):
        t = i / HUM_RATE
        v = 0.5 * math.sin(2 * math.pi * 220 * t) + 0.2 * math.sin(2 * math.pi * 660 * t)
        frames += struct.pack("<h", int(round(v / 0.5 * 16000)))  # the crest of the sum is just below 0.5
    fmt = struct.pack("<HHIIHH", 1, 1, HUM_RATE, HUM_RATE * 2, 2, 16)
    data = b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(frames)) + b"WAVE"
    data += b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(frames)) + bytes(frames)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def hum_shader(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("sound %s\n{\n\tminDistance 2\n\tmaxDistance 40\n\tlooping\n\t%s\n}\n" % (HUM_SHADER, HUM_FILE))


def camera_world(path, origin, angle, pitch=None, more=""):
    """A map's ".world": the world entity, the camera's "info_player_start" at origin with its
    "angle" (and "pitch" when given), then the entities of more."""
    with open(path, "w") as f:
        f.write("Version 2\n"
                "// entity 0\n{\n\"classname\" \"worldspawn\"\n}\n"
                "// entity 1\n{\n\"classname\" \"info_player_start\"\n\"name\" \"start\"\n"
                "\"origin\" \"%s\"\n\"angle\" \"%s\"\n" % (origin, angle))
        if pitch is not None:
            f.write("\"pitch\" \"%s\"\n" % pitch)
        f.write("}\n" + more)


# The effect glowing in the map "test" (samplegame/data/effects/test.effect), above the pyramid.
EFFECT = "test/redSprite"
EFFECT_ORIGIN = (-128, -160, 112)

# The model standing in the map "test", between the camera and the big box.
PYRAMID = "models/sample/pyramid.obj"
PYRAMID_ORIGIN = (-128, -160, 0)


def pyramid_obj(path):
    """A square pyramid in OBJ text: a 64-unit base on the ground around its origin, its apex 96
    units up, in the crate texture; four sides and the base of two triangles."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # OBJ files stand y up: the reader turns (x, y, z) into (x, -z, y).
    corners = [(-32, 0, 32), (32, 0, 32), (32, 0, -32), (-32, 0, -32), (0, 96, 0)]
    lines = ["# generated by make_sample_data.py", "usemtl textures/sample/crate"]
    lines += ["v %d %d %d" % c for c in corners]
    lines += ["vt 0 0", "vt 1 0", "vt 0.5 1", "vt 1 1", "vt 0 1"]
    for a, b in ((1, 2), (2, 3), (3, 4), (4, 1)):
        lines.append("f %d/1 %d/2 5/3" % (a, b))
    lines += ["f 1/1 4/5 3/4", "f 1/1 3/4 2/2"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# A LightWave column and an ASE block standing beside the pyramid.
COLUMN = "models/sample/column.lwo"
COLUMN_ORIGIN = (-176, -80, 0)
BLOCK = "models/sample/block.ase"
BLOCK_ORIGIN = (-80, -208, 0)

# The faces of a box whose corner i lies at the high end of axis 0, 1 and 2 when bit 0, 1 and 2 of
# i are set: each quad counter-clockwise seen from outside in the file's own axes.
BOX_QUADS = ((0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5))


def box_corners(lo, hi):
    return [tuple(hi[k] if i >> k & 1 else lo[k] for k in range(3)) for i in range(8)]


def iff_chunk(ident, body, size_format=">I"):
    """A chunk (4-byte size) or sub-chunk (">H") of a LightWave object, padded to an even length."""
    data = ident + struct.pack(size_format, len(body)) + body
    return data + b"\0" if len(body) % 2 else data


def lw_string(text):
    """A LightWave name: its bytes, a terminating zero, padded to an even length."""
    data = text.encode() + b"\0"
    return data + b"\0" if len(data) % 2 else data


def column_lwo(path):
    """A 32-unit square column 128 units tall in the wall texture, as an LWO2 object: one layer,
    one surface, the box's quads cut into triangles and a texture coordinate per point. LightWave
    stands y up: the loader turns (x, y, z) into (x, z, y)."""
    points = box_corners((-16, 0, -16), (16, 128, 16))
    pnts = b"".join(struct.pack(">3f", *p) for p in points)
    pols = b"FACE"
    for a, b, c, d in BOX_QUADS:
        for tri in ((a, b, c), (a, c, d)):
            pols += struct.pack(">4H", 3, *tri)
    ptag = b"SURF" + b"".join(struct.pack(">2H", i, 0) for i in range(12))
    txuv = b"TXUV" + struct.pack(">H", 2) + lw_string("uv")
    txuv += b"".join(struct.pack(">H2f", i, (p[0] + p[2]) / 32.0, p[1] / 32.0) for i, p in enumerate(points))
    material = "textures/sample/wall"
    form = b"LWO2" + iff_chunk(b"TAGS", lw_string(material))
    form += iff_chunk(b"LAYR", struct.pack(">2H3f", 0, 0, 0, 0, 0) + lw_string("column"))
    form += iff_chunk(b"PNTS", pnts) + iff_chunk(b"POLS", pols) + iff_chunk(b"PTAG", ptag)
    form += iff_chunk(b"VMAP", txuv)
    form += iff_chunk(b"SURF", lw_string(material) + lw_string("") +
                      iff_chunk(b"COLR", struct.pack(">3fH", 1, 1, 1, 0), ">H"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"FORM" + struct.pack(">I", len(form)) + form)


def block_ase(path):
    """A 48-unit block in the crate texture as ASE text: one object of eight corners and twelve
    triangles, with a texture coordinate per corner."""
    corners = box_corners((-24, -24, 0), (24, 24, 48))
    faces = [tri for a, b, c, d in BOX_QUADS for tri in ((a, b, c), (a, c, d))]
    lines = ["*3DSMAX_ASCIIEXPORT 200", "*COMMENT \"generated by make_sample_data.py\"",
             "*MATERIAL_LIST {", "*MATERIAL_COUNT 1", "*MATERIAL 0 {", "*MATERIAL_NAME \"textures/sample/crate\"",
             "}", "}", "*GEOMOBJECT {", "*NODE_NAME \"block\"", "*MESH {", "*TIMEVALUE 0",
             "*MESH_NUMVERTEX 8", "*MESH_NUMFACES 12", "*MESH_VERTEX_LIST {"]
    lines += ["*MESH_VERTEX %d %s" % (i, " ".join(number(v) for v in c)) for i, c in enumerate(corners)]
    lines += ["}", "*MESH_FACE_LIST {"]
    lines += ["*MESH_FACE %d: A: %d B: %d C: %d AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0" % ((i,) + f)
              for i, f in enumerate(faces)]
    lines += ["}", "*MESH_NUMTVERTEX 8", "*MESH_TVERTLIST {"]
    lines += ["*MESH_TVERT %d %s %s 0" % (i, number((c[0] + c[1]) / 48.0), number(c[2] / 48.0))
              for i, c in enumerate(corners)]
    lines += ["}", "*MESH_NUMTVFACES 12", "*MESH_TFACELIST {"]
    lines += ["*MESH_TFACE %d %d %d %d" % ((i,) + f) for i, f in enumerate(faces)]
    lines += ["}", "}", "*MATERIAL_REF 0", "}"]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# A skinned arm standing beside the column: two joints, the upper one bent in its bind pose.
ARM = "models/sample/arm.md5mesh"
ARM_ORIGIN = (-208, -144, 0)


def arm_md5mesh(path):
    """A 16-unit square arm 96 units tall as ".md5mesh" text: joint "shoulder" at the floor, joint
    "elbow" 48 units up and turned 30 degrees about x, so the arm's upper half leans. The lower
    ring follows the shoulder, the middle ring both joints by half, the upper ring the elbow; each
    weight's offset is the vertex's place in its joint's space."""
    half = math.radians(30) / 2
    lines = ["MD5Version 10", 'commandline "generated by make_sample_data.py"', "", "numJoints 2", "numMeshes 1", "",
             "joints {", '\t"shoulder" -1 ( 0 0 0 ) ( 0 0 0 )',
             '\t"elbow" 0 ( 0 0 48 ) ( %s 0 0 )' % number(round(math.sin(half), 6)), "}", "", "mesh {",
             '\tname "arm"', '\tshader "textures/sample/wall"']
    verts, weights = [], []
    for ring in range(3):
        for c in range(4):
            x, y = (8 if c & 1 else -8), (8 if c & 2 else -8)
            first = len(weights)
            if ring == 0:
                weights.append((0, 1.0, (x, y, 0)))
            elif ring == 1:
                weights += [(0, 0.5, (x, y, 48)), (1, 0.5, (x, y, 0))]
            else:
                weights.append((1, 1.0, (x, y, 48)))
            verts.append(((c & 1) * 0.5 + (c >> 1) * 0.5, ring * 0.5, first, len(weights) - first))
    tris = []
    for ring in range(2):
        r0, r1 = 4 * ring, 4 * ring + 4
        for a, b in ((0, 1), (1, 3), (3, 2), (2, 0)):
            tris += [(r0 + a, r1 + b, r0 + b), (r0 + a, r1 + a, r1 + b)]
    tris += [(0, 3, 2), (0, 1, 3), (8, 10, 11), (8, 11, 9)]
    lines.append("\tnumverts %d" % len(verts))
    lines += ["\tvert %d ( %s %s ) %d %d" % (i, number(v[0]), number(v[1]), v[2], v[3]) for i, v in enumerate(verts)]
    lines.append("\tnumtris %d" % len(tris))
    lines += ["\ttri %d %d %d %d" % ((i,) + t) for i, t in enumerate(tris)]
    lines.append("\tnumweights %d" % len(weights))
    lines += ["\tweight %d %d %s ( %s )" % (i, w[0], number(w[1]), " ".join(number(v) for v in w[2]))
              for i, w in enumerate(weights)]
    lines += ["}"]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# A vertex-animated diamond between the camera and the arm: two frames, the second taller.
DIAMOND = "models/sample/diamond.md3"
DIAMOND_ORIGIN = (-176, -176, 0)


def diamond_md3(path):
    """An octahedron 48 units across standing on its lower point at the origin, in the wall
    texture, as a version-15 vertex-animated model: frame 0 is 64 units tall, frame 1 is 96; the
    positions are stored in 1/64 units."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = []
    for height in (64, 96):
        mid = height / 2
        frames.append([(24, 0, mid), (0, 24, mid), (-24, 0, mid), (0, -24, mid), (0, 0, height), (0, 0, 0)])
    tris = [(0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4), (1, 0, 5), (2, 1, 5), (3, 2, 5), (0, 3, 5)]
    st = [(0, 0.5), (0.25, 0.5), (0.5, 0.5), (0.75, 0.5), (0.5, 1), (0.5, 0)]
    shader = struct.pack("<64si", b"textures/sample/wall", 0)
    triangles = b"".join(struct.pack("<3i", *t) for t in tris)
    sts = b"".join(struct.pack("<2f", *t) for t in st)
    xyz = b"".join(struct.pack("<4h", int(x * 64), int(y * 64), int(z * 64), 0) for f in frames for x, y, z in f)
    ofs_shaders = 108
    ofs_tris = ofs_shaders + len(shader)
    ofs_st = ofs_tris + len(triangles)
    ofs_xyz = ofs_st + len(sts)
    surface_end = ofs_xyz + len(xyz)
    surface = struct.pack("<i64s10i", 0, b"diamond", 0, len(frames), 1, len(st), len(tris), ofs_tris, ofs_shaders,
                          ofs_st, ofs_xyz, surface_end) + shader + triangles + sts + xyz
    frame_records = b""
    for f in frames:
        top = max(v[2] for v in f)
        frame_records += struct.pack("<10f16s", -24, -24, 0, 24, 24, top, 0, 0, 0, top, b"frame")
    ofs_frames = 108
    ofs_surfaces = ofs_frames + len(frame_records)
    end = ofs_surfaces + len(surface)
    header = struct.pack("<4si64s9i", b"IDP3", 15, b"diamond", 0, len(frames), 0, 1, 0, ofs_frames, ofs_surfaces,
                         ofs_surfaces, end)
    assert len(header) == 108 and struct.calcsize("<i64s10i") == 108
    with open(path, "wb") as f:
        f.write(header + frame_records + surface)


# A patch of clutter on the floor beside the camera's path: stones and tufts placed by a fixed
# sequence, so every run builds the same picture.
STONE = "models/sample/stone.obj"
TUFT = "models/sample/tuft.obj"
PATCH = "models/sample/patch.clust"
PATCH_ORIGIN = (-176, -224, 0)


def stone_obj(path):
    """A low stone in OBJ text: an octahedron 6 units across and 2 units high."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    lines = ["# generated by make_sample_data.py", "usemtl textures/sample/wall",
             "v 3 0 0", "v -3 0 0", "v 0 2 0", "v 0 -0.5 0", "v 0 0 3", "v 0 0 -3",
             "vt 0 0", "vt 1 0", "vt 0.5 1"]
    for a, b, c in ((1, 3, 5), (3, 2, 5), (2, 4, 5), (4, 1, 5), (3, 1, 6), (2, 3, 6), (4, 2, 6), (1, 4, 6)):
        lines.append("f %d/1 %d/2 %d/3" % (a, b, c))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def tuft_obj(path):
    """A tuft of grass in OBJ text: two crossed blades 5 units high, both sides drawn."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    lines = ["# generated by make_sample_data.py", "usemtl textures/sample/crate",
             "v -2 0 0", "v 2 0 0", "v 0 5 0", "v 0 0 -2", "v 0 0 2",
             "vt 0 0", "vt 1 0", "vt 0.5 1"]
    for a, b, c in ((1, 2, 3), (2, 1, 3), (4, 5, 3), (5, 4, 3)):
        lines.append("f %d/1 %d/2 %d/3" % (a, b, c))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def clutter_patch(path, stuff_path):
    """The clutter type "sample/ground" of a stone and a tuft, and 160 of them scattered over a
    64-unit square around the patch's origin, each turned and tinted its own way."""
    os.makedirs(os.path.dirname(stuff_path), exist_ok=True)
    with open(stuff_path, "w") as f:
        f.write("stuffType sample/ground { model %s model %s }\n" % (STONE, TUFT))
    state = 12345
    lines = ["version 1", "surface {", "  NumInstances 160", "  StuffType sample/ground", "  InstanceList"]
    for _ in range(160):
        values = []
        for _ in range(4):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            values.append(state / 0x7FFFFFFF)
        x, y = (values[0] - 0.5) * 64, (values[1] - 0.5) * 64
        lines.append("  { Origin %.2f %.2f 0 Angles 0 %.1f 0 Color %.2f %.2f %.2f 1 }"
                     % (x, y, values[2] * 360, 0.7 + 0.3 * values[3], 0.8, 0.6 + 0.4 * values[3]))
    lines.append("}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# The panel of the map "test": the sample game draws it on the wall at y = 512, left of the column
# as the camera sees it (its face looks back along -y), 192 x 144 units around its centre, 2 units
# off the wall, with this text beside the crate texture.
PANEL_ORIGIN = (-150, 510, 112)
PANEL_TEXT = "zekt"


def placed_model(number_, model, origin):
    return ("// entity %d\n{\n\"classname\" \"func_static\"\n\"model\" \"%s\"\n\"origin\" \"%s\"\n}\n"
            % (number_, model, " ".join(map(str, origin))))


def map_world(path):
    camera_world(path, "-256 -256 8", "45",
                 more="// entity 2\n{\n\"classname\" \"speaker\"\n\"name\" \"hum\"\n"
                 "\"origin\" \"%s\"\n\"s_shader\" \"%s\"\n}\n" % (" ".join(map(str, SPEAKER_ORIGIN)), HUM_SHADER) +
                 placed_model(3, PYRAMID, PYRAMID_ORIGIN) + placed_model(4, COLUMN, COLUMN_ORIGIN) +
                 placed_model(5, BLOCK, BLOCK_ORIGIN) + placed_model(7, ARM, ARM_ORIGIN) +
                 placed_model(8, DIAMOND, DIAMOND_ORIGIN) + placed_model(9, PATCH, PATCH_ORIGIN) +
                 "// entity 6\n{\n\"classname\" \"func_effect\"\n\"fx\" \"%s\"\n\"origin\" \"%s\"\n}\n"
                 % (EFFECT, " ".join(map(str, EFFECT_ORIGIN))) +
                 "// entity 10\n{\n\"classname\" \"func_panel\"\n\"origin\" \"%s\"\n\"angle\" \"270\"\n"
                 "\"text\" \"%s\"\n}\n" % (" ".join(map(str, PANEL_ORIGIN)), PANEL_TEXT))


def floor_geometry(path, half, material, texcoord, more=(), extra_surfaces=((), ())):
    """A geometry file of one area: a square floor at height 0 centred on the origin, half units
    to each side, in material, its texture coordinates texcoord(x, y) at the corners; the lines of
    more follow the model. extra_surfaces: further materials and the lines of the surfaces that
    use them, after the floor in the area's model."""
    materials, surface_lines = extra_surfaces
    corners = [(-half, -half), (-half, half), (half, half), (half, -half)]
    verts = [(x, y, 0) + texcoord(x, y) + (0, 0, 1) for x, y in corners]
    lines = ["mapProcFile010", "", "materials %d" % (1 + len(materials)), '"%s"' % material]
    lines += ['"%s"' % m for m in materials]
    lines += ["", 'model { "_area0" %d 1 0' % (1 + len(materials)), "{ 0 0 4 6 0"]
    lines += ["( " + " ".join(number(c) for c in v) + " )" for v in verts]
    lines += ["0 1 2 0 2 3", "}"] + list(surface_lines) + ["}"] + list(more)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def flat_box_geometry(path):
    """The map "flat_box": one area whose floor is a 512-unit square at height 0 centred on the
    origin, in the test checker repeating every 128 units, seen from above."""
    floor_geometry(path, 256, "textures/test/checker_unlit", lambda x, y: (x / 128.0, y / 128.0))


def flat_box_world(path):
    """The camera 600 units above the floor's centre, looking straight down."""
    camera_world(path, "0 0 600", "0", "90")


# The map "lit_box": the floor of "flat_box" in a lit checker, a wall 8 units thick and 256 high
# standing across it under the view's vertical centre line, and one white point light of radius
# 1024 64 units above the floor, 128 units to the wall's left as the camera sees it. The camera
# looks down with yaw 0, so the screen's left is +y and its centre line is y = 0.
LIT_BOX_LIGHT = (0, 128, 64)
LIT_BOX_WALL = ((-256, -4, 0), (256, 4, 256))


def lit_box_geometry(path):
    """Two surfaces in one area: the floor, then the wall's six faces, each wound as the floor is
    (clockwise seen from outside)."""
    verts, indexes = [], []
    for corners, normal in box_faces(*LIT_BOX_WALL):
        base = len(verts)
        for x, y, z in reversed(corners):
            s = (x + y) / 64.0 if normal[2] == 0 else x / 64.0
            t = z / 64.0 if normal[2] == 0 else y / 64.0
            verts.append((x, y, z, s, t) + normal)
        indexes += [base, base + 1, base + 2, base, base + 2, base + 3]
    wall = ["{ 1 0 %d %d 0" % (len(verts), len(indexes))]
    wall += ["( " + " ".join(number(c) for c in v) + " )" for v in verts]
    wall += [" ".join(str(i) for i in indexes), "}"]
    floor_geometry(path, 256, "textures/test/checker_lit", lambda x, y: (x / 128.0, y / 128.0),
                   extra_surfaces=(["textures/test/wall_lit"], wall))


def lit_box_world(path):
    camera_world(path, "0 0 600", "0", "90",
                 more="// entity 2\n{\n\"classname\" \"light\"\n\"origin\" \"%s\"\n\"light_radius\" \"1024\"\n"
                 "\"texture\" \"lights/testWhite\"\n}\n" % " ".join(map(str, LIT_BOX_LIGHT)))


# The map "vono_terrain": a flat square of ground whose texture coordinates run from 0 to 1 across
# it, placed over the terrain texture by a 2 x 2 grid of the same corners. The texture itself,
# "vonotextures/sample_terrain.vono", is not made here: mkvono writes it (a binary file, loose in
# the base folder, since the texture seeks its records).
TERRAIN_HALF = 2048


def vono_terrain_geometry(path):
    h = TERRAIN_HALF
    floor_geometry(path, h, "textures/sample/terrain", lambda x, y: ((x + h) / (2.0 * h), (y + h) / (2.0 * h)),
                   ["", "vonoTextureInfo {", "( %d %d -16 ) ( %d %d 16 )" % (-h, -h, h, h), "2 2",
                    "( 0 0 ) ( 1 0 ) ( 0 1 ) ( 1 1 )", "}"])


def vono_terrain_world(path):
    """The camera 160 units above the centre, looking straight down: a texel of the finest level
    a pixel of a 640 x 480 view."""
    camera_world(path, "0 0 160", "0", "90")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sample_data.py <folder>")
    out = sys.argv[1]
    character_set(os.path.join(out, "textures/bigchars.tga"))
    console_background(os.path.join(out, "textures/console/background.tga"))
    splash(os.path.join(out, "textures/splash/splash.tga"))
    dither_images(os.path.join(out, "textures/common"))
    checker(os.path.join(out, "textures/sample/floor.tga"), (90, 90, 96, 255), (70, 70, 76, 255))
    checker(os.path.join(out, "textures/sample/wall.tga"), (120, 100, 80, 255), (100, 84, 66, 255))
    checker(os.path.join(out, "textures/sample/crate.tga"), (150, 110, 40, 255), (120, 86, 30, 255))
    os.makedirs(os.path.join(out, "fonts"), exist_ok=True)
    shutil.copyfile(DEJAVU + "DejaVuSans.ttf", os.path.join(out, "fonts/DejaVuSans.ttf"))
    os.makedirs(os.path.join(out, "maps"), exist_ok=True)
    map_world(os.path.join(out, "maps/test.world"))
    pyramid_obj(os.path.join(out, PYRAMID))
    column_lwo(os.path.join(out, COLUMN))
    block_ase(os.path.join(out, BLOCK))
    arm_md5mesh(os.path.join(out, ARM))
    diamond_md3(os.path.join(out, DIAMOND))
    stone_obj(os.path.join(out, STONE))
    tuft_obj(os.path.join(out, TUFT))
    clutter_patch(os.path.join(out, PATCH), os.path.join(out, "stuff/sample.stuff"))
    map_geometry(os.path.join(out, "maps/test.proc"))
    hum_wave(os.path.join(out, HUM_FILE))
    hum_shader(os.path.join(out, "sounds/sample.sndshd"))
    checker(os.path.join(out, "textures/test/checker.tga"), (255, 255, 255, 255), (64, 64, 64, 255))
    flat_box_world(os.path.join(out, "maps/flat_box.world"))
    flat_box_geometry(os.path.join(out, "maps/flat_box.proc"))
    lit_box_world(os.path.join(out, "maps/lit_box.world"))
    lit_box_geometry(os.path.join(out, "maps/lit_box.proc"))
    vono_terrain_world(os.path.join(out, "maps/vono_terrain.world"))
    vono_terrain_geometry(os.path.join(out, "maps/vono_terrain.proc"))


if __name__ == "__main__":
    main()
