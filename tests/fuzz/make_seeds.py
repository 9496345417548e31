#!/usr/bin/env python3
"""Writes the generated seed corpora of the fuzz entries: make_seeds.py OUTDIR writes OUTDIR/<entry>/<seed>.

Binary seeds are built here from what they mean (coded streams packed field by field, records with
their length prefixes), so no hand-made binary file is kept in the tree. Text seeds that read well
as files stay in tests/data/fuzz/<entry>/."""
import os
import struct
import sys

SEEDS = {}


def seed(entry, name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    SEEDS.setdefault(entry, {})[name] = data


class BitPacker:
    """Packs fields least significant bit first, as the bit-stream coders read them."""

    def __init__(self):
        self.bits = []

    def put(self, value, width):
        for i in range(width):
            self.bits.append((value >> i) & 1)
        return self

    def bytes(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, b in enumerate(self.bits):
            out[i >> 3] |= b << (i & 7)
        return bytes(out)


DEMO_TEXT = ("models/weapons/rifle textures/base/floor sound/steps/metal player " * 6 +
             "\x00" * 40 + "0123456789" * 8 + "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabcabcabcabc")

# ---- compressors: byte 0 picks the kind (0 bit stream, 1 run length, 2 zero-based run length,
# 3 Huffman, 4 arithmetic, 5 LZSS, 6 word-aligned LZSS, 7 LZW, 8 fixed Huffman); byte 1 with its
# top bit set picks a word width of 1 + its low four bits for the kinds that take one, and its low
# seven bits the read split. The rest is decoded as a coded stream and coded as plain data.
KIND_NAMES = ["bitstream", "runlength", "zerobased", "huffman", "arithmetic", "lzss", "lzss_aligned", "lzw",
              "fixedhuffman"]
WORD_KINDS = [1, 2, 5, 6]


def compressor(kind, body, width=8, split=0):
    flags = split & 0x7F
    if width != 8:
        flags |= 0x80 | (width - 1)
    return bytes([kind, flags]) + body


for kind, name in enumerate(KIND_NAMES):
    seed("fuzz_compressors", name + "_text", compressor(kind, DEMO_TEXT.encode(), split=3))
    seed("fuzz_compressors", name + "_short", compressor(kind, b"abcabcabc", split=0))
for kind in WORD_KINDS:
    for width in (1, 3, 4, 5, 7, 12, 16):
        seed("fuzz_compressors", "%s_words%d" % (KIND_NAMES[kind], width),
             compressor(kind, b"\x00\x00\x00\x05\x00\x07AAAAAB\xffCC", width))
# One plain byte 0xFF with 10-bit words, and a hostile word-aligned stream with 5-bit words: both
# once made the LZSS decoder write past its block.
seed("fuzz_compressors", "lzss_one_byte_wide_words", compressor(5, b"\xff", 10, 0x79))
seed("fuzz_compressors", "lzss_aligned_hostile_5bit", compressor(6, b"\x01\x00\x00\x00\xff", 5, 4))
# LZSS with 4-bit words whose last match runs past the end of the 65535-byte block.
block_end = BitPacker()
for _ in range(64):
    block_end.put(0, 1).put(0xF, 4)
for _ in range(3744):
    block_end.put(1, 1).put(35, 11).put(35 - 5, 5)
for w in (1, 2, 3, 4):
    block_end.put(0, 1).put(w, 4)
seed("fuzz_compressors", "lzss_match_past_block_end", compressor(5, block_end.bytes(), 4))
# LZSS matches before the block's start and of the word itself.
seed("fuzz_compressors", "lzss_match_before_block",
     compressor(5, BitPacker().put(0, 1).put(ord("a"), 8).put(1, 1).put(5, 11).put(0, 5).bytes()))
seed("fuzz_compressors", "lzss_match_offset_zero",
     compressor(5, BitPacker().put(0, 1).put(ord("a"), 8).put(1, 1).put(0, 11).put(0, 5).bytes()))
# LZW: 9-bit codes 65 and then 300, past the next free code.
seed("fuzz_compressors", "lzw_code_past_dictionary", compressor(7, BitPacker().put(65, 9).put(300, 9).bytes()))
# Run-length tokens cut short, escape runs and the longest runs.
seed("fuzz_compressors", "runlength_escape_runs", compressor(1, b"\xff\x41\x01\x42\xff\xff\x00\x43\xff\xff\xff\xff\x41"))
seed("fuzz_compressors", "zerobased_runs", compressor(2, b"\x00\x02\x05\x00\x00\x07\x00\xff\x00"))
seed("fuzz_compressors", "arithmetic_single", compressor(4, b"\x82"))
seed("fuzz_compressors", "fixedhuffman_long_codes", compressor(8, bytes(range(256)) * 2))

# ---- bit messages: byte 0 picks the reads, byte 1 the base/delta split, the rest is the message.
def cstr(text):
    return text.encode() + b"\x00"


seed("fuzz_bitmsg", "delta_dicts", bytes([1, 4]) + cstr("a") + cstr("1") + cstr("b") + cstr("2") + b"\x00" +
     cstr("b") + b"\x00\x07\xff\x12\x34")
seed("fuzz_bitmsg", "fields", bytes([6, 3]) + b"\xfd\x00" + cstr("abc") + cstr("a") + b"\xac\x20\x00\x00\x7f\x00\x00\x01Ul")
seed("fuzz_bitmsg", "all_reads", bytes([0xFE, 9]) + bytes(range(64)))

# ---- dictionaries: byte 0 bit 0 set reads the binary file form: a count, then each key and value
# as a string record (32-bit length and text).
def record(text):
    data = text.encode()
    return struct.pack("<i", len(data)) + data


seed("fuzz_dict", "binary", b"\x01" + struct.pack("<i", 2) + record("a") + record("1") + record("bb") + record("22"))
seed("fuzz_dict", "binary_cut", b"\x01" + struct.pack("<i", 5) + record("a")[:5])
seed("fuzz_dict", "binary_huge_length", b"\x01" + struct.pack("<i", 1) + struct.pack("<i", 0x7FFFFFFF) + b"a")

# ---- pack descriptions: byte 0 bit 1 set reads "binary.conf", else bit 0 set "pakmeta.conf", clear "addon.conf".
seed("fuzz_pack_description", "addon", '\x00// an addon\naddonDef {\n\t"0x1a2b3c4d"\n\t"DEADBEEF"\n}\n'
     'map "maps/island" {\n\t"pretty_name" "Island"\n\t"players" "16"\n}\n')
seed("fuzz_pack_description", "pakmeta", '\x01map "maps/a" { "k" "v" }\nmap "maps/b" { "k" "w" }\nteam "red" { }\n')
seed("fuzz_pack_description", "broken", '\x00addonDef { "0x12" 34 }\nmap "m" { "a" "1" "a" "2" }\nmap "n" { "unclosed')
seed("fuzz_pack_description", "cut_body", '\x01map "m" { "key" ')
seed("fuzz_pack_description", "binary_conf", '\x02// systems\n0 2 7 linux "3" -1 2.5\n')
seed("fuzz_pack_description", "binary_conf_unclosed", '\x02 2 "unclosed')

# ---- platform text: journal records (32-bit length and text) read back to back.
seed("fuzz_platform_text", "journal", record("hello") + record("abc"))
seed("fuzz_platform_text", "journal_short", struct.pack("<i", 1000) + b"abc")
seed("fuzz_platform_text", "console_lines", "echo a\nset x 1\r\n\x00quit\n" + "y" * 3000 + "\nlast")

# ---- command buffer: NUL-separated pieces, each buffered in the mode its first byte picks
# (0 now, 1 insert, 2 append, 3 as tokenized arguments).
seed("fuzz_cmdbuffer", "markers", 'set t "\n_execTokenized\n\x1f_endInsert\n\x1f_nextPart\nreset\nreset t\n'
     'toggle t a b c\nsetp\nsets "" x\n')
seed("fuzz_cmdbuffer", "modes", 'wait 3; echo later\n\x00\x01echo inserted\x00\x03say "x;y" $v\n')
# Values past the int range and NaN once reached an undefined conversion.
seed("fuzz_cmdbuffer", "set_5e55", "set x 5e55")
seed("fuzz_cmdbuffer", "set_nan", "set x nan\nset y -nan\nseta z inf\nset w 99999999999999999999")

# ---- precompiler: two bytes of lexer flags, then the script. A define's parameter list once read
# on into the next line and ran a redefinition there that freed the define being made.
seed("fuzz_parser", "redefine_inside_parameters", b"\x00\x00#define F(\n#define F(x) x\nF(0)\n")

# ---- map files: byte 0 picks the reader; bit 3 loads the text as a whole file.
seed("fuzz_mapfile", "whole_file", b"\x08Version 2\n{\n\"classname\" \"worldspawn\"\n{\n( 0 0 1 -16 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"m\" 0 0 0\n}\n}\n{\n\"classname\" \"light\"\n}\n")

# ---- command line: NUL-separated program arguments.
def argv(*args):
    return b"\x00".join(a.encode() for a in args)


seed("fuzz_cmdline", "sets_and_groups", argv("+set", "net_serverDedicated", "1", "+set", "x", "5e55", "+echo", "hi"))
seed("fuzz_cmdline", "quotes_and_separators", argv("+set", "rel_q", 'a"b;quit', "+echo", 'x"y;echo injected'))
seed("fuzz_cmdline", "language", argv("+set", "sys_lang", "english; quit; ", "+seta", "sys_lang", " french\n"))
seed("fuzz_cmdline", "safe_and_many", argv(*(["+safe"] + ["+wait"] * 40 + ["+cvar_restart"])))
seed("fuzz_cmdline", "no_plus", argv("first", "second", "+", "", "+set"))

# ---- console input: the bytes that arrive on standard input.
seed("fuzz_console_input", "lines", "echo a\nset x 1\nquit")
seed("fuzz_console_input", "nul_and_controls", b"\x00quit\n\x1b[A\x7f\x01echo\tok\r\n")
seed("fuzz_console_input", "overlong", "echo " + "x" * 1020 + "quit\n" + "y" * 5000 + "\nnext\n")
seed("fuzz_console_input", "many_lines", "// comment\n" * 4000)

# ---- pid lock record: a 32-bit little-endian length and the decimal digits.
seed("fuzz_pid_record", "valid", record("12345"))
seed("fuzz_pid_record", "long_length", struct.pack("<I", 6) + b"12345")
seed("fuzz_pid_record", "not_digits", record("../1"))
seed("fuzz_pid_record", "huge", struct.pack("<I", 0xFFFFFFFF) + b"1")
seed("fuzz_pid_record", "empty", b"")

# ---- Base64 text.
seed("fuzz_base64", "plain", "aGVsbG8gd29ybGQ=")
seed("fuzz_base64", "blanks", "aGVs bG8g\nd29y bGQ")
seed("fuzz_base64", "cut", "aGVsbG8gd29ybG")
seed("fuzz_base64", "junk", "\xff\x80!!@@==aa")

# ---- binary declaration files ("DCLB" 3): a directory of (type, name, is text, offset) and one
# block a declaration; text blocks hold the text and its zero byte, stream blocks packed tokens.
def decl_binary(entries, checksum=7, count=None):
    def text(t):
        return struct.pack("<i", len(t)) + t.encode()
    head_len = 16 + sum(len(text(t)) + len(text(n)) + 1 + 4 for t, n, _, _ in entries)
    directory, blocks, at = b"", b"", head_len
    for type_name, name, is_text, body in entries:
        directory += text(type_name) + text(name) + bytes([1 if is_text else 0]) + struct.pack("<I", at)
        if is_text:
            block = struct.pack("<II", len(body) + 1, len(body) + 1) + body.encode() + b"\0"
        else:
            block = struct.pack("<II", len(body) * 4, len(body)) + body
        blocks += block
        at += len(block)
    n = len(entries) if count is None else count
    return struct.pack("<iiii", 0x424C4344, 3, checksum, n) + directory + blocks


seed("fuzz_decl_binary", "text_blocks", decl_binary([("value", "a", True, "value a { 1 2 }"),
                                                     ("atmosphere", "sky", True, "atmosphere sky { sun 1 } ")]))
seed("fuzz_decl_binary", "stream_block", decl_binary([("value", "a", False, bytes(range(40)))]))
seed("fuzz_decl_binary", "unknown_type", decl_binary([("nothing", "x", True, "x { }")]))
seed("fuzz_decl_binary", "big_count", decl_binary([("value", "a", True, "value a { }")], count=0x7fffffff))
seed("fuzz_decl_binary", "token_cache", struct.pack("<iiII", 0x48434244, 2, 64, 8) + bytes(range(8)))

# ---- localized strings: the declaration's text, a NUL, then a language file.
seed("fuzz_locstr", "found", "{ text \"#str_00001\" arguments 2 }\x00{\n\"#str_00001\" \"Hello %1 and %2 [remark]&lbr%10&rbr\"\n}\n")
seed("fuzz_locstr", "missing", "{ text \"#str_9\" }\x00{\n\"#str_1\" \"a\"\n}\n")
seed("fuzz_locstr", "broken", "{ text \"#str_1\" arguments\x00{\n\"#str_1\" \"unterminated\n")
seed("fuzz_locstr", "brackets", "{ text \"#str_1\" }\x00{\n\"#str_1\" \"]%1[%2]%%3[\"\n}\n")

# ---- declaration types: byte 0 picks the type (table, skin, entityDef, articulatedFigure,
# stuffType, decal, surfaceType, imposter, imposterGenerator, modelExport), the rest is its text.
DECL_TYPE_SEEDS = [
    ("table", "{ clamp snap { 0, 0.5, 1 } discontinuous }"),
    ("skin", "{ * textures/red textures/a textures/b }"),
    ("entity_def", "{ \"inherit\" \"fuzz\" \"inherit2\" \"other\" \"a\" \"1\" }"),
    ("figure", "{ settings { model \"m\" friction 0.1, 0.2, 0.3, 0.4 contents solid, none, corpse }\n"
               " body \"torso\" { joint \"origin\" model cone( -bonedir( \"a\", \"b\" ), ( 1, 2, 3 ), 5 )"
               " inertiaScale ( 1 0 0 0 1 0 0 0 1 ) }\n"
               " universalJoint \"u\" { shafts ( 0, 0, 1 ), joint( \"x\" ) pyramidLimit ( 1, 0, 0 ), 1, 2, 3 }\n"
               " spring \"s\" { anchor1 bonecenter( \"a\", \"b\" ) restLength 3 } }"),
    ("stuff_type", "{ model a Model b randomizeAngles lod fuzz }"),
    ("decal", "{ material m gridSize 4, 2 image 1, 1, 2, 1 startColor ( 1 0 0 ) size 1, 2 }"),
    ("surface_type", "{ type metal properties { \"a\" \"b\" } }"),
    ("imposter", "{ material m origin 1 2 3 SubImage { min 0 0 texCoord 0 0 texCoord 1 0 texCoord 1 1 texCoord 0 1 } }"),
    ("imposter_generator", "{ sourceModel m vertexColored tileSize 64 32 noBump 1 }"),
    ("model_export", "{ mode zekt 3 { solid remap m } _default { nonsolid } }"),
]
for i, (name, text) in enumerate(DECL_TYPE_SEEDS):
    seed("fuzz_decltypes", name, bytes([i]) + text.encode("utf-8"))

# ---- the sheet editor's "preferences" string maps, as its preference manager writes them.
PREFERENCES_SEEDS = [
    ("prefs_empty", "{\n}\n"),
    ("prefs_tool_properties", "{\n\t\"classname\"\t\"zuAtlasPreferences\"\n\t\"closeengineonexit\"\t\"1\"\n}\n"),
    ("prefs_placement", "{\n\t\"MainWindow\"\t\"0 0 1024 768 1\"\n\t\"Toolbars.2006\"\t\"1\"\n"
                        "\t\"PropertyEditor\"\t\"0 0 348 417 1\"\n}\n"),
    ("prefs_mru", "{ \"file0\" \"atlas/a b.atlas\" \"file0\" \"again\" }"),
    ("prefs_cut", "{ \"key\" }"),
    ("prefs_bare_key", "{ key \"value\" }"),
]
for name, text in PREFERENCES_SEEDS:
    seed("fuzz_decltypes", name, bytes([13]) + text.encode("utf-8"))
seed("fuzz_decltypes", "figure_cut", bytes([3]) + b"{ body \"a\" { joint \"x\" model box( ( 1, 2")

# ---- materials: the body of one material declaration.
MATERIAL_SEEDS = [
    ("stages", "{ sort postProcess { blend GL_SRC_ALPHA , GL_ONE blendFunc max depthFunc equal maskColor }"
               " { blend lighten fillMode lines 2 cullFace front maskDepth writeDepth alphaToCoverage } }"),
    ("globals", "{ description \"a b\" qer_editorimage x.tga\n twoSided water portal vis\n"
                " surfaceColor ( 1 0.5 0 ) decalInfo 1 2 ( 1 1 1 1 ) ( 0 0 0 0 )\n"
                " parmName 3 tint color 1 0 0\n parmName 4 s float - 2 3\n deform turbulent t 1 2 3\n"
                " polygonOffset\n { alphaTest 0.5 map x.tga } }"),
    ("lights", "{ fogLight refractable { } { } guisurf entity2 DECAL_MACRO renderbump -size 1 2 m.lwo }"),
    ("expressions", "{ deform flare 2 * parm0 { if ( parm4 > 0.5 && time < 3 ) alphaTest ( 8 - 4 - 2 ) / 3 % 0"
                    " specularPower t[ time * -0.5 ] } { alphaTest - time } }"),
    ("cvar_conditions", "{ { if cvar ( com_makingBuild >= 1 ) blend add } { if cvar ! r_useShadowMaps { x } }"
                        " { if cvar ( s_volume == \"\" ) } { if cvar ( a ~ b } }"),
    ("bindings", "{ { map _default v 1 , parm1 , 2 color 0.5, 0, 0, 1 vertexColor destinationBuffer 1 }"
                 " { diffuseMap x.tga bumpDetailMap y.tga alphaTest 0.5 scroll time, 0 } { a 1 } }"),
    ("matrices", "{ twoSided { map x scale 2, 3 translate 0.5, 0.25 rotate time centerScale 2, 2"
                 " textureMatrix warp { shear 1, 2 matrix 1, 2, 3, 4, 5, 6 } alphaTest 0.5 } }"),
    ("implicit", "{ diffusemap d.tga bumpmap b.tga specularmap s.tga lightFalloffImage makeIntensity( f.tga )\n"
                 " subviewInfo _default 1 2 { program amb map x } }"),
    ("programs", "{ { program nowhere } { colored rgba 0.5 } { textureMatrix warp { identity } }"
                 " { vonoTexture t imgSequence a } }"),
    ("sequences", "{ { imgSequence rate 2 a.tga clamp b.tga heightmap( c.tga, 4 ) } { imgSequence rate }"
                  " { map addnormals( x.tga, heightmap( y.tga, 2 ) ) diffuseMap makeAlpha( z ) } }"),
    ("broken", "{ { blend GL_FOO, GL_BAR } sparkle"),
    ("cut", "{ { fillMode lines"),
    ("decal_times_overflow", "{ decalInfo 1 666666101 ( 1 1 1 1 ) ( 0 0 0 0 ) }"),
]
for name, text in MATERIAL_SEEDS:
    seed("fuzz_material", name, text)

# ---- liquid parameter files: every key, and each kind of refused value.
LIQUID_SEEDS = [
    ("every_key", "seed 7\nsize_x 512 size_y 256\nverts_x 9 verts_y 5\nliquid_type 2\ndensity 0.9\n"
                  "drop_height 3\ndrop_radius 2\ndrop_delay 0.05\nshader \"water\"\nupdate_rate 30\n"),
    ("empty", ""),
    ("comments", "// a pool\n/* rate */ update_rate 60 liquid_type 3\n"),
    ("refused", "verts_x 1\n"),
    ("unknown", "ripples 4\n"),
]
for name, text in LIQUID_SEEDS:
    seed("fuzz_liquid", name, text)

# ---- image programs over the entry's files a.tga, b.tga (4 x 4), c.tga (8 x 2), d.tga (1 x 1),
# grey.tga and black.tga.
IMAGE_PROGRAM_SEEDS = [
    ("file", "a.tga"),
    ("normals", "addnormals( heightmap( a.tga, 4 ), smoothnormals( grey.tga ) )"),
    ("perturbate", "perturbatenormals( heightmap( b.tga, y ), heightmap( c.tga, 2 ) )"),
    ("arithmetic", "add( scale( a.tga, 0.5, x, 1, 1 ), add( b.tga, 10, -20, 300, 0 ) )"),
    ("sizes", "mulAlpha( c.tga, d.tga )"),
    ("bytes", "premultiplyAlpha( makeAlpha( makeIntensity( invertColor( invertAlpha( stripAlpha( black.tga ) ) ) ) ) )"),
    ("missing", "add( a.tga, nowhere.tga )"),
    ("deep", "invertAlpha( " * 40 + "a.tga" + " )" * 40),
    ("cut", "heightmap( a.tga,"),
    ("long", "add( a.tga, " + "x" * 300 + " )"),
]
for name, text in IMAGE_PROGRAM_SEEDS:
    seed("fuzz_image_program", name, text)

# ---- frequency builder: any sample file.
seed("fuzz_buildfrequencies", "text", DEMO_TEXT)
seed("fuzz_buildfrequencies", "all_bytes", bytes(range(256)) * 3)
seed("fuzz_buildfrequencies", "one_byte", b"\x07")
seed("fuzz_buildfrequencies", "empty", b"")


# ---- demo reader: byte 0 holds the switches (bit 0 read through the Huffman coder, bit 1 code the
# body with it first, bit 2 preload, bit 3 log); in the body each value follows an int naming its
# reader: 1 int, 2 unsigned, 3 short, 4 unsigned short, 5 char, 6 unsigned char, 7 float, 8 bool,
# 9 string, 10..14 vec2/vec3/vec4/vec6/mat3, 15 hash string, 16 dictionary, 0 the end.
class Demo:
    """Writes a demo stream value by value, with the string table the reader keeps."""

    def __init__(self):
        self.out = bytearray()
        self.table = []

    def op(self, n):
        self.out += struct.pack("<i", n)
        return self

    def raw(self, fmt, *values):
        self.out += struct.pack("<" + fmt, *values)
        return self

    def string(self, text, length=None):
        data = text.encode("utf-8")
        self.out += struct.pack("<i", len(data) if length is None else length) + data
        return self

    def hash_string(self, text, index=None):
        if index is not None:
            return self.raw("i", index)
        if text in self.table:
            return self.raw("i", self.table.index(text))
        self.table.append(text)
        return self.raw("i", -1).string(text)

    def dict(self, pairs, count=None):
        self.raw("i", len(pairs) if count is None else count)
        for k, v in pairs:
            self.hash_string(k).hash_string(v)
        return self


def every_value():
    d = Demo()
    d.op(1).raw("i", -7).op(2).raw("I", 0xDEADBEEF).op(3).raw("h", -3).op(4).raw("H", 65000)
    d.op(5).raw("b", 65).op(6).raw("B", 250).op(7).raw("f", 1.5).op(8).raw("B", 1)
    d.op(9).string("models/box.lwo").op(10).raw("2f", 1, 2).op(11).raw("3f", 1, 2, 3)
    d.op(12).raw("4f", 1, 2, 3, 4).op(13).raw("6f", *range(6)).op(14).raw("9f", *range(9))
    d.op(15).hash_string("textures/base/floor").op(15).hash_string("textures/base/floor")
    d.op(16).dict([("classname", "light"), ("name", "light_1"), ("origin", "0 0 64")])
    d.op(17).op(0)
    return bytes(d.out)


for flags, name in ((0, "plain"), (4, "plain_preloaded"), (8, "plain_logged"), (3, "coded"), (7, "coded_preloaded")):
    seed("fuzz_demofile", "every_value_" + name, bytes([flags]) + every_value())
seed("fuzz_demofile", "empty", b"\x00")
seed("fuzz_demofile", "end_only", b"\x00" + struct.pack("<i", 0))
seed("fuzz_demofile", "bad_hash_index", b"\x04" + bytes(Demo().op(15).hash_string(None, 3).out))
seed("fuzz_demofile", "hash_index_below", b"\x03" + bytes(Demo().op(15).hash_string(None, -2).out))
seed("fuzz_demofile", "string_past_end", b"\x00" + bytes(Demo().op(9).string("abc", 0x7FFFFFFF).out))
seed("fuzz_demofile", "coded_string_past_end", b"\x03" + bytes(Demo().op(9).string("abc", 0x7FFFFFFF).out))
seed("fuzz_demofile", "negative_string", b"\x00" + bytes(Demo().op(9).string("", -1).out))
seed("fuzz_demofile", "dict_count_past_end", b"\x00" + bytes(Demo().op(16).dict([("a", "b")], 1 << 30).out))
seed("fuzz_demofile", "coded_dict_count_past_end", b"\x03" + bytes(Demo().op(16).dict([("a", "b")], 1 << 30).out))
seed("fuzz_demofile", "value_cut_short", b"\x00" + bytes(Demo().op(14).raw("3f", 1, 2, 3).out))
seed("fuzz_demofile", "garbage_through_coder", b"\x01" + bytes(range(256)))

# ---- image files: byte 0 of a fuzz_image_files seed picks the decoder (0 TGA, 1 BMP, 2 PCX).
def picture(w, h):
    return [((x * 37 + y * 11) & 255, (x * 5) & 255, (y * 9) & 255, (x ^ y) & 255) for y in range(h) for x in range(w)]


def tga(w, h, kind=2, bits=32, top=False, ids=0, rle=False):
    head = struct.pack("<BBBHHBHHHHBB", ids, 0, 10 if rle else kind, 0, 0, 0, 0, 0, w, h, bits, 0x20 if top else 0)
    texels = []
    for r in range(h):
        y = r if top else h - 1 - r
        for t in picture(w, h)[y * w:(y + 1) * w]:
            texels.append(bytes([t[0]]) if bits == 8 else bytes([t[2], t[1], t[0]] + ([t[3]] if bits == 32 else [])))
    body = b""
    if rle:
        # Runs of three equal texels, then raw packets of two, both crossing row ends.
        i = 0
        while i < len(texels):
            body += bytes([0x82]) + texels[i] + bytes([1]) + b"".join(texels[i + 1:i + 3])
            i += 5
    else:
        body = b"".join(texels)
    return head + b"I" * ids + body


def bmp(w, h, bits):
    stride = (w * bits // 8 + 3) & ~3
    offset = 1078 if bits == 8 else 54
    rows = b""
    for r in range(h):
        row = b""
        for t in picture(w, h)[(h - 1 - r) * w:(h - r) * w]:
            if bits == 8:
                row += bytes([t[0]])
            elif bits == 16:
                row += struct.pack("<H", ((t[0] >> 3) << 10) | ((t[1] >> 3) << 5) | (t[2] >> 3))
            else:
                row += bytes([t[2], t[1], t[0]] + ([t[3]] if bits == 32 else []))
        rows += row + b"\0" * (stride - len(row))
    palette = bytes((i * 3 + c) & 255 for i in range(256) for c in range(4)) if bits == 8 else b""
    size = offset + len(rows)
    head = b"BM" + struct.pack("<IIIIiiHHIIiiII", size, 0, offset, 40, w, h, 1, bits, 0, len(rows), 0, 0, 0, 0)
    return head + palette + rows


def pcx(w, h):
    head = struct.pack("<BBBBHHHH", 10, 5, 1, 8, 0, 0, w - 1, h - 1) + b"\0" * 116
    body = b""
    for y in range(h):
        body += bytes([0xC0 | 3, y & 0xFF]) + bytes((x * 7) & 0x3F for x in range(w - 3)) + bytes([0xC1, 200])
    return head + body + bytes(i & 255 for i in range(768))


for name, data in [("tga32", tga(5, 3)), ("tga24_top_ids", tga(4, 4, bits=24, top=True, ids=5)),
                   ("tga_grey", tga(6, 2, kind=3, bits=8)), ("tga_grey24", tga(3, 3, kind=3, bits=24)),
                   ("tga_rle32", tga(7, 3, rle=True)), ("tga_rle24", tga(6, 5, bits=24, rle=True)),
                   ("tga_huge_header", tga(1, 1)[:12] + struct.pack("<HH", 65535, 65535) + bytes([32, 0]) + b"\0" * 82),
                   ("tga_rle_past_end", tga(8, 8, rle=True)[:40])]:
    seed("fuzz_image_files", name, b"\x00" + data)
for bits in (8, 16, 24, 32):
    seed("fuzz_image_files", "bmp%d" % bits, b"\x01" + bmp(5, 3, bits))
seed("fuzz_image_files", "bmp_size_lie", b"\x01" + bmp(4, 4, 24)[:2] + struct.pack("<I", 1 << 20) + bmp(4, 4, 24)[6:])
seed("fuzz_image_files", "bmp_negative_height", b"\x01" + bmp(4, 4, 32)[:22] + struct.pack("<i", -4) + bmp(4, 4, 32)[26:])
seed("fuzz_image_files", "pcx", b"\x02" + pcx(9, 4))
seed("fuzz_image_files", "pcx_runs_past_end", b"\x02" + pcx(9, 4)[:140])


# ---- surface-tree Targa sources: byte 5 of fuzz_surfacetree, then two page rectangles (x, y, w,
# h as little-endian 16-bit words), then the file; the entry's maximum image size is 16.
def rects(*values):
    return struct.pack("<8h", *values)


seed("fuzz_surfacetree", "tga_window_bottom_left", b"\x05" + rects(20, 3, 8, 4, -4, 30, 50, 9) + tga(24, 40, bits=24))
seed("fuzz_surfacetree", "tga_window_top_left_alpha", b"\x05" + rects(0, 0, 16, 16, 10, 10, 14, 30) + tga(30, 20, bits=32, top=True, ids=5))
seed("fuzz_surfacetree", "tga_grey_whole", b"\x05" + rects(0, 0, 4, 4, 1, 1, 2, 2) + tga(6, 5, kind=3, bits=8))
seed("fuzz_surfacetree", "tga_rle", b"\x05" + rects(0, 0, 8, 8, 0, 0, 1, 1) + tga(20, 20, bits=24, rle=True))
seed("fuzz_surfacetree", "tga_short", b"\x05" + rects(0, 0, 40, 40, 2, 2, 3, 3) + tga(40, 40, bits=24)[:-7])


def dds(w, h, mips, code=b"", pf_flags=0, bits=0, levels=b"", mip_flag=True):
    pf = struct.pack("<II4sI", 32, pf_flags | (4 if code else 0), code or b"\0\0\0\0", bits) + b"\0" * 16
    head = struct.pack("<IIIIIIII", 0x20534444, 124, 0x1007 | (0x20000 if mip_flag else 0), h, w, 0, 0, mips)
    return head + b"\0" * 44 + pf + struct.pack("<IIIII", 0x1000, 0, 0, 0, 0) + levels


def blocks(w, h, size, mips):
    out = b""
    for _ in range(mips):
        out += bytes(range(256)) * (((w + 3) // 4) * ((h + 3) // 4) * size // 256 + 1)
        w, h = max(w // 2, 1), max(h // 2, 1)
    return out


seed("fuzz_dds", "dxt1_mips", dds(16, 8, 5, b"DXT1", levels=blocks(16, 8, 8, 5)))
seed("fuzz_dds", "dxt5", dds(8, 8, 1, b"DXT5", levels=blocks(8, 8, 16, 1)))
seed("fuzz_dds", "ati2_no_count", dds(8, 4, 0, b"ATI2", levels=blocks(8, 4, 16, 1), mip_flag=False))
seed("fuzz_dds", "bgra8", dds(4, 4, 3, pf_flags=0x41, bits=32, levels=bytes(64 + 16 + 4) * 4))
seed("fuzz_dds", "mip_count_zero", dds(8, 8, 0, b"DXT1", levels=blocks(8, 8, 8, 1)))
seed("fuzz_dds", "levels_past_end", dds(1024, 1024, 11, b"DXT5", levels=bytes(300)))
seed("fuzz_dds", "unknown_code", dds(4, 4, 1, b"ABCD", levels=bytes(16)))
seed("fuzz_dds", "short_header", dds(4, 4, 1, b"DXT1")[:100])


# ---- render demos: byte 0 preloads; then the stream of channel-tagged render records.
def render_record(command, payload=b""):
    return struct.pack("<ii", 1, command) + payload


def load_map(name, version=5):
    data = name.encode()[:255]
    return render_record(10, struct.pack("<i", version) + data + b"\x00" * (256 - len(data)))


def render_view(time):
    return render_record(1, struct.pack("<H4i2f2f3f9f4?i4fi", 0, 0, 0, 640, 480, 90, 73.7, 0, 0, 0, 0, 64,
                                        1, 0, 0, 0, 1, 0, 0, 0, 1, False, False, False, False, time, 0, 0, 0, 0, 0))


FRAME = render_view(100) + render_record(18) + render_record(14)
seed("fuzz_renderdemo", "three_frames", b"\x01" + load_map("maps/test") + FRAME * 3 + struct.pack("<i", 0))
seed("fuzz_renderdemo", "crop_capture", b"\x00" + load_map("maps/test") + render_record(11, struct.pack("<3i", 256, 256, 1)) +
     render_record(13, struct.pack("<i", -1) + struct.pack("<i", 7) + b"___NULL" + struct.pack("<i", 0)) +
     render_record(12) + render_record(14))
seed("fuzz_renderdemo", "old_version", b"\x00" + load_map("maps/test", 4))
seed("fuzz_renderdemo", "unsafe_map", b"\x00" + load_map("../../etc/passwd"))
seed("fuzz_renderdemo", "unknown_command", b"\x00" + render_record(17))
seed("fuzz_renderdemo", "cut_short", b"\x00" + load_map("maps/test")[:40])


# The definition records as the render world writes them (entity, light, effect), the model a demo
# defines and an area's cube map, each reaching its reader in the playback world.
def demo_record(d, command):
    return d.raw("ii", 1, command)


def entity_record(d, handle, model=None, replacement=None, skin=None, joints=0, num_joints=None, emitter=None):
    demo_record(d, 2).raw("iii", handle, 1 if model else 0, 77)
    d.raw("6f", -8, -8, -8, 8, 8, 8).raw("ii", 0, 0).raw("5H", 2, 3, 4, 5, 6)
    d.raw("3f", 150, 40, 12).raw("9f", 0, 1, 0, -1, 0, 0, 0, 0, 1)
    d.raw("4i", 1 if replacement else 0, 0, 1 if skin else 0, 0 if emitter is None else 1)
    d.raw("12f", *[0.25 * i for i in range(12)]).raw("i", 5)
    d.raw("ii", joints if num_joints is None else num_joints, 1 if joints else 0).raw("f", 2.5)
    d.raw("7?", True, False, True, False, False, False, True).raw("iII", 4000, 0xDEADBEEF, 0x12)
    for name in (replacement, skin, model):
        if name:
            d.hash_string(name)
    if emitter is not None:
        d.raw("i", emitter)
    for j in range(joints):
        d.raw("12f", *[j * 12 + k * 0.5 for k in range(12)])
    return d


def light_record(d, handle, material=None):
    demo_record(d, 4).raw("i", handle).raw("9f", 1, 0, 0, 0, 1, 0, 0, 0, 1).raw("3f", 60, 50, 50)
    d.raw("HH", 9, 3).raw("6?", True, False, True, False, False, False).raw("3f", 40, 40, 40).raw("3f", 0, 0, 0)
    d.raw("15f", *range(15)).raw("iii", 12, -4, 1 if material else 0)
    d.raw("12f", *[1.0 - 0.05 * i for i in range(12)]).raw("ii", 0, 0)
    if material:
        d.hash_string(material)
    return d


def effect_record(d, handle, effect=None):
    demo_record(d, 6).raw("ii", handle, 1 if effect else 0).raw("HHi", 4, 6, 3)
    d.raw("3f", 20, 30, 40).raw("9f", 1, 0, 0, 0, 1, 0, 0, 0, 1).raw("13f", *[1.5 * i for i in range(13)])
    d.raw("??", False, True).raw("Hf", 321, 0.75).raw("12f", 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0)
    if effect:
        d.hash_string(effect)
    return d


def model_record(d, name, material, triangles=1):
    demo_record(d, 15).hash_string(name).raw("i", 1).hash_string(material)
    d.raw("i", 3 * triangles).raw("%di" % (3 * triangles), *([0, 1, 2] * triangles)).raw("i", 3)
    for x, y in ((0, 0), (16, 0), (0, 16)):
        d.raw("3f2f2f3f4f", x, y, 0, x / 16, y / 16, 0, 0, 0, 0, 1, 1, 0, 0, 1).raw("8B", 255, 128, 0, 255, 0, 0, 0, 0)
    return d


def frame_end(d):
    return demo_record(d, 14)


def defs_demo(*writers):
    d = Demo()
    d.out += load_map("maps/test")
    for write in writers:
        write(d)
    frame_end(d).raw("i", 0)
    return bytes(d.out)


seed("fuzz_renderdemo", "entity_full", b"\x00" + defs_demo(
    lambda d: model_record(d, "models/demo/tri", "textures/tri"),
    lambda d: entity_record(d, 40, model="models/demo/tri", replacement="textures/replace", skin="skins/red",
                            joints=4, emitter=3),
    lambda d: entity_record(d, 41)))
seed("fuzz_renderdemo", "entity_joints_past_end", b"\x00" + defs_demo(lambda d: entity_record(d, 2, num_joints=1 << 30)))
seed("fuzz_renderdemo", "entity_negative_handle", b"\x00" + defs_demo(lambda d: entity_record(d, -1)))
seed("fuzz_renderdemo", "light", b"\x01" + defs_demo(lambda d: light_record(d, 0, "lights/round"),
                                                     lambda d: light_record(d, 3)))
seed("fuzz_renderdemo", "effect", b"\x00" + defs_demo(lambda d: effect_record(d, 0, "effects/spark"),
                                                      lambda d: effect_record(d, 7)))
seed("fuzz_renderdemo", "model_and_cube_map", b"\x00" + defs_demo(
    lambda d: model_record(d, "models/demo/two", "textures/two", triangles=2),
    lambda d: demo_record(d, 21).raw("i", 0).hash_string("env/sky"),
    lambda d: demo_record(d, 16).raw("ii", 1, 1)))


# ---- fonts: byte 0 of a fuzz_font_file seed says 0 a ".font" description, 1 a face file.
seed("fuzz_font_file", "description", b"\x00file fonts/DejaVuSans.ttf\nfaceIndex 0\nscale 1.5\n")
seed("fuzz_font_file", "unknown_key", b"\x00file fonts/DejaVuSans.ttf\nsize 12\n")
seed("fuzz_font_file", "escaping_path", b"\x00file ../fonts/DejaVuSans.ttf\n")
seed("fuzz_font_file", "negative_face", b'\x00"file" "fonts/DejaVuSans.ttf" faceIndex -1\n')
seed("fuzz_font_file", "not_a_face", b"\x01OTTO" + bytes(60))
seed("fuzz_font_file", "unterminated_string", b'\x00file "abc')
# Face seeds are cut from the installed DejaVu Sans (fonts-dejavu-core), never kept in the tree.
DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
if os.path.exists(DEJAVU_SANS):
    with open(DEJAVU_SANS, "rb") as f:
        face = f.read()
    seed("fuzz_font_file", "face_whole", b"\x01" + face)
    seed("fuzz_font_file", "face_header_only", b"\x01" + face[:4096])
    seed("fuzz_font_file", "face_tables_cut", b"\x01" + face[: len(face) // 3])

# ---- map-environment declarations, kinds 10 (surface-type map), 11 (atmosphere), 12 (ambient cube map).
MAPENV_SEEDS = [
    ("stmap_rects", 0, "{ width 64 height 32 rect { surfaceType metal surfaceColor (1 0 0) coords (0 0) (32 32) } }"),
    ("stmap_winding", 0, "{ winding { surfaceType rock coords 3 { (0 0) (10 10) (10 0) } } }"),
    ("stmap_bad_count", 0, "{ winding { coords 99 { (0 0) } } }"),
    ("stmap_winding_parse_error", 0, "{ winding x }"),
    ("stmap_rect_parse_error", 0, "{ rect x }"),
    ("atmosphere_full", 1, "{ sunDir ( 1 2 3 ) sunColor ( 1 1 1 ) sunFlareZen 270 postProcessParms { tint ( 1 1 1 ) "
                           "glareParms ( 1 2 3 4 ) } cloudLayer sky/a { style skybox parms 2 ( 1 2 ) } "
                           "precipitationLayer { type 2 maxParticles 10 } windAngle 40 }"),
    ("atmosphere_cloud_parms", 1, "{ cloudLayer sky/a { parms 2147483647 ( 1 ) } }"),
    ("cubemap_lights", 2, "{ ambientLight { color 1 0 0 direction 0 0 1 name key } indoors envMap env/x "
                          "ambientColor 0.1 0.2 0.3 highLightColor 1 1 1 }"),
    ("cubemap_bad_light", 2, "{ ambientLight { colour 1 } }"),
    # Texts as the atmosphere editor saves them: every field, a cloud layer with its twelve
    # parameters, a precipitation layer, and a cube map's lights.
    ("atmosphere_editor_written", 1, 'atmosphere clear {\n\tsunDir ( -0.2961981297 -0.8137976527 0.5 )\n\tsunColor ( 0 0 0 )\n\tsunHaloScale 0.400000006\n\tsunHaloBias 0\n\tsunSpriteSize 12600\n\tsunFlareSize 0\n\tsunFlareTime 0\n\tenableSunFlareAziZen 0\n\tsunFlareAzi 45.5\n\tsunFlareZen 0\n\tpostProcessParms {\n\t\ttint ( 1 1 1 )\n\t\tsaturation 1\n\t\tcontrast 1.5\n\t\tglareParms ( 0.8399999738 1 0 1 )\n\t\tglareBases ( 0.3000000119 0.3000000119 0.6999999881 0.9000000358 )\n\t}\n\tfogDistHalf 4321\n\tfogHeightHalf 400\n\tfogHeightOffset 1000\n\tfogColor ( 0 0 0 )\n\tfogStart 150000\n\tfogEnd 40000\n\tfarClip 0\n\tisNight 0\n\tdrawAtmosphereLast 1\n\twindAngle 400\n\twindAngleDev 10\n\twindStrength 12.75\n\twindStrengthDev 20\n\tcloudLayer "sky/clouds" {\n\t\tstyle skybox\n\t\tparms 12 ( 0.5 0 0 1 0.5 0 0 0.1000000015 0.200000003 0.3000000119 1 1 )\n\t}\n\tprecipitationLayer {\n\t\ttype 2\n\t\tmaxParticles 4000\n\t\theightMin 3\n\t\theightMax 5\n\t\tweightMin 1.5\n\t\tweightMax 2.5\n\t\ttimeMin 0\n\t\ttimeMax 500\n\t\twindScale 36\n\t\tgustWindScale 40\n\t\tfallMin 55\n\t\tfallMax 105\n\t\ttumbleStrength 24\n\t\tprecipitationDistance 1000\n\t}\n}\n'),
    ("cubemap_editor_written", 2, 'ambientCubeMap copy_of_day {\n\tambientLight {\n\t\tcolor 1 1 1\n\t\tdirection 0 0 1\n\t\tname "Sky"\n\t\tambient 1\n\t\tspecular 1\n\t}\n\tambientLight {\n\t\tcolor 1 1 1\n\t\tdirection 1 0 0\n\t\tname "Light1"\n\t\tambient 1\n\t\tspecular 1\n\t}\n\tambientLight {\n\t\tcolor 1 1 1\n\t\tdirection 0 0 -1\n\t\tname "Light2"\n\t\tambient 1\n\t\tspecular 1\n\t}\n\tambientColor 0.5 0.5 0.5\n\tminSpecAmbientColor 0.6000000238 0.6000000238 0.6000000238\n\tminSpecShadowColor 0.5 0.5 0.5\n\thighLightColor 0.8000000119 0.8000000119 0.8000000119\n\tbrightness 3\n}\n'),
]
for name, kind, text in MAPENV_SEEDS:
    seed("fuzz_decltypes", name, bytes([10 + kind]) + text.encode("utf-8"))


# ---- terrain tile payloads: byte 0 picks the decode (bits 0-2: colour, colour and alpha, to YCoCg,
# grey, luma refinement) and the size (bits 3-5: 128, 16, 8, 20x20, 33x17, 1, 64x8, 0x16), then the
# three quality bytes and the coded bits, most significant first, with the example Huffman codes.
class MsbBits:
    def __init__(self):
        self.bits = []

    def put(self, code, width):
        for i in reversed(range(width)):
            self.bits.append((code >> i) & 1)
        return self

    def bytes(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, b in enumerate(self.bits):
            out[i >> 3] |= b << (7 - (i & 7))
        return bytes(out)


LUMA_DC0, LUMA_EOB = (0b00, 2), (0b1010, 4)
CHROMA_DC0, CHROMA_EOB = (0b00, 2), (0b00, 2)


def flat_blocks(bits, count, dc, eob):
    for _ in range(count):
        bits.put(*dc).put(*eob)


def tile_seed(kind, size_index, qualities, coded):
    return bytes([kind | (size_index << 3)]) + bytes(qualities) + coded


grey = MsbBits()
flat_blocks(grey, 1, LUMA_DC0, LUMA_EOB)
seed("fuzz_dct_tile", "grey_flat", tile_seed(3, 2, (100, 100, 100), grey.bytes()))
dc8 = MsbBits().put(0b101, 3).put(0b1000, 4).put(*LUMA_EOB)
seed("fuzz_dct_tile", "grey_dc8", tile_seed(3, 2, (50, 50, 50), dc8.bytes()))
# One macroblock: four Y blocks, Co, Cg, and for the alpha layout four A blocks.
for name, kind, alpha in (("colour_flat", 0, False), ("colour_alpha_flat", 1, True), ("to_ycocg_flat", 2, False)):
    mb = MsbBits()
    flat_blocks(mb, 4, LUMA_DC0, LUMA_EOB)
    flat_blocks(mb, 2, CHROMA_DC0, CHROMA_EOB)
    if alpha:
        flat_blocks(mb, 4, LUMA_DC0, LUMA_EOB)
    seed("fuzz_dct_tile", name, tile_seed(kind, 1, (75, 75, 75), mb.bytes()))
# An AC value after a zero run of 16 (0xF0), then size 1 at run 0 ("00" + bit), then end of block.
ac = MsbBits().put(*LUMA_DC0).put(0b11111111001, 11).put(0b00, 2).put(1, 1).put(*LUMA_EOB)
seed("fuzz_dct_tile", "refine_zero_run", tile_seed(4, 6, (90, 90, 90), ac.bytes() * 8))
seed("fuzz_dct_tile", "tile_truncated", tile_seed(1, 0, (60, 70, 80), grey.bytes() * 5))
seed("fuzz_dct_tile", "all_ones", tile_seed(1, 3, (1, 0, 255), b"\xff" * 40))
seed("fuzz_dct_tile", "odd_size", tile_seed(0, 4, (75, 75, 75), bytes(range(0, 256, 3))))
seed("fuzz_dct_tile", "header_only", tile_seed(3, 5, (75, 75, 75), b""))
# ---- render programs: byte 0 bit 0 set, a file of render-binding and render-program declarations;
# clear, one stage's text preprocessed (bit 1 "#line" markers, bit 2 the text is also
# "renderprogs/self.inc").
RENDERPROGRAM_SEEDS = [
    ("plain", 0, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n"),
    ("references", 0, "MUL r, $color$light, $normal;\nTEX t, $bump; TEX u, $bump;"),
    ("conditions", 0, "$if r_fuzz\nA\n$elif (r_level >= 2)\nB\n$else\nC $define X\n$endif\n$ifdef x\nD\n$endif"),
    ("compare", 0, "$if (r_level == \"3\")\nA\n$endif$if !r_fuzz\nB\n$endif$if (r_level < 0x10)\n$endif"),
    ("bad_else", 0, "$if r_fuzz\n$else\n$else\n"),
    ("bad_number", 0, "$if (r_level > 1.2.3)\n"),
    ("unterminated", 0, "$if (r_level == \"3\n$include \"common"),
    ("include_markers", 2, "a\n$include \"common.inc\"\n$include inner.x\nb"),
    ("include_template", 0, "$include \"tmpl.inc\""),
    ("include_self", 4, "s $include \"self.inc\" $include self"),
    ("high_bytes", 0, "\x80\xff$\x80 $ $$color$"),
    ("bindings", 1, "renderBinding a { vector { 1 2 3 } }\nrenderBinding b { infrequent vector { - 1 } }\n"
                    "renderBinding c { attrib 7 }\nrenderBinding d { texture { diffuse cubeMap env/x } }\n"),
    ("bindings_bad", 1, "renderBinding a { vector {\n 1 } }\nrenderBinding b { vector { 1 2 3 4 5 } }\n"
                        "renderBinding c { attrib word }\nrenderBinding d { matrix { 1 } }\n"
                        "renderBinding e { texture x }\nrenderBinding f { vector { - x } }\nrenderBinding g {"),
    ("programs", 1, "renderProgram a { interaction machineSpec 2 fallBack b ambientVersion c lowrangeuv\n"
                    "state force { blend GL_ONE , GL_ZERO depthFunc equal maskColor twoSided }\n"
                    "program vertex arb userDecompress { <% MOV result.position, vertex.position; %> }\n"
                    "program fragment cg { float4 fragment() : COLOR { return 1; } } }\n"
                    "renderProgram b { hwSkinningVersion a c imposterBrightness - 2 program vertex reference a\n"
                    "program fragment glsl { void main() {} } }\n"
                    "renderProgram c { program vertex reference d program fragment reference a }\n"
                    "renderProgram d { program vertex reference c }\n"),
    ("programs_bad", 1, "renderProgram a { state { blend GL_ONE GL_ZERO } }\nrenderProgram b { state { depthFunc\n} }\n"
                        "renderProgram c { program vertex arb { a } program vertex glsl { b } }\n"
                        "renderProgram d { program vertex arb { } program fragment glsl { } machineSpec x }\n"
                        "renderProgram e { state { blend } program sideways x }\nrenderProgram f { state {"),
]
for name, mode, text in RENDERPROGRAM_SEEDS:
    seed("fuzz_renderprogram", name, bytes([mode]) + text.encode("latin-1"))
# ---- message channel: chunks of a flag byte, a 16-bit length and the bytes. Flag bit 0 sends the
# bytes as a message through a real channel (bit 1 also as a reliable message, bit 2 loses the first
# packet, bits 3-7 = k change byte k - 1 of every packet); without it the bytes are one raw packet.


def chunk(flags, body):
    return struct.pack("<BH", flags, len(body)) + body


def pattern(n, s):
    out = bytearray()
    for _ in range(n):
        s = (s * 69069 + 1) & 0xFFFFFFFF
        out.append(s >> 24)
    return bytes(out)


def raw_packet(sequence, body, fragment=None):
    head = struct.pack("<hI", 11, sequence | (0x80000000 if fragment else 0))
    if fragment:
        head += struct.pack("<hh", *fragment)
    return head + body


seed("fuzz_msgchannel", "small", chunk(1, b"hello") + chunk(3, b"reliable") + chunk(1, b""))
seed("fuzz_msgchannel", "fragments", chunk(3, pattern(1291, 1)) + chunk(1, pattern(5000, 2)))
seed("fuzz_msgchannel", "lost_fragment", chunk(5, pattern(4000, 3)) + chunk(3, pattern(300, 4)))
seed("fuzz_msgchannel", "changed_bytes", chunk(3 | (7 << 3), pattern(200, 5)) + chunk(1 | (9 << 3), pattern(2000, 6)))
seed("fuzz_msgchannel", "many_reliable", b"".join(chunk(3, pattern(900, i)) for i in range(20)))
seed("fuzz_msgchannel", "raw_packets",
     chunk(0, raw_packet(1, b"\x06\x00\x00")) +
     chunk(0, raw_packet(2, b"\xff\xff\x00\x00")) +
     chunk(0, raw_packet(3, b"\x00" * 8, fragment=(0, 1300))) +
     chunk(0, raw_packet(3, b"\x00" * 4, fragment=(1300, -1))) +
     chunk(0, raw_packet(4, b"\x01", fragment=(0, 32767))) +
     chunk(0, raw_packet(2, b"\x00\x00")) +
     chunk(0, b"\x0b\x00\x05"))


def request(command, fields=b""):
    return struct.pack("<h", -1) + command.encode() + b"\0" + fields


seed("fuzz_connectionless", "getInfo", request("getInfo", struct.pack("<ii", 1, 2)))
seed("fuzz_connectionless", "getInfoEx", request("getInfoEx", struct.pack("<ii", 3, 4)))
seed("fuzz_connectionless", "getStatus", request("getStatus", struct.pack("<ii", 5, 6)))
seed("fuzz_connectionless", "challenge", request("challenge", struct.pack("<HHB", 100, 200, 0)))
seed("fuzz_connectionless", "challenge_repeater", request("challenge", struct.pack("<HHB", 100, 200, 1)))
seed("fuzz_connectionless", "connect", request("connect", struct.pack("<iiH", 0x000C0013, 0x1234, 100) + b"pw\0"))
seed("fuzz_connectionless", "rcon", request("rcon", b"secret\0status\0"))
seed("fuzz_connectionless", "pureClient", request("pureClient", struct.pack("<ihii", 0x1234, 100, 7, 0)))
seed("fuzz_connectionless", "downloadRequest", request("downloadRequest", struct.pack("<ihiiii", 0x1234, 100, 9, 0, 5, 0)))
seed("fuzz_connectionless", "interested", request("interested"))
seed("fuzz_connectionless", "upd", request("upd", b"versionCheck\0"))
seed("fuzz_connectionless", "sequenced", struct.pack("<hi", 0x1234, 1) + b"payload")


# ---- a server with one client in game, and a connected client: chunks of a flag byte (the low
# bits pick raw datagram, other sender, reliable message, unreliable message, or for the client a
# snapshot of the chunk's two blocks), a 16-bit length and the bytes.
def client_header(init_id, type_bits, rest=b""):
    return struct.pack("<IBI", 0, init_id, 0) + bytes([type_bits]) + rest


seed("fuzz_server_packet", "user_commands",
     chunk(3, client_header(1, 0)) + chunk(3, client_header(1, 2, struct.pack("<hi", 50, 10) + b"\x33" + pattern(20, 1))))
seed("fuzz_server_packet", "every_reliable",
     b"".join(chunk(2, bytes([n]) + pattern(12, n)) for n in range(6)) + chunk(3, client_header(1, 0)))
seed("fuzz_server_packet", "voice", chunk(6, b"\x00\x05") + chunk(7, pattern(40, 2)))
seed("fuzz_server_packet", "raw", chunk(0, raw_packet(1, b"\x06\x00\x00")) + chunk(1, request("getStatus", struct.pack("<ii", 1, 2))))
seed("fuzz_server_packet", "stale_game_init", chunk(3, client_header(7, 0)) + chunk(3, client_header(255, 1, b"\x00" * 4)))


# ---- voice: chunks as above (flag bits 0-1 pick the voice channel's reliable or unreliable
# message, a client-to-server block or a server-to-client block read by a stream; bit 2 asks the
# client-to-server reader for a sender after each packet).
def voice_block(packets, count_bits, senders):
    bits = BitPacker().put(len(packets), count_bits)
    for data, sender in packets:
        bits.put(len(data), 8)
        while len(bits.bits) % 8:
            bits.bits.append(0)
        for b in data:
            bits.put(b, 8)
        if senders:
            bits.put(sender, 6)
    return bits.bytes()


seed("fuzz_voice", "setup", chunk(0, b"\x00\x04") + chunk(0, b"\x07\x01") + chunk(0, b"\x00"))
seed("fuzz_voice", "relay", chunk(1, voice_block([(pattern(30, 1), 2), (pattern(12, 3), 40), (pattern(60, 5), 2)], 32, True)))
seed("fuzz_voice", "relay_cut", chunk(1, voice_block([(pattern(30, 1), 2), (pattern(50, 3), 4)], 32, True)[:50]))
seed("fuzz_voice", "client_blocks", chunk(2 | (5 << 3), voice_block([(pattern(20, 2), 0), (pattern(9, 4), 0)], 8, False)) +
     chunk(6, voice_block([(pattern(20, 2), 7), (pattern(9, 4), 63)], 8, True)) +
     chunk(3, voice_block([(pattern(40, 6), 1)], 32, True)))
seed("fuzz_voice", "huge_count", chunk(3, struct.pack("<I", 0xFFFFFFFF) + b"\x05abcde") +
     chunk(2, b"\xff\x05abc"))


# ---- the download server's request reader: whole requests as a client sends them.
seed("fuzz_http_request", "get", "GET /base/zmaps.pk4 HTTP/1.1\r\nHost: localhost:27733\r\n\r\n")
seed("fuzz_http_request", "escaped", "GET %5Cbase%2Fz%20maps.pk4 HTTP/1.0\n\n")
seed("fuzz_http_request", "hostile", "GET /base/%2e%2e/x.pk4%00.txt HTTP/1.1\r\n\r\n")
seed("fuzz_http_request", "no_version", "GET /base/zmaps.pk4\r\n\r\n")
seed("fuzz_http_request", "post", "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc")


def command_block(sequence, frame, time):
    return struct.pack("<iiiBh", sequence, frame, time, 0, 0)


seed("fuzz_client_packet", "snapshot", chunk(4, bytes([7]) + bytes([1, 0, 0, 0, 0, 0]) + command_block(1, 103, 3399)))
seed("fuzz_client_packet", "every_reliable",
     b"".join(chunk(2, bytes([n]) + pattern(10, n)) for n in range(12)) + chunk(3, b"\x05\x00"))
seed("fuzz_client_packet", "game_init", chunk(3, b"\x05\x02" + struct.pack("<ii", 200, 6600) + b"\x00\x00"))
seed("fuzz_client_packet", "ping", chunk(3, b"\x05\x01" + struct.pack("<i", 1234)))
seed("fuzz_client_packet", "pure_server",
     chunk(5, request("pureServer", struct.pack("<iiii", 0x1111, 0x2222, 0, 0x7777))))
seed("fuzz_client_packet", "download_list",
     chunk(5, request("downloadInfo", struct.pack("<i", 77) + b"\x02" + b"\x00\x00" +
                      b"\x01" + cstr("base/zmaps.pk4") + cstr("http://0.0.0.0:27733/base/zmaps.pk4") +
                      struct.pack("<i", 5000) + b"\x01" + cstr("../x.pk4") + cstr("ftp://h/x") +
                      struct.pack("<i", 9) + b"\x02")))
seed("fuzz_client_packet", "download_redirect",
     chunk(5, request("downloadInfo", struct.pack("<i", 77) + b"\x01" + cstr("https://example.invalid/"))))
seed("fuzz_client_packet", "upd_up_to_date", chunk(6, request("upd", b"\x00")))
seed("fuzz_client_packet", "upd_offer",
     chunk(6, request("upd", b"\x05" + cstr("Release 2") + cstr("http://127.0.0.1:1/zekt-update.run") +
                      bytes(range(16)) + cstr("http://127.0.0.1:1/notes") + struct.pack("<i", 77) +
                      cstr("fetching"))))
seed("fuzz_client_packet", "upd_truncated", chunk(6, request("upd", b"\x03" + cstr("no more"))))
seed("fuzz_client_packet", "connectionless",
     chunk(0, request("print", struct.pack("<i", 2) + b"hello\0")) + chunk(0, request("disconnect")) +
     chunk(1, request("infoResponse", struct.pack("<iiii", -1, -1, 0x000C0013, 4) + b"\x00\x00\x00\x00")))


# ---- the server-information body: byte 0 picks the kind (0 info, 1 status, 2 extended).
def info_tail(interested):
    return BitPacker().put(0, 32).put(0, 8).put(0, 32).put(0, 8).put(0, 1).put(interested, 8).bytes()


def info_dict(pairs):
    return b"".join(cstr(k) + cstr(v) for k, v in pairs) + b"\0\0"


INFO_PAIRS = [("si_name", "Arena"), ("si_map", "maps/test")]
INFO_PLAYERS = (bytes([2]) + struct.pack("<h", 40) + cstr("Ann") + b"\0" + cstr("") + b"\0" +
                bytes([5]) + struct.pack("<h", 75) + cstr("^1Bo") + b"\1" + cstr("^0TAG^0") + b"\1" + bytes([32]))
seed("fuzz_server_info", "info", b"\0" + info_dict(INFO_PAIRS) + INFO_PLAYERS + info_tail(2))
seed("fuzz_server_info", "extended", b"\2" + info_dict(INFO_PAIRS) + bytes([32]) + info_tail(0))
seed("fuzz_server_info", "status", b"\1" + cstr("Arena") + bytes([12, 1]) + cstr("maps/test") + cstr("mymod") +
     info_dict(INFO_PAIRS) + bytes([2, 1]) + info_tail(0))

# ---- a connect request's ticket: one bit, then a 16-bit length and the ticket's bytes, then the password.
def ticket_tail(length, body):
    return BitPacker().put(1, 1).put(length, 16).bytes() + body + cstr("pw")


TICKET = (bytes([1]) + struct.pack("<QQqq", 41, 7, 1799999990, 1800000600) + bytes([127, 0, 0, 1]) +
          struct.pack("<H", 27733) + b"Ann".ljust(32, b"\0") + bytes(range(64)))
seed("fuzz_auth_ticket", "none", BitPacker().put(0, 1).bytes() + cstr("pw"))
seed("fuzz_auth_ticket", "ticket", ticket_tail(len(TICKET), TICKET))
seed("fuzz_auth_ticket", "short", ticket_tail(20, TICKET[:20]))
seed("fuzz_auth_ticket", "oversized", ticket_tail(600, bytes(600)))


# ---- sound demos: sound records (token 2, the command, its fields) played on a sound world.
def sound_demo(*records):
    d = Demo()
    for command, fmt, values, shader in records:
        d.raw("ii", 2, command)
        if shader is not None:
            d.raw("i", values[0]).hash_string(shader)
            d.raw(fmt, *values[1:])
        else:
            d.raw(fmt, *values)
    return bytes(d.out)


SOUND_PARMS = ("5fifi", (1.0, 10.0, 0.0, -3.0, 0.0, 0x20, 1.0, 1))
seed("fuzz_sound_demo", "emitter_life", sound_demo(
    (0, "", (), None),
    (1, "3f9fii", (0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 16), None),
    (2, "i", (1,), None),
    (4, "i3fi" + SOUND_PARMS[0], (1, 10, 20, 30, 2) + SOUND_PARMS[1], None),
    (5, "iifi", (1, 3, 3, 0.5, 0), "test/tone"),
    (5, "iifi", (1, 1, 3, 0.0, 8), "test/missing"),
    (6, "ii" + SOUND_PARMS[0], (1, 3) + SOUND_PARMS[1], None),
    (8, "iiff", (1, 3, -12.0, 0.5), None),
    (7, "ii", (1, 0), None),
    (3, "ii", (1, 0), None),
    (99, "", (), None)))
seed("fuzz_sound_demo", "bad_emitter_numbers", sound_demo(
    (2, "i", (1,), None), (3, "ii", (0, 1), None), (7, "ii", (-5, 0), None), (4, "i", (2,), None)))
seed("fuzz_sound_demo", "start_on_a_missing_emitter", sound_demo((5, "iifi", (7, 0, 0, 0.0, 0), "test/tone")))
seed("fuzz_sound_demo", "allocate_far_ahead", sound_demo((2, "i", (1 << 30,), None)))
seed("fuzz_sound_demo", "cut_short", sound_demo((2, "i", (1,), None), (4, "i3f", (1, 1, 2, 3), None)))



def modelb_triangle(material="plain", version=1, surfaces=1):
    """A binary model of one triangle: header, one surface, three vertexes, three indexes."""
    out = struct.pack("<i6fi", version, 0, 0, 0, 4, 4, 0, surfaces)
    out += struct.pack("<6fii", 0, 0, 0, 4, 4, 0, 3, 3) + struct.pack("<i", len(material)) + material.encode()
    for x, y, s, t in ((0, 0, 0, 0), (4, 0, 1, 0), (0, 4, 0, 1)):
        out += struct.pack("<12f4B", x, y, 0, s, t, 0, 0, 1, 1, 0, 0, 1, 255, 255, 255, 255)
    return out + struct.pack("<3H", 0, 1, 2)


seed("fuzz_model_files", "modelb_triangle", b"\x00" + modelb_triangle())
seed("fuzz_model_files", "modelb_lying_count", b"\x00" + modelb_triangle(surfaces=1000))
seed("fuzz_model_files", "obj_two_materials", b"\x01" + (
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
    "usemtl rock\nf 1/1/1 2/2/1 3/3/1\nusemtl textures__wood\nf 2//1 4//1 3//1\nf -1 -2 -3\n").encode())
seed("fuzz_model_files", "text_model", b"\x02" + b"1\n{ rock 3 3\n( 1 2 3 0.5 0.25 0 0 1 ) ( 5 2 3 0 0 0 0 1 )"
     b" ( 1 6 4 1 1 0.5 0 -1 )\n0 1 2\n}\n")
seed("fuzz_model_files", "surface_file", b"\x03" + b"1 \"rock\" 3 3\n" +
     b"( 1 2 3 ) ( 0 0 1 ) ( 1 0 0 -1 ) ( 0.5 0.25 ) ( 1 1 1 1 )\n" * 3 + b"0 1 2\n")
seed("fuzz_model_files", "height_field", b"\x04" + struct.pack(">9f", 5, 5, 5, 5, 9, 5, 5, 5, -9999))
seed("fuzz_model_files", "proc_two_models", b"\x05" + b"mapProcFile010\n"
     b"model { \"_area0\" 1 0 { rock 0 3 3 1 ( 0 0 0 0 0 0 0 1 ) ( 1 0 0 1 0 0 0 1 ) ( 0 1 0 0 1 0 0 1 )"
     b" 0 1 2 ( 0 0 0 1 1 0 ) 0 3 -1 -1 } }\n"
     b"model { \"_area1\" 1 1 7 { rock 1 3 3 0 ( 0 0 0 0 0 0 0 1 255 128 0 255 ) ( 1 0 0 1 0 0 0 1 0 0 0 0 )"
     b" ( 0 1 0 0 1 0 0 1 0 0 0 0 ) 0 1 2 } }\nnodes { ( 0 0 1 0 ) 1 -1 }\n")

# DXT blocks: operation, width - 1, height - 1, then block bytes (repeated to fill the stream).
DXT_BLOCK = bytes([0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E, 0xB1, 0xC8, 0x28, 0x88, 0x46, 0x2C, 0x71, 0x03, 0xFF])
for op, name in enumerate(("dxt1", "dxt5", "ati2_normal", "dxt5_normal", "dxt1_planes", "dxt5_planes",
                           "ati2_to_dxt5", "dxt5_to_ati2", "force_four", "ati1_to_dxt1", "three_colour")):
    seed("fuzz_dxt_blocks", name + "_8x8", bytes([op, 7, 7]) + DXT_BLOCK * 4)
    seed("fuzz_dxt_blocks", name + "_2x1", bytes([op, 1, 0]) + DXT_BLOCK)
seed("fuzz_dxt_blocks", "ati2_to_dxt5_refused_6x4", bytes([6, 5, 3]) + DXT_BLOCK * 2)
seed("fuzz_dxt_blocks", "dxt5_8x2", bytes([1, 7, 1]) + DXT_BLOCK * 2)

# Effect declarations: every prefix of a segment at its token boundaries (text that ends inside
# each kind of block), counts past what a particle can draw, models refused for particles and
# domains, and nesting deeper than the parser expects.
EFFECT_BODY = ("spawner s { count 1, 2 sprite { trailType burn trailCount 2, 3 start { position { box 0, 0, 0, "
               "1, 1, 1 surface } size { point 2 } } end { tint { point 0, 0, 0 } } motion { tint { envelope ramp "
               "rate 1, 2, 3 } } impact { effect nested } timeout { effect nested } } }")
_words = EFFECT_BODY.split(" ")
for _cut in range(1, len(_words), 3):
    seed("fuzz_effect_decl", "cut_%02d" % _cut, "effect cut\n{\n" + " ".join(_words[:_cut]) + "\n")
seed("fuzz_effect_decl", "wrapping_trail", "effect wrap { spawner s { sprite { trailType burn trailCount 20000, 70000 } } }")
seed("fuzz_effect_decl", "huge_model", "effect huge { spawner s { model { model huge } } "
     "spawner d { sprite { start { position { model empty, 0, 0, 0, 1, 1, 1 } } } } }")
seed("fuzz_effect_decl", "deep", "effect deep { " + "spawner s { sprite { start { " * 40 + "} " * 10)
seed("fuzz_effect_decl", "many", "".join("effect e%d { emitter { sprite { } } spawner { line { } } }\n" % i
                                         for i in range(40)))
seed("fuzz_effect_decl", "zero_components", "effect zero { spawner s { line { start { rotate { box , } } "
     "end { rotate { spiral 1, 2 } } motion { rotate { rate offset count } } } } }")



def stm(names=(b"metal", b"grass"), cells=(0, 1, 1, 0), version=2, width=2, height=2, count=None):
    """A surface-type map: the 32-byte header, the names, the cells and (version 2) BGR colours."""
    block = b"".join(n + b"\0" for n in names)
    cell_offset = 32 + len(block)
    header = struct.pack("<8i", 0x4D545349, version, width, height, len(names) if count is None else count, 32,
                         cell_offset, cell_offset + len(cells))
    colours = bytes(range(3 * len(cells))) if version == 2 else b""
    return header + block + bytes(cells) + colours


seed("fuzz_model_files", "stm_two_types", b"\x06" + stm())
seed("fuzz_model_files", "stm_version1_bad_cell", b"\x06" + stm(version=1, cells=(0, 7, 1, 0)))
seed("fuzz_model_files", "stm_lying_size", b"\x06" + stm(width=4096, height=4096))


def demo_model(num_indexes=3, indexes=(0, 1, 2), num_verts=3):
    """A render demo's model record: channel 1, command 15, the name, one surface of one triangle."""
    def hashed(text):
        return struct.pack("<ii", -1, len(text)) + text
    out = struct.pack("<ii", 1, 15) + hashed(b"models/demo") + struct.pack("<i", 1) + hashed(b"rock")
    out += struct.pack("<i", num_indexes) + struct.pack("<%di" % len(indexes), *indexes) + struct.pack("<i", num_verts)
    for x, y in ((0, 0), (4, 0), (0, 4)):
        out += struct.pack("<14f8B", x, y, 0, x / 4, y / 4, 0, 0, 0, 0, 1, 1, 0, 0, 1, 255, 255, 255, 255, 0, 0, 0, 0)
    return out + struct.pack("<i", 0)


seed("fuzz_model_files", "demo_model_triangle", b"\x07" + demo_model())
seed("fuzz_model_files", "demo_model_bad_index", b"\x07" + demo_model(indexes=(0, 1, 9)))
seed("fuzz_model_files", "demo_model_lying_count", b"\x07" + demo_model(num_indexes=1 << 28))


def md5mesh_bar(version=10, five_weights=False, lod_file=False):
    """The two-joint bar of the skinned-model tests as ".md5mesh" text: a box from x = 0 to 32 whose
    middle ring follows both joints by half."""
    out = ["MD5Version %d" % version, 'commandline "made by make_seeds.py"', ""]
    if not lod_file:
        out.append("numJoints 2")
    out += ["numMeshes 1", ""]
    if not lod_file:
        out += ["joints {", '\t"root" -1 ( 0 0 0 ) ( 0 0 0 )', '\t"tip" 0 ( 16 0 0 ) ( 0 0 0.7071068 )', "}", ""]
    verts, weights, tris = [], [], []
    for ring, x in enumerate((0, 16, 32)):
        for c in range(4):
            y, z = (2 if c & 1 else -2), (2 if c & 2 else -2)
            first = len(weights)
            if ring == 1:
                weights += [(0, 0.5, (16, y, z)), (1, 0.5, (0, y, z))]
            else:
                weights.append((0 if ring == 0 else 1, 1.0, (x if ring == 0 else 16, y, z)))
            verts.append((c * 0.25, ring * 0.5, first, len(weights) - first))
    if five_weights:
        first = len(weights)
        weights += [(0, 0.1, (0, 0, 0)), (1, 0.2, (0, 0, 0)), (0, 0.3, (0, 0, 0)), (1, 0.2, (0, 0, 0)), (0, 0.2, (0, 0, 0))]
        verts[0] = (0, 0, first, 5)
    for ring in range(2):
        r0, r1 = 4 * ring, 4 * ring + 4
        for a, b in ((0, 1), (1, 3), (3, 2), (2, 0)):
            tris += [(r0 + a, r0 + b, r1 + b), (r0 + a, r1 + b, r1 + a)]
    tris += [(0, 2, 3), (0, 3, 1), (8, 9, 11), (8, 11, 10)]
    out += ["mesh {", '\tname "bar"', '\tshader "skin"', "\tnumverts %d" % len(verts)]
    out += ["\tvert %d ( %g %g ) %d %d" % ((i,) + v) for i, v in enumerate(verts)]
    out.append("\tnumtris %d" % len(tris))
    out += ["\ttri %d %d %d %d" % ((i,) + t) for i, t in enumerate(tris)]
    out.append("\tnumweights %d" % len(weights))
    out += ["\tweight %d %d %g ( %g %g %g )" % ((i, w[0], w[1]) + w[2]) for i, w in enumerate(weights)]
    out += ["}", ""]
    return "\n".join(out)


def md5b_triangle(lods=1, palette=1, joint_row=0):
    """A ".md5b" cache of one single-weight triangle on one joint, field by field."""
    def string(s):
        return struct.pack("<i", len(s)) + s.encode()
    out = struct.pack("<iii", 1, lods, 1)
    out += string("root") + struct.pack("<i", -1) + struct.pack("<8f", 0, 0, 0, 1, 0, 0, 0, 0)
    out += struct.pack("<12f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0)
    for _ in range(lods):
        out += struct.pack("<i", 1)
        out += string("tri") + struct.pack("<iiii", 0, 0, -1, 3) + bytes([0, 0, 1]) + string("skin")
        out += struct.pack("<iii", 3, 1, 3) + struct.pack("<3H", 0, 1, 2)
        out += struct.pack("<i", 3) + struct.pack("<12H", 0, 1, 0, 2, 0, 1, 2, 4, 0, 1, 4, 0)
        out += struct.pack("<3h", 0, 0, 0)
        out += struct.pack("<iii", 3, 3, 0) + struct.pack("<ii", 3, 0)
        out += struct.pack("<i", palette) + bytes(range(palette))
        for x, y in ((0, 0), (8, 0), (0, 8)):
            out += struct.pack("<12f", x, y, 0, x / 8.0, y / 8.0, 0, 0, 1, 1, 0, 0, 1) + b"\xff\xff\xff\xff"
        out += bytes([joint_row]) * 3
        out += bytes([0]) + struct.pack("<f", 32.0)
    out += struct.pack("<6f", 0, 0, 0, 8, 8, 0) + struct.pack("<i", 0)
    return out


seed("fuzz_md5", "bar_text", b"\x00" + md5mesh_bar().encode())
seed("fuzz_md5", "bar_version11_five_weights", b"\x00" + md5mesh_bar(11, True).encode())
seed("fuzz_md5", "bar_lod_file", b"\x00" + md5mesh_bar(lod_file=True).encode())
seed("fuzz_md5", "md5b_triangle", b"\x01" + md5b_triangle())
seed("fuzz_md5", "md5b_two_lods", b"\x01" + md5b_triangle(lods=2))
seed("fuzz_md5", "md5b_bad_joint_row", b"\x01" + md5b_triangle(joint_row=9))


# ---- clutter files: the text form with every key word, and the binary form of two types.
CLUST_SEEDS = [
    ("every_key", "version 1\nsurface {\n NumInstances 3\n StuffType fuzz\n DistanceScale 2\n InstanceList\n"
                  " { Origin 1 2 3 Angles 90 -45 720 Color 1 0.5 0 1 }\n { Origin 40 5 0 }\n { }\n}\n"),
    ("two_surfaces", "surface { numinstances 1 stufftype fuzz instancelist { origin 0 0 0 } }\n"
                     "surface { NumInstances 2 StuffType fuzz InstanceList { } { Origin 1e20 0 0 } }\n"),
    ("pile", "surface { NumInstances 130 StuffType fuzz InstanceList " + "{ Origin 5 5 0 } " * 130 + "}\n"),
    ("list_first", "surface { InstanceList }\n"),
    ("no_type", "surface { NumInstances 0 }\n"),
]
for name, text in CLUST_SEEDS:
    seed("fuzz_clust", name, text)


def clustb(types, places, ident=b"Version 2"):
    out = struct.pack("<i", len(ident)) + ident + struct.pack("<i", len(types))
    for t in types:
        out += struct.pack("<i", len(t)) + t
    out += struct.pack("<fi", 1.0, len(places))
    for x, y in places:
        out += struct.pack("<9f", x, y, 0, 0, x * 7, 0, 1, 1, 1)
    return out


seed("fuzz_clustb", "grid", clustb([b"fuzz", b"fuzz"], [(i % 20, i // 20) for i in range(200)]))
seed("fuzz_clustb", "one", clustb([b"fuzz"], [(0, 0)]))
seed("fuzz_clustb", "bad_id", clustb([b"fuzz"], [(0, 0)], b"Version 3"))
seed("fuzz_clustb", "no_types", clustb([], []))
# ---- network demos: byte 0 picks the kind (0 ".ndm", 1 ".kff", 2 ".jsd"). The files take the
# shape a client's recording has: a connection block with its 256 x 32 command ring and two
# reliable messages waiting, the 34 dictionaries, snapshot records and the command stream.
def nd_int(*values):
    return struct.pack("<%di" % len(values), *values)


def nd_string(text):
    return nd_int(len(text)) + text.encode()


def nd_dict(pairs, count=None):
    out = nd_int(len(pairs) if count is None else count)
    for k, v in pairs:
        out += nd_string(k) + nd_string(v)
    return out


def nd_usercmd(frame, time=0, forward=0, flags=0):
    return struct.pack("<iiiHbbbhhhbBB", frame, time, 0, 0, forward, 0, 0, 0, 0, 0, 0, 0, flags)


def nd_block(client=0, fragment=b"", ring_at=16380, messages=((b"abc", 1), (b"d", 2)), first=1, last=None,
             read=None, write=None, fragment_length=None, port=27733):
    head = nd_int(0x1234, 12000, 77, client, 40, 3, 900) + nd_int(3) + bytes([127, 0, 0, 1]) + struct.pack("<H", port)
    head += nd_int(4242, 0, 60, 58, 360, 11880) + bytes([5]) + nd_int(361, 11913, 12)
    ring = b"".join(nd_usercmd(n if c == client else 0, 33 * n, 127 if c == client else 0) for c in range(32)
                    for n in range(256))
    used = b"".join(struct.pack("<Hi", len(m), seq) + m for m, seq in messages)
    channel = nd_int(59, 0, len(fragment) if fragment_length is None else fragment_length) + fragment
    read = ring_at if read is None else read
    write = (ring_at + len(used)) % 16384 if write is None else write
    channel += nd_int(first, first + len(messages) if last is None else last, read, write) + used
    return head + ring + channel


def nd_state(**block):
    dicts = [nd_dict([("ui_name", "player%d" % i)]) if i < 2 else nd_dict([]) for i in range(32)]
    dicts.append(nd_dict([("si_map", "maps/test"), ("si_pure", "0")]))
    dicts.append(nd_dict([("net_allowCheats", "0")]))
    return nd_block(**block) + b"".join(dicts)


def nd_demo(state=None, records=3, offset=None, version=3, protocol=0x000C0013, ident=0x4F4D444E):
    state = nd_state() if state is None else state
    body = b"".join(nd_int(12000 + 33 * i, 40, 6) + b"\x11\x22" + bytes([i, 0, 0, 0]) for i in range(records))
    body += nd_int(0)
    stream_at = 16 + len(state) + len(body)
    stream = b"".join(nd_usercmd(360 + i, 33 * i, 127) for i in range(4)) + nd_int(-1)
    return nd_int(ident, version, protocol, stream_at if offset is None else offset) + state + body + stream


seed("fuzz_netdemo", "demo", b"\x00" + nd_demo())
seed("fuzz_netdemo", "demo_without_commands", b"\x00" + nd_demo(offset=0))
seed("fuzz_netdemo", "demo_stopped_at_once", b"\x00" + nd_demo(records=0))
seed("fuzz_netdemo", "demo_server_side", b"\x00" + nd_demo(state=nd_state(client=32, port=28004, messages=())))
seed("fuzz_netdemo", "demo_fragment", b"\x00" + nd_demo(state=nd_state(fragment=b"\x07" * 1300)))
seed("fuzz_netdemo", "demo_wrong_version", b"\x00" + nd_demo(version=2))
seed("fuzz_netdemo", "demo_wrong_protocol", b"\x00" + nd_demo(protocol=0x000C0012))
seed("fuzz_netdemo", "demo_fragment_length_past", b"\x00" + nd_demo(state=nd_state(fragment_length=40000)))
seed("fuzz_netdemo", "demo_ring_index_past", b"\x00" + nd_demo(state=nd_state(read=20000)))
seed("fuzz_netdemo", "demo_ring_sequences", b"\x00" + nd_demo(state=nd_state(last=9)))
seed("fuzz_netdemo", "demo_client_33", b"\x00" + nd_demo(state=nd_state(client=33)))
seed("fuzz_netdemo", "demo_dict_count_past", b"\x00" + nd_demo(state=nd_block() + nd_dict([("a", "b")], 1 << 30)))
seed("fuzz_netdemo", "demo_record_too_long", b"\x00" + nd_int(0x4F4D444E, 3, 0x000C0013, 0) + nd_state()
     + nd_int(12000, 40, 40000) + b"\x00" * 16)
seed("fuzz_netdemo", "demo_cut_short", b"\x00" + nd_demo()[:9000])


def nd_keyframes(count=3, spacing=3000):
    out = nd_int(0x46464B44, 1)
    for i in range(count):
        record = nd_int(0, 12000 + spacing * i) + nd_state() + nd_int(100 + i)
        out += nd_int(len(out) + len(record)) + record[4:]
    return out


seed("fuzz_netdemo", "keyframes", b"\x01" + nd_keyframes())
seed("fuzz_netdemo", "keyframes_pointing_back", b"\x01" + nd_int(0x46464B44, 1, 8, 12000) + nd_state() + nd_int(100))
seed("fuzz_netdemo", "keyframes_wrong_version", b"\x01" + nd_int(0x46464B44, 2))


def nd_jump(path="demos/x.ndm"):
    return nd_int(0x4F44534A, 1) + nd_string(path) + nd_state() + nd_int(300)


seed("fuzz_netdemo", "jumpstart", b"\x02" + nd_jump())
seed("fuzz_netdemo", "jumpstart_leaving_demos", b"\x02" + nd_jump("demos/../config.ndm"))
seed("fuzz_netdemo", "jumpstart_other_kind", b"\x02" + nd_jump("demos/x.cfg"))
seed("fuzz_netdemo", "jumpstart_wrong_id", b"\x02" + nd_int(0x4F44534B, 1))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_seeds.py OUTDIR")
    for entry, seeds in SEEDS.items():
        folder = os.path.join(sys.argv[1], entry)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
