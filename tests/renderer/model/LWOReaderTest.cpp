// LightWave object files: the field readers and geometry chunks, the LWO2 and LWOB readers with
// their failure reports, surfaces, texture blocks, envelopes and clips, and the layer normals.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "corelib/host/File.h"
#include "corelib/memory/Heap.h"
#include "renderer/model/lwo/LWOModel.h"
#include "renderer/model/lwo/LWOReaders.h"
#include "tests/framework/decls/DeclTestEnv.h"
#include "tests/renderer/model/IffWriter.h"
#include "tests/renderer/model/LWOSamples.h"

namespace {

using lwoPtr = std::unique_ptr<lwoModel_t, void (*)(lwoModel_t*)>;

// Returns a copy, because Bytes refers into the writer and the writers passed here are mostly
// temporaries that end with the full expression.
std::string Str(const kyIffWriter& w) { return w.Bytes(); }

TEST(LWOFields, ReadersConsumeAndDecode) {
  struct Case {
    const char* what;
    std::string bytes;
    char kind;  // 'V' VX, 'S' S0, 'F' F4
    double value;
    const char* text;  // S0: the string, or null
    int consumed;
    bool negative;  // F4: the sign bit
  } cases[] = {
      {"VX in 2 bytes", std::string("\x7F\xFF", 2), 'V', 32767, nullptr, 2, false},
      {"VX in 4 bytes", std::string("\xFF\x01\x02\x03", 4), 'V', 66051, nullptr, 4, false},
      {"empty S0", std::string("\0\0", 2), 'S', 0, nullptr, 2, false},
      {"S0 of 3", std::string("abc\0", 4), 'S', 0, "abc", 4, false},
      {"S0 of 4", std::string("abcd\0\0", 6), 'S', 0, "abcd", 6, false},
      {"denormal F4", std::string("\x00\x00\x00\x01", 4), 'F', 0.0, nullptr, 4, false},
      {"negative zero F4", std::string("\x80\x00\x00\x00", 4), 'F', 0.0, nullptr, 4, true},
      {"F4", std::string("\x3F\xC0\x00\x00", 4), 'F', 1.5, nullptr, 4, false},
  };
  // The table gives each string its length, since the bytes contain NULs that would end a plain
  // literal early. In the 4-byte VX the first byte 0xFF only marks the long form; the other three
  // make 0x010203 = 66051.
  for (const Case& c : cases) {
    kyFile_Memory f("fields", c.bytes.data(), static_cast<int>(c.bytes.size()));
    // The byte counter is shared by all readers and not tied to a file, so without a reset the
    // counts of earlier cases would add up and an earlier error would stick.
    lwResetCounter();
    if (c.kind == 'V') {
      EXPECT_EQ(lwGetVX(&f), static_cast<int>(c.value)) << c.what;
    } else if (c.kind == 'S') {
      char* s = lwGetS0(&f);
      if (c.text) {
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_STREQ(s, c.text) << c.what;
      } else {
        // An empty string is reported as null, not as "", yet its two bytes (NUL and pad) must
        // still be consumed.
        EXPECT_EQ(s, nullptr) << c.what;
      }
      // lwGetS0 hands over a heap string that the caller has to free.
      Mem_Free(s);
    } else {
      const float v = lwGetF4(&f);
      EXPECT_EQ(v, static_cast<float>(c.value)) << c.what;
      // Negative zero compares equal to zero, so the sign bit needs its own check. The denormal
      // case must come out as exactly 0.
      EXPECT_EQ(std::signbit(v), c.negative) << c.what;
    }
    EXPECT_EQ(lwGetCounter(), c.consumed) << c.what;
    EXPECT_EQ(f.Tell(), c.consumed) << c.what;
  }
  // once in error, readers return 0 without reading
  kyFile_Memory f("fields", "\x12\x34", 2);
  // Puts the shared counter in its error state. The two bytes 0x12 0x34 are there to be read, so a
  // result of 0 with the position still at 0 shows that the file was not touched.
  lwFailCounter();
  EXPECT_EQ(lwGetU2(&f), 0);
  EXPECT_EQ(f.Tell(), 0);
  // a short read is the error value
  lwResetCounter();
  // Four bytes are asked for and the file has two, so the read gives 0 and leaves the counter
  // failed for whatever is read next.
  EXPECT_EQ(lwGetU4(&f), 0u);
  EXPECT_TRUE(lwCounterFailed());
}

TEST(LWOFields, PolygonWordKeepsFlagsAndCount) {
  kyIffWriter w;
  // The word holds the corner count in its low 10 bits and flags above: 0x8403 splits into 3
  // corners and flags 0x8400.
  w.ID("FACE").U2(0x8403).VX(0).VX(1).VX(2);
  const std::string bytes = w.Bytes();
  kyFile_Memory f("pols", bytes.data(), static_cast<int>(bytes.size()));
  // The table starts zeroed because the chunk reader adds to what it already holds.
  lwoPolygonTable_t polygons{};
  ASSERT_EQ(lwReadPolygonChunk(&f, static_cast<int>(bytes.size()), &polygons, 0, 3), 1);
  ASSERT_EQ(polygons.count, 1);
  EXPECT_EQ(polygons.pol[0].numCorners, 3);
  EXPECT_EQ(polygons.pol[0].flags, 0x8400);
  EXPECT_EQ(polygons.pol[0].type, LWID('F', 'A', 'C', 'E'));
  EXPECT_EQ(polygons.vert[2].index, 2);
  // No object owns this table, so its arrays are released by hand.
  lwReleasePolygonArrays(&polygons);
}

class LWOReaderTest : public DeclTest {
protected:
  // Writes the bytes as models/t.lwo and reads them; failID and failPos start at sentinels.
  lwoPtr Read(const std::string& bytes, float angle = 0.0f) {
    files->Write("models/t.lwo", bytes);
    // The marks let a test tell an output the reader wrote from one it left alone. Zero would not
    // do for failID, since a cut chunk header is expected to report an ID of 0.
    failID = 0x5E5E5E5E;
    failPos = -7;
    return lwoPtr(lwGetObject("models/t.lwo", angle, &failID, &failPos), lwReleaseObject);
  }
  uint32_t failID = 0;
  int failPos = 0;
};

TEST_F(LWOReaderTest, FormsAndChunkLayout) {
  // a 10-byte file writes no output
  EXPECT_EQ(Read(std::string(10, 'x')), nullptr);
  // Ten bytes are fewer than the 12 of a FORM header (ID, size and type), so the reader gives up
  // before it writes either output.
  EXPECT_EQ(failID, 0x5E5E5E5Eu);
  EXPECT_EQ(failPos, -7);
  // another form type
  EXPECT_EQ(Read(Str(kyIffWriter().Form("ILBM").End())), nullptr);
  // The position just after the 12-byte header is reported, but no chunk was begun, so failID
  // keeps its mark.
  EXPECT_EQ(failPos, 12);
  EXPECT_EQ(failID, 0x5E5E5E5Eu);

  // without LAYR: one layer; an odd unknown chunk is skipped with its pad byte
  kyIffWriter one;
  // ODDS has a size of 5 but takes 6 bytes with its pad. Stepping by the bare size would put the
  // reader one byte before the PNTS header.
  one.Form("LWO2").Chunk("ODDS").Raw("12345").End().Chunk("PNTS").F4s({1, 2, 3}).End().End();
  lwoPtr obj = Read(one.Bytes());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->numLayers, 1);
  EXPECT_EQ(obj->layer->point.count, 1);
  EXPECT_EQ(obj->layer->point.pos[0][2], 3.0f);
  EXPECT_NE(obj->timeStamp, 0);

  // a second LAYR owns what follows it; a LAYR that ends after its name keeps parent 0
  kyIffWriter two;
  two.Form("LWO2").Chunk("LAYR").U2(0).U2(0).F4s({0, 0, 0}).S0("a").End();
  two.Chunk("PNTS").F4s({0, 0, 0}).End();
  two.Chunk("LAYR").U2(1).U2(0).F4s({1, 2, 3}).S0("b").U2(7).End();
  two.Chunk("PNTS").F4s({0, 0, 0, 1, 1, 1}).End().End();
  // Assigning releases the object read before, so pointers taken from it end here.
  obj = Read(two.Bytes());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->numLayers, 2);
  EXPECT_EQ(obj->layer->point.count, 1);
  EXPECT_EQ(obj->layer->parent, 0);
  ASSERT_NE(obj->layer->next, nullptr);
  EXPECT_EQ(obj->layer->next->point.count, 2);
  EXPECT_EQ(obj->layer->next->parent, 7);
  EXPECT_STREQ(obj->layer->next->name, "b");
  // The box holds the three minima and then the three maxima, so entry 3 is the largest x of the
  // points (0, 0, 0) and (1, 1, 1).
  EXPECT_EQ(obj->layer->next->bbox[3], 1.0f);  // computed without a BBOX chunk

  // a chunk header cut at the end of the file
  std::string cut = one.Bytes() + std::string("PNT", 3);
  // Byte 7 is the low byte of the FORM size, which must grow to cover the three added bytes or
  // they would lie outside the form. The file is now 49 bytes long, so the size becomes 41; one
  // byte is enough only while the size stays below 256.
  cut[7] = static_cast<char>(cut.size() - 8);
  EXPECT_EQ(Read(cut), nullptr);
  // The header could not be read whole, so the position is the end of the file and the ID is 0.
  EXPECT_EQ(failPos, static_cast<int>(cut.size()));
  EXPECT_EQ(failID, 0u);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(LWOReaderTest, PointOffsetsAndPolygonTags) {
  kyIffWriter w;
  // The tag indexes used below are 0 for "a", 1 for the empty tag and 2 for "c".
  w.Form("LWO2").Chunk("TAGS").S0("a").S0("").S0("c").End();
  // Two PNTS chunks in one layer add up: 2 points and then 3 make 5, with the offset left at 2.
  // The polygon written as 0, 1, 2 therefore means points 2, 3, 4.
  w.Chunk("PNTS").F4s({0, 0, 0, 1, 0, 0}).End();
  w.Chunk("PNTS").F4s({0, 1, 0, 0, 0, 1, 1, 1, 1}).End();
  // indexes count from the first point of the latest PNTS
  w.Chunk("POLS").ID("FACE").U2(3).VX(0).VX(1).VX(2).U2(3).VX(2).VX(1).VX(0).End();
  // The map's point 0 is shifted by the same offset and lands on point 2.
  w.Chunk("VMAP").ID("TXUV").U2(2).S0("uv").VX(0).F4s({0.5f, 0.25f}).End();
  // Tag 99 does not exist, but a PTAG of type COLR is skipped without looking at its pairs, so the
  // read must still succeed.
  w.Chunk("PTAG").ID("COLR").VX(0).VX(99).End();
  // The pairs are polygon, then tag: polygon 0 gets "c" and polygon 1 the empty tag.
  w.Chunk("PTAG").ID("SURF").VX(0).VX(2).VX(1).VX(1).End();
  // the empty tag names the surface without a name
  w.Chunk("SURF").S0("").S0("").Sub("DIFF").F4(0.5f).VX(0).End().End();
  w.Chunk("PTAG").ID("SMGP").VX(0).VX(1).End();
  w.End();
  lwoPtr obj = Read(w.Bytes());
  ASSERT_NE(obj, nullptr);
  const lwoLayer_t* layer = obj->layer;
  EXPECT_EQ(layer->point.count, 5);
  EXPECT_EQ(layer->point.offset, 2);
  EXPECT_EQ(layer->polygon.vert[0].index, 2);
  EXPECT_EQ(layer->vmap->pointIndexes[0], 2);
  ASSERT_NE(layer->point.vmaps, nullptr);
  // The per-point lists are built from the maps after the offset is applied, so point 2 has the
  // one entry and point 0 has none.
  EXPECT_EQ(layer->point.vmaps[2].count, 1);
  EXPECT_EQ(layer->point.vmaps[0].count, 0);
  EXPECT_EQ(layer->polygon.vmaps, nullptr);  // no VMAD
  EXPECT_EQ(obj->tags.count, 3);
  EXPECT_EQ(obj->tags.tag[1], nullptr);
  ASSERT_NE(layer->polygon.pol[0].surf, nullptr);
  EXPECT_STREQ(layer->polygon.pol[0].surf->name, "c");  // a tag without SURF gets a default surface
  EXPECT_EQ(layer->polygon.pol[0].smoothingGroup, 1);
  EXPECT_EQ(layer->polygon.pol[1].surf, obj->surf);
  EXPECT_EQ(obj->surf->diffuse.val, 0.5f);
  // One surface comes from the SURF chunk; the other was made for tag "c", which has no chunk of
  // its own.
  EXPECT_EQ(obj->numSurfaces, 2);

  // a PTAG whose last pair runs past the chunk
  kyIffWriter bad;
  bad.Form("LWO2").Chunk("TAGS").S0("a").End().Chunk("PNTS").F4s({0, 0, 0}).End();
  bad.Chunk("POLS").ID("FACE").U2(1).VX(0).End();
  // After one full pair a single byte is left over. A pair takes at least 4 bytes, two for each
  // index, so the second one cannot fit.
  bad.Chunk("PTAG").ID("SURF").VX(0).VX(0).U1(0).End().End();
  EXPECT_EQ(Read(bad.Bytes()), nullptr);
  EXPECT_EQ(failID, LWID('P', 'T', 'A', 'G'));
}

// Each file breaks one rule; the read fails with its outputs and no sanitizer report.
TEST_F(LWOReaderTest, HostileChunksFailTheRead) {
  // All cases start with one tag and three points, so point indexes 0 to 2 and tag 0 are the valid
  // ones.
  auto base = [](kyIffWriter& w) {
    w.Form("LWO2").Chunk("TAGS").S0("s").End().Chunk("PNTS").F4s({0, 0, 0, 1, 0, 0, 0, 1, 0}).End();
    return std::ref(w);
  };
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t id;
    bool positioned;  // failPos written (the file was still open)
  };
  std::vector<Case> cases;
  // The body writes into the open FORM and has to close the chunks it opens, because the End after
  // it must close the FORM. The id is the one expected in failID.
  auto add = [&](const char* what, const char* id, bool positioned, auto body) {
    kyIffWriter w;
    base(w);
    body(w);
    w.End();
    cases.push_back({what, w.Bytes(), LWID(id[0], id[1], id[2], id[3]), positioned});
  };
  // Index 3 is the first one past the three points.
  add("POLS point index", "POLS", true, [](kyIffWriter& w) { w.Chunk("POLS").ID("FACE").U2(3).VX(0).VX(1).VX(3).End(); });
  add("POLS polygon past its chunk", "POLS", true, [](kyIffWriter& w) { w.Chunk("POLS").ID("FACE").U2(3).VX(0).VX(1).End(); });
  // 0x3FF is the largest count the 10 bits can hold, 1023 corners, while the chunk has bytes for
  // one.
  add("POLS wild count", "POLS", true, [](kyIffWriter& w) { w.Chunk("POLS").ID("FACE").U2(0x3FF).VX(0).End(); });
  add("VMAP point index", "VMAP", true,
      [](kyIffWriter& w) { w.Chunk("VMAP").ID("TXUV").U2(2).S0("uv").VX(3).F4s({0, 0}).End(); });
  // Dimension 2 calls for two floats after the point index, and only one is written.
  add("VMAP entry past its chunk", "VMAP", true,
      [](kyIffWriter& w) { w.Chunk("VMAP").ID("TXUV").U2(2).S0("uv").VX(0).F4(0).End(); });
  // An entry of this map would need 65535 floats. The count must be checked against the chunk and
  // not simply allocated and read.
  add("VMAP wild dimension", "VMAP", true,
      [](kyIffWriter& w) { w.Chunk("VMAP").ID("TXUV").U2(0xFFFF).S0("uv").VX(0).F4s({0, 0}).End(); });
  add("VMAP without entries", "VMAP", true, [](kyIffWriter& w) { w.Chunk("VMAP").ID("TXUV").U2(2).S0("uv").End(); });
  // Raw writes four letters without a terminator, an even length, so no pad byte takes the place
  // of the NUL.
  add("VMAP name without its NUL", "VMAP", true, [](kyIffWriter& w) { w.Chunk("VMAP").ID("TXUV").U2(2).Raw("uvuv").End(); });
  // One polygon is read first, so the polygon index 1 in the VMAD entry is just past the end. The
  // PTAG case below does the same.
  add("VMAD polygon index", "VMAD", true, [](kyIffWriter& w) {
    w.Chunk("POLS").ID("FACE").U2(3).VX(0).VX(1).VX(2).End();
    w.Chunk("VMAD").ID("TXUV").U2(2).S0("uv").VX(0).VX(1).F4s({0, 0}).End();
  });
  add("PTAG polygon index", "PTAG", true, [](kyIffWriter& w) {
    w.Chunk("POLS").ID("FACE").U2(3).VX(0).VX(1).VX(2).End();
    w.Chunk("PTAG").ID("SURF").VX(1).VX(0).End();
  });
  // Tag numbers are matched to surfaces only after the file has been read and closed, so there is
  // an ID to report but no position.
  add("PTAG surface tag", "PTAG", false, [](kyIffWriter& w) {
    w.Chunk("POLS").ID("FACE").U2(3).VX(0).VX(1).VX(2).End();
    w.Chunk("PTAG").ID("SURF").VX(0).VX(5).End();
  });
  add("TAGS string without its NUL", "TAGS", true, [](kyIffWriter& w) { w.Chunk("TAGS").Raw("abcd").End(); });
  // The header is written by hand, since Chunk and End would patch in the true size. Adding a size
  // this close to the int limit to a position would overflow.
  add("chunk larger than the file", "PNTS", true, [](kyIffWriter& w) { w.ID("PNTS").U4(0x7FFFFFF0u).F4s({0, 0, 0}); });
  add("BBOX past its chunk", "BBOX", true, [](kyIffWriter& w) { w.Chunk("BBOX").F4s({0, 0, 0}).End(); });
  // The DIFF header is also written by hand: it claims 600 bytes where 4 follow, while the
  // enclosing SURF size is correct.
  add("SURF sub-chunk past the chunk", "SURF", true,
      [](kyIffWriter& w) { w.Chunk("SURF").S0("s").S0("").ID("DIFF").U2(600).F4(1).End(); });
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.bytes), nullptr) << c.what;
    EXPECT_EQ(failID, c.id) << c.what;
    if (c.positioned) {
      // The position must lie past the 12-byte FORM header and no further than the end of the
      // file.
      EXPECT_GT(failPos, 12) << c.what;
      EXPECT_LE(failPos, static_cast<int>(c.bytes.size())) << c.what;
    } else {
      EXPECT_EQ(failPos, -7) << c.what;
    }
  }
  EXPECT_EQ(Warnings(), "");
}

TEST_F(LWOReaderTest, EveryChunkKindReadsTogether) {
  lwoPtr obj = Read(LWO2Full());
  // The message gives the failing ID in hex and its position, which are the only clues when the
  // large sample does not load.
  ASSERT_NE(obj, nullptr) << std::hex << failID << std::dec << " at " << failPos;
  EXPECT_EQ(obj->numEnvelopes, 1);
  EXPECT_EQ(obj->env->numKeys, 3);
  EXPECT_EQ(obj->env->numChannelFilters, 1);
  EXPECT_EQ(obj->numClips, 2);
  EXPECT_EQ(obj->clip->numImageFilters, 1);
  EXPECT_EQ(obj->clip->next->source.seq.end, 9);
  ASSERT_EQ(obj->numSurfaces, 2);  // the cube's own SURF "rock" and the full one, same name
  const lwoSurface_t* full = obj->surf;
  ASSERT_NE(full->color.tex, nullptr);
  EXPECT_EQ(full->color.tex->param.imap.clipNumber, 1);
  ASSERT_NE(full->diffuse.tex, nullptr);
  EXPECT_EQ(full->diffuse.tex->param.grad.key[0].rgba[3], 1.0f);
  EXPECT_EQ(full->numShaders, 1);
  EXPECT_EQ(obj->layer->polygon.pol[0].surf, full);  // the first surface of the name
  EXPECT_NE(obj->layer->polygon.vmaps, nullptr);
  EXPECT_EQ(obj->layer->bbox[0], -1.0f);
  EXPECT_TRUE(std::isfinite(lwEnvelopeValueAt(obj->env, 1.5f)));
  EXPECT_TRUE(std::isfinite(lwEnvelopeValueAt(obj->env, -7.25f)));

  // This releases the LWO2 object, so full, which points into it, must not be used below.
  obj = Read(LWOBFull());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->numSurfaces, 2);
  // Wrapping one side in std::string compares the text; two char pointers would be compared by
  // address.
  EXPECT_EQ(obj->surf->shader->name, std::string("shader"));
  // 0x4A has bits 1, 3 and 6 set. The axis must reach both the texture layer and its image map, so
  // it is checked in both places.
  const lwoTextureLayer_t* flagged = obj->surf->color.tex;  // TFLG 0x4A: axis 1, world coordinates, antialiasing
  EXPECT_EQ(flagged->axis, 1);
  EXPECT_EQ(flagged->param.imap.axis, 1);
  EXPECT_EQ(flagged->placement.coordinateSystem, 1);
  EXPECT_EQ(flagged->param.imap.antialiasFlags, 1);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(LWOReaderTest, ObjectWithoutTagsGetsOneUnnamedSurface) {
  kyIffWriter w;
  // There is no TAGS, PTAG or SURF, so nothing names a surface. The reader still has to give both
  // polygons one, and it must be the same one.
  w.Form("LWO2").Chunk("PNTS").F4s({0, 0, 0, 1, 0, 0, 0, 1, 0}).End();
  w.Chunk("POLS").ID("FACE").U2(3).VX(0).VX(1).VX(2).U2(3).VX(2).VX(1).VX(0).End().End();
  lwoPtr obj = Read(w.Bytes());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->numSurfaces, 1);
  ASSERT_NE(obj->surf, nullptr);
  EXPECT_EQ(obj->surf->name, nullptr);
  EXPECT_EQ(obj->layer->polygon.pol[0].surf, obj->surf);
  EXPECT_EQ(obj->layer->polygon.pol[1].surf, obj->surf);
}

TEST_F(LWOReaderTest, DegenerateNormalsWarnAtMostSixtyFourTimes) {
  lwoSample_t s;
  s.texCoords = false;
  s.points = {{0, 0, 0}};
  // A triangle with all corners on point 0 has no area and so no normal. There are 70 of them,
  // which is 6 more than the 64 warnings printed.
  for (int i = 0; i < 70; i++) s.polygons.push_back({0, 0, 0});
  ASSERT_NE(Read(LWO2Bytes(s)), nullptr);
  std::string expected;
  for (int i = 0; i < 64; i++) expected += "lwGetPolyNormals : 'models/t.lwo' : degenerate triangle at ( 0.000000 0.000000 0.000000 )\n";
  // Read's default angle of 0 leaves the surface unsmoothed, so the expected text has no warnings
  // about vertex normals.
  expected += "lwGetObject : 'models/t.lwo' : MAX_WARNINGS hit, 6 warnings not displayed\n";
  EXPECT_EQ(Warnings(), expected);
}

// Two triangles sharing the edge 0-1: the first in the plane z = 0 facing +z, the second folded
// about the x axis through its far corner (0, y, z).
struct normalCase_t {
  const char* what;
  // The y and z of point 3; its x is 0. The second face's normal then runs along (0, z, -y), so
  // (0, -1) gives (0, -1, 0), at 90 degrees to the first.
  float farCorner[2];
  // Entry 0 belongs to surface "a" of polygon 0, entry 1 to surface "b" of polygon 1. An angle of
  // 0 means not smoothed.
  float smoothDegrees[2];
  int smoothingGroups[2];
  float first[3];   // polygon 0's corner 0
  float second[3];  // polygon 1's corner 0
};

TEST_F(LWOReaderTest, VertexNormalsFollowTheSmoothingRule) {
  // The faces (0, 0, 1) and (0, -1, 0) add up to (0, -1, 1), which has length sqrt(2), so the
  // averaged normal is (0, -h, h).
  const float h = 1.0f / std::sqrt(2.0f);
  const normalCase_t cases[] = {
      {"coplanar, smoothed", {-1, 0}, {89.5f, 89.5f}, {0, 0}, {0, 0, 1}, {0, 0, 1}},
      {"90 degrees at 89.5 stays apart", {0, -1}, {89.5f, 89.5f}, {0, 0}, {0, 0, 1}, {0, -1, 0}},
      {"90 degrees at 120 is averaged", {0, -1}, {120.0f, 120.0f}, {0, 0}, {0, -h, h}, {0, -h, h}},
      {"other smoothing groups never mix", {0, -1}, {120.0f, 120.0f}, {0, 1}, {0, 0, 1}, {0, -1, 0}},
      {"an unsmoothed surface keeps its face normal, its smoothed neighbour takes it in", {0, -1}, {0.0f, 120.0f},
       {0, 0}, {0, 0, 1}, {0, -h, h}},
      {"60 degrees at 89.5 is averaged", {-1, -std::sqrt(3.0f)}, {89.5f, 89.5f}, {0, 0}, {0, -0.5f, std::sqrt(3.0f) / 2},
       {0, -0.5f, std::sqrt(3.0f) / 2}},
  };
  for (const normalCase_t& c : cases) {
    kyIffWriter w;
    w.Form("LWO2").Chunk("TAGS").S0("a").S0("b").S0("g1").End();
    w.Chunk("PNTS").F4s({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, c.farCorner[0], c.farCorner[1]}).End();
    // The second triangle runs along the shared edge the other way, 1 to 0, so that both face +z
    // when they are coplanar. Its first corner is therefore point 1, also on the shared edge.
    w.Chunk("POLS").ID("FACE").U2(3).VX(0).VX(1).VX(2).U2(3).VX(1).VX(0).VX(3).End();
    w.Chunk("PTAG").ID("SURF").VX(0).VX(0).VX(1).VX(1).End();
    // Group numbers are tag indexes here: 0 stays tag 0 and 1 becomes tag 2, "g1". Only whether
    // the two are equal matters.
    w.Chunk("PTAG").ID("SMGP").VX(0).VX(c.smoothingGroups[0] ? 2 : 0).VX(1).VX(c.smoothingGroups[1] ? 2 : 0).End();
    for (int k = 0; k < 2; k++) {
      // SMAN is stored in radians, so 89.5 degrees is written as about 1.562.
      w.Chunk("SURF").S0(k ? "b" : "a").S0("").Sub("SMAN").F4(c.smoothDegrees[k] * 3.14159265f / 180.0f).End().End();
    }
    w.End();
    lwoPtr obj = Read(w.Bytes());
    ASSERT_NE(obj, nullptr) << c.what;
    const lwoPolygonTable_t& pols = obj->layer->polygon;
    // Corner 0 opens polygon 0 and corner 3 polygon 1. Each corner follows the angle of its own
    // surface, which is why the case with 0 and 120 degrees gives two different results across one
    // edge.
    for (int a = 0; a < 3; a++) {
      EXPECT_NEAR(pols.vert[0].norm[a], c.first[a], 1e-5f) << c.what << " axis " << a;
      EXPECT_NEAR(pols.vert[3].norm[a], c.second[a], 1e-5f) << c.what << " axis " << a;
    }
  }
  EXPECT_EQ(Warnings(), "");
}

TEST_F(LWOReaderTest, TwoCornerPolygonsAndBoundingBoxes) {
  lwoSample_t s;
  s.texCoords = false;
  s.points = {{0, 0, 0}, {1, 2, 3}};
  // Two corners span no plane, so the face normal stays zero and there is nothing for a smoothed
  // corner to average.
  s.polygons = {{0, 1}};
  lwoPtr obj = Read(LWO2Bytes(s));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->layer->polygon.vert[0].norm[2], 0.0f);
  EXPECT_EQ(Warnings(), "");  // not smoothed: no warning
  EXPECT_EQ(obj->layer->bbox[4], 2.0f);
  // The angle of 1 radian passed to the reader turns smoothing on for a surface that sets none.
  // Each of the two corners then ends with a zero normal and warns once.
  obj = Read(LWO2Bytes(s), 1.0f);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(Warnings(), "lwGetVertNormals : 'models/t.lwo' : degenerate vertex normal\n"
                        "lwGetVertNormals : 'models/t.lwo' : degenerate vertex normal\n");
  // a BBOX of zeros is computed, any other kept
  for (float given : {0.0f, 5.0f}) {
    kyIffWriter bbox;
    bbox.Chunk("BBOX").F4s({0, 0, 0, 0, 0, given}).End();
    obj = Read(LWO2Bytes(s, bbox.Bytes()));
    ASSERT_NE(obj, nullptr);
    // The points reach z = 3. A given maximum of 5 does not fit them and is still kept, so only a
    // box of all zeros counts as not given.
    EXPECT_EQ(obj->layer->bbox[5], given == 0.0f ? 3.0f : 5.0f);
  }
}

TEST_F(LWOReaderTest, SurfacesBlocksAndShaders) {
  kyIffWriter w;
  // Has no sub-chunks, so this surface shows the defaults.
  w.Form("LWO2").Chunk("SURF").S0("plain").S0("").End();
  w.Chunk("SURF").S0("full").S0("src");
  w.Sub("SIDE").U2(3).End();
  // An empty LINE still turns the outline on, with flags 0. The "lined" surface further down has
  // the longer form with flags and a size.
  w.Sub("LINE").End();
  // The value is followed by the number of the envelope that drives it, here 2.
  w.Sub("DIFF").F4(0.5f).VX(2).End();
  // colour textures by ordinal, bytes signed: 0x80 before 0x7F, equal ones in file order
  for (const char* ord : {"\x7F", "\x80", "\x80"}) {
    // A block opens with a header sub-chunk named after its type, which holds the ordinal and
    // nested settings such as the channel. The two Ends close CHAN and the header; BLOK stays open
    // for the attributes.
    w.Sub("BLOK").Sub("IMAP").S0(ord).Sub("CHAN").ID("COLR").End().End();
    w.Sub("PROJ").U2(2).End().Sub("TMAP").Sub("CNTR").F4s({1, 2, 3}).VX(0).End().End();
    w.End();
  }
  // a texture of no surface channel is dropped
  w.Sub("BLOK").Sub("PROC").S0("\x80").Sub("CHAN").ID("VALU").End().End().Sub("VALU").F4(0.25f).End().End();
  w.Sub("BLOK").Sub("PROC").S0("\x80").Sub("CHAN").ID("BUMP").End().End().Sub("VALU").F4(0.25f).End().End();
  // ENAB sets the shader's flags. FUNC holds a name and the plug-in's own data, which must not be
  // empty: the failure cases below leave it out.
  w.Sub("BLOK").Sub("SHDR").S0("\x80").Sub("ENAB").U2(1).End().End().Sub("FUNC").S0("shade").U4(7).End().End();
  // a shader header without ENAB is read to its size and no further
  w.Sub("BLOK").Sub("SHDR").S0("\x81").Sub("CHAN").ID("COLR").End().End().Sub("FUNC").S0("plain").U4(3).End().End();
  w.End();
  kyIffWriter line6;
  line6.Chunk("SURF").S0("lined").S0("").Sub("LINE").U2(0x2).F4(2.5f).End().End();
  // A finished chunk can be pasted in whole because its size was already patched in the writer
  // that made it.
  w.Raw(line6.Bytes());
  w.End();
  lwoPtr obj = Read(w.Bytes());
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(obj->numSurfaces, 3);
  const lwoSurface_t* plain = obj->surf;
  EXPECT_FLOAT_EQ(plain->color.rgb[1], 0.78431f);
  EXPECT_EQ(plain->diffuse.val, 1.0f);
  EXPECT_FLOAT_EQ(plain->glossiness.val, 0.4f);
  EXPECT_EQ(plain->sidedness, 1);
  EXPECT_EQ(plain->smoothCos, 1.0f);
  EXPECT_EQ(plain->sourceName, nullptr);
  const lwoSurface_t* full = plain->next;
  EXPECT_STREQ(full->sourceName, "src");
  EXPECT_EQ(full->sidedness, 3);
  EXPECT_EQ(full->line.enabled, 1);
  EXPECT_EQ(full->line.flags, 0);
  EXPECT_EQ(full->diffuse.val, 0.5f);
  EXPECT_EQ(full->diffuse.envelopeNumber, 2);
  const lwoTextureLayer_t* t = full->color.tex;
  ASSERT_NE(t, nullptr);
  // Plain char may be signed, so the cast is needed for 0x80 to compare equal. Read as signed
  // bytes the ordinals are -128, -128 and 127, hence the file's first block ends up last.
  EXPECT_EQ(static_cast<uint8_t>(t->ord[0]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(t->next->ord[0]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(t->next->next->ord[0]), 0x7F);
  EXPECT_EQ(t->param.imap.projection, 2);
  EXPECT_EQ(t->placement.center.val[2], 3.0f);
  // TMAP set only the centre, so the size keeps its default of 1.
  EXPECT_EQ(t->placement.size.val[0], 1.0f);
  ASSERT_NE(full->bump.tex, nullptr);
  EXPECT_EQ(full->bump.tex->param.proc.value[0], 0.25f);
  EXPECT_EQ(full->bump.tex->param.proc.value[1], 0.0f);  // VALU of 4 bytes sets one value
  ASSERT_EQ(full->numShaders, 2);
  EXPECT_EQ(full->shader->flags, 1);
  EXPECT_STREQ(full->shader->name, "shade");
  // The second shader has its name although its header has no ENAB, so reading the header did not
  // run on into FUNC.
  EXPECT_EQ(full->shader->next->flags, 0);
  EXPECT_STREQ(full->shader->next->name, "plain");
  const lwoSurface_t* lined = full->next;
  EXPECT_EQ(lined->line.flags, 2);
  EXPECT_EQ(lined->line.size.val, 2.5f);

  // failures
  struct Case {
    const char* what;
    std::string surf;
  } cases[] = {
      {"a field read past its sub-chunk", Str(kyIffWriter().Chunk("SURF").S0("s").S0("").Sub("SMAN").U2(0).End().End())},
      {"a short FKEY", Str(kyIffWriter().Chunk("SURF").S0("s").S0("").Sub("BLOK").Sub("GRAD").S0("\x80").End()
                             .Sub("FKEY").F4s({0, 1, 1, 1, 1, 0}).End().End().End())},
      {"an empty procedural FUNC", Str(kyIffWriter().Chunk("SURF").S0("s").S0("").Sub("BLOK").Sub("PROC").S0("\x80").End()
                                       .Sub("FUNC").S0("f").End().End().End())},
      {"an empty shader FUNC", Str(kyIffWriter().Chunk("SURF").S0("s").S0("").Sub("BLOK").Sub("SHDR").S0("\x80").End()
                                   .Sub("FUNC").S0("f").End().End().End())},
  };
  // The short SMAN has 2 bytes where a float takes 4. The short FKEY has six floats where a key
  // takes five, one input and four of colour, so its second key is cut.
  for (const Case& c : cases) {
    EXPECT_EQ(Read(Str(kyIffWriter().Form("LWO2").Raw(c.surf).End())), nullptr) << c.what;
    // Faults deep inside nested sub-chunks are still reported under the top-level chunk.
    EXPECT_EQ(failID, LWID('S', 'U', 'R', 'F')) << c.what;
  }
}

TEST_F(LWOReaderTest, EnvelopesAndClips) {
  kyIffWriter w;
  w.Form("LWO2").Chunk("ENVL").VX(3).Sub("TYPE").U2(0x0301).End().Sub("POST").U2(4).End();
  // The keys are written at times 2, 0 and 1 and have to come out sorted. Each SPAN belongs to the
  // key read just before it, wherever that key is put in the list.
  for (float time : {2.0f, 0.0f, 1.0f}) {
    w.Sub("KEY ").F4(time).F4(time * 10).End();
    w.Sub("SPAN").ID("HERM").F4s({1, 2, 3}).End();
  }
  w.Sub("SPAN").ID("HERM").F4s({4, 5, 6, 7, 8, 9}).End();
  // A second SPAN for the same key replaces its shape and sets the tension, but the parameters
  // from the HERM span stay.
  w.Sub("SPAN").ID("TCB ").F4(0.5f).End();
  w.Sub("NAME").S0("Position.X").End().End();
  // The bounds are signed 16-bit values, so -2 is written as 0xFFFE and must not come back as
  // 65534.
  w.Chunk("CLIP").U4(5).Sub("STCC").U2(static_cast<uint16_t>(-2)).U2(9).S0("cycle").End().End();
  w.Chunk("CLIP").U4(6).Sub("STIL").S0("images/a.tga").End().Sub("BRIT").F4(0.5f).VX(0).End().End();
  w.End();
  lwoPtr obj = Read(w.Bytes());
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(obj->numEnvelopes, 1);
  const lwoEnvelope_t* env = obj->env;
  EXPECT_EQ(env->index, 3);
  EXPECT_EQ(env->behavior[1], 4);
  EXPECT_STREQ(env->name, "Position.X");
  ASSERT_EQ(env->numKeys, 3);
  EXPECT_EQ(env->key->time, 0.0f);
  EXPECT_EQ(env->key->next->time, 1.0f);
  const lwoEnvelopeKey_t* last = env->key->next->next;
  EXPECT_EQ(last->time, 2.0f);
  EXPECT_EQ(env->key->param[2], 3.0f);  // 3 values
  EXPECT_EQ(env->key->param[3], 0.0f);
  // the current key (time 1) took the 6-value span (4 read), then a one-value TCB: missing ones 0
  EXPECT_EQ(env->key->next->param[3], 7.0f);
  EXPECT_EQ(env->key->next->shape, LWID('T', 'C', 'B', ' '));
  EXPECT_EQ(env->key->next->tension, 0.5f);
  EXPECT_EQ(env->key->next->continuity, 0.0f);
  ASSERT_EQ(obj->numClips, 2);
  EXPECT_EQ(obj->clip->type, LWID('S', 'T', 'C', 'C'));
  EXPECT_EQ(obj->clip->source.cycle.lo, -2);
  EXPECT_EQ(obj->clip->source.cycle.hi, 9);
  EXPECT_STREQ(obj->clip->source.cycle.name, "cycle");
  EXPECT_EQ(obj->clip->next->brightness.val, 0.5f);
  EXPECT_EQ(obj->clip->next->contrast.val, 1.0f);
  // Clips are found by the number in the chunk, not by place in the list: 6 finds the second clip,
  // while the unused 7 gives null.
  EXPECT_EQ(lwLookupClip(obj->clip, 6), obj->clip->next);
  EXPECT_EQ(lwLookupClip(obj->clip, 7), nullptr);

  struct Case {
    const char* what;
    std::string chunk;
    uint32_t id;
  } cases[] = {
      {"a SPAN before any KEY", Str(kyIffWriter().Chunk("ENVL").VX(0).Sub("SPAN").ID("LINE").End().End()), LWID('E', 'N', 'V', 'L')},
      {"an ENVL ending 2 bytes past its chunk",
       [] {
         std::string s = Str(kyIffWriter().Chunk("ENVL").VX(0).Sub("TYPE").U2(1).End().Sub("POST").U2(1).End().End());
         // Byte 7 is the low byte of the chunk size. The data is 2 bytes of index and two
         // sub-chunks of 8, 18 in all, and the header now says 16, so the value of POST lies
         // outside the chunk.
         s[7] = static_cast<char>(s[7] - 2);  // the chunk claims two bytes fewer than its sub-chunks hold
         return s;
       }(),
       LWID('E', 'N', 'V', 'L')},
      {"a CHAN without data", Str(kyIffWriter().Chunk("ENVL").VX(0).Sub("CHAN").S0("f").U2(0).End().End()), LWID('E', 'N', 'V', 'L')},
      {"an ANIM without data", Str(kyIffWriter().Chunk("CLIP").U4(1).Sub("ANIM").S0("a").S0("b").End().End()), LWID('C', 'L', 'I', 'P')},
      {"an IFLT without data", Str(kyIffWriter().Chunk("CLIP").U4(1).Sub("STIL").S0("a").End().Sub("IFLT").S0("f").U2(0).End().End()),
       LWID('C', 'L', 'I', 'P')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(Str(kyIffWriter().Form("LWO2").Raw(c.chunk).End())), nullptr) << c.what;
    EXPECT_EQ(failID, c.id) << c.what;
  }
}

TEST(LWOEnvelope, ValuesAtTimes) {
  // keys (first: 0, LINE) and (first + 1: 10, LINE)
  auto make = [](float first, int post, lwoEnvelopeKey_t keys[2], lwoEnvelope_t& env) {
    // The fields run next, previous, value, time and shape. The keys are linked by hand in the
    // caller's array, so the array must outlive the envelope and nothing is to be released.
    keys[0] = lwoEnvelopeKey_t{&keys[1], nullptr, 0.0f, first, LWID('L', 'I', 'N', 'E'), 0, 0, 0, {0, 0, 0, 0}};
    keys[1] = lwoEnvelopeKey_t{nullptr, &keys[0], 10.0f, first + 1, LWID('L', 'I', 'N', 'E'), 0, 0, 0, {0, 0, 0, 0}};
    env = lwoEnvelope_t{};
    env.key = &keys[0];
    env.numKeys = 2;
    env.behavior[0] = env.behavior[1] = post;
  };
  struct Case {
    int behavior;
    float time;
    float value;
  } cases[] = {
      {BEH_CONSTANT, 0.25f, 2.5f}, {BEH_CONSTANT, 1.0f, 10.0f}, {BEH_CONSTANT, 1.5f, 10.0f}, {BEH_CONSTANT, -1.0f, 0.0f},
      {BEH_RESET, 1.5f, 0.0f},     {BEH_REPEAT, 1.5f, 5.0f},    {BEH_REPEAT, -0.75f, 2.5f},  {BEH_OSCILLATE, 1.25f, 7.5f},
      {BEH_OSCILLATE, 2.25f, 2.5f}, {BEH_OFFSET, 1.5f, 15.0f},  {BEH_OFFSET, -0.5f, -5.0f},  {BEH_LINEAR, 2.0f, 20.0f},
      {BEH_LINEAR, -1.0f, -10.0f},  {9, 3.0f, 10.0f},           {9, -3.0f, 0.0f},
  };
  // Within the span the value is 10 times the elapsed time. At 1.25 oscillate reads back from the
  // end, 0.75 or 7.5; at 1.5 offset adds one full rise, 5 + 10 = 15. The undefined behaviour
  // number 9 holds the nearest end key's value.
  for (const Case& c : cases) {
    // The result may depend only on the time since the first key, so each case is repeated with
    // the keys moved, once to a start that is no whole number.
    for (float first : {0.0f, 10.0f, 10.25f}) {
      lwoEnvelopeKey_t keys[2];
      lwoEnvelope_t env;
      make(first, c.behavior, keys, env);
      EXPECT_NEAR(lwEnvelopeValueAt(&env, first + c.time), c.value, 1e-4f)
          << "behaviour " << c.behavior << " at " << c.time << " from " << first;
    }
  }
  // a span whose end key has no shape is the offset alone
  lwoEnvelopeKey_t keys[2];
  lwoEnvelope_t env;
  make(0.0f, BEH_CONSTANT, keys, env);
  // Interpolation goes by the shape of the key that ends the span; with none the end value 10
  // plays no part.
  keys[1].shape = 0;
  EXPECT_EQ(lwEnvelopeValueAt(&env, 0.5f), 0.0f);
  // two keys at one time under repeat wrap to that time
  make(0.0f, BEH_REPEAT, keys, env);
  // The range to wrap into is now zero long, so a plain modulo would divide by zero.
  keys[1].time = 0.0f;
  EXPECT_EQ(lwEnvelopeValueAt(&env, 3.0f), 0.0f);

  // a BEZ2 span asked for a time it cannot reach returns
  EXPECT_GE(lwBezierSpanParameter(0, 1, 0, 0.3f, 0.6f, 1, 5.0f), 0.99f);
  // Near 2000 neighbouring floats are about 0.00012 apart, so the search cannot count on coming as
  // close as it does near 0. It still has to end inside the parameter range 0 to 1.
  EXPECT_LE(lwBezierSpanParameter(0, 1, 2000, 2000.3f, 2000.6f, 2001, 2000.5f), 1.0f);
  make(0.0f, BEH_CONSTANT, keys, env);
  keys[0].shape = keys[1].shape = LWID('B', 'E', 'Z', '2');
  keys[0].param[2] = 5.0f;  // a control point past the span: not monotonic in time
  const float v = lwEnvelopeValueAt(&env, 0.5f);
  EXPECT_TRUE(std::isfinite(v));
  // times that are no number, or far out, give a value without a cycle count past int
  make(0.0f, BEH_OFFSET, keys, env);
  // The result is left unchecked, as any value will do; the call only has to return. At 1e30 the
  // offset grows to about 1e31, which a float can still hold.
  lwEnvelopeValueAt(&env, std::nanf(""));
  EXPECT_TRUE(std::isfinite(lwEnvelopeValueAt(&env, 1e30f)));
  keys[1].time = std::nanf("");
  lwEnvelopeValueAt(&env, 3.0f);
}

TEST_F(LWOReaderTest, LegacyObjects) {
  kyIffWriter w;
  w.Form("LWOB").Chunk("PNTS").F4s({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}).End();
  w.Chunk("SRFS").S0("first").S0("second").End();
  // surface 1; surface -2 with one detail polygon, which follows as an ordinary polygon
  w.Chunk("POLS").U2(3).U2(0).U2(1).U2(2).U2(1).U2(3).U2(1).U2(3).U2(2).U2(static_cast<uint16_t>(-2)).U2(1);
  // The detail polygon has corners 2, 3 and 0 and surface 1, so it is stored third and named
  // "first". A negative surface number only announces the details: -2 is still surface 2,
  // "second".
  w.U2(3).U2(2).U2(3).U2(0).U2(1).End();
  w.Chunk("SURF").S0("first").Sub("COLR").U1(255).U1(0).U1(51).U1(0).End();
  // FLAG gives smoothing and both sides here. The percentages are signed with 256 as one, so -128
  // reads as -0.5; GLOS goes by another scale, and 1024 reads as about 0.3333.
  w.Sub("FLAG").U2(0x104).End().Sub("DIFF").U2(static_cast<uint16_t>(-128)).End().Sub("GLOS").U2(1024).End();
  // CTEX begins a colour texture and the settings after it go to the latest texture begun. The
  // text has no terminator, so its length can only come from the sub-chunk size. The word in
  // brackets makes the image a numbered sequence.
  w.Sub("CTEX").Raw("Planar Image Map").End().Sub("TIMG").S0("images/wall (sequence)").End();
  w.Sub("TCTR").F4s({2, 3, 4}).End().Sub("TVEL").F4s({1, 0, 0}).End();
  w.Sub("TCLR").U1(255).U1(255).U1(255).U1(0).End();  // image map: skipped
  w.Sub("DTEX").Raw("Cylindrical Image Map").End();
  w.Sub("BTEX").Raw("Fractal Noise").End().Sub("TAMP").F4(9).End().Sub("TVAL").U2(128).End();
  w.Sub("RIMG").S0("images/sky.tga").End().End();
  // texture settings before any texture, SDAT before any SHDR and an empty image name change nothing
  w.Chunk("SURF").S0("second").Sub("TFLG").U2(1).End().Sub("TSIZ").F4s({1, 2, 3}).End().Sub("SDAT").U4(1).End();
  // The empty RIMG must neither make a clip nor set a reflection image, so the clip number stays
  // 0.
  w.Sub("RIMG").S0("").End().Sub("DIFF").U2(256).End().End();
  w.End();
  // The angle 0.5 is meant for surfaces that set no smoothing: "second" takes it, while "first"
  // keeps the 89.5 degrees (1.56207) that its FLAG gives.
  lwoPtr obj = Read(w.Bytes(), 0.5f);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->timeStamp, 0);
  EXPECT_EQ(obj->numLayers, 1);
  const lwoPolygonTable_t& pols = obj->layer->polygon;
  ASSERT_EQ(pols.count, 3);
  EXPECT_STREQ(pols.pol[0].surf->name, "first");
  EXPECT_STREQ(pols.pol[1].surf->name, "second");
  EXPECT_STREQ(pols.pol[2].surf->name, "first");
  EXPECT_EQ(obj->layer->point.vmaps, nullptr);
  const lwoSurface_t* first = obj->surf;
  EXPECT_FLOAT_EQ(first->color.rgb[2], 0.2f);
  EXPECT_FLOAT_EQ(first->smooth, 1.56207f);  // the reader's angle does not replace it
  EXPECT_EQ(first->sidedness, 3);
  EXPECT_EQ(first->diffuse.val, -0.5f);
  EXPECT_NEAR(first->glossiness.val, 0.3333f, 1e-4f);
  EXPECT_EQ(first->next->diffuse.val, 1.0f);
  EXPECT_EQ(first->next->reflection.clipNumber, 0);
  EXPECT_EQ(first->next->numShaders, 0);
  EXPECT_FLOAT_EQ(first->next->smooth, 0.5f);

  const lwoTextureLayer_t* ctex = first->color.tex;
  ASSERT_NE(ctex, nullptr);
  EXPECT_EQ(ctex->type, LWID('I', 'M', 'A', 'P'));
  EXPECT_EQ(ctex->param.imap.projection, 0);
  EXPECT_EQ(ctex->placement.center.val[1], 3.0f);
  ASSERT_NE(first->diffuse.tex, nullptr);
  // DTEX has no TIMG, so it has a projection but no image, and only two clips are counted below.
  EXPECT_EQ(first->diffuse.tex->param.imap.projection, 1);
  const lwoTextureLayer_t* btex = first->bump.tex;
  ASSERT_NE(btex, nullptr);
  EXPECT_EQ(btex->type, LWID('P', 'R', 'O', 'C'));
  EXPECT_STREQ(btex->param.proc.name, "Fractal Noise");
  // TVAL 128 becomes 128 / 256 = 0.5.
  EXPECT_EQ(btex->param.proc.value[0], 0.5f);

  // clips in creation order, counted
  ASSERT_EQ(obj->numClips, 2);
  const lwoImageClip_t* seq = obj->clip;
  EXPECT_EQ(seq->type, LWID('I', 'S', 'E', 'Q'));
  EXPECT_STREQ(seq->source.seq.prefix, "images/wall");
  EXPECT_EQ(seq->source.seq.digits, 3);
  // Textures and reflections refer to a clip by its number, so the two clips made while reading
  // need different ones.
  EXPECT_EQ(ctex->param.imap.clipNumber, seq->index);
  EXPECT_EQ(seq->next->type, LWID('S', 'T', 'I', 'L'));
  EXPECT_NE(seq->next->index, seq->index);
  EXPECT_EQ(first->reflection.clipNumber, seq->next->index);
  EXPECT_EQ(first->reflection.options, 3);

  // TVEL: three position envelopes from the centre
  ASSERT_EQ(obj->numEnvelopes, 3);
  const lwoEnvelope_t* x = obj->env;
  EXPECT_STREQ(x->name, "Position.X");
  EXPECT_EQ(x->key->value, 2.0f);
  // The centre starts at 2 and moves by 1 per step for 30 steps: 2 + 30 = 32. The y velocity is 0,
  // so that envelope stays at 3 in both keys.
  EXPECT_EQ(x->key->next->value, 32.0f);
  // Continuing linearly after the second key keeps the texture moving at the same speed for good.
  EXPECT_EQ(x->behavior[1], BEH_LINEAR);
  EXPECT_STREQ(x->next->name, "Position.Y");
  EXPECT_EQ(x->next->key->next->value, 3.0f);
  EXPECT_EQ(x->next->next->type, 0x0303);
  EXPECT_EQ(ctex->placement.center.envelopeNumber, x->index);
  EXPECT_EQ(Warnings(), "");

  // an empty texture name fails the surface; a surface number of 0 names no tag
  for (const std::string& body : {Str(kyIffWriter().Chunk("SURF").S0("first").Sub("CTEX").End().End()),
                                  Str(kyIffWriter().Chunk("POLS").U2(3).U2(0).U2(1).U2(2).U2(0).End())}) {
    // The POLS body uses surface number 0, while legacy numbers start at 1. Points and names are
    // valid in both files, so only the added body can fail the read.
    kyIffWriter bad;
    bad.Form("LWOB").Chunk("PNTS").F4s({0, 0, 0, 1, 0, 0, 0, 1, 0}).End().Chunk("SRFS").S0("first").End().Raw(body).End();
    EXPECT_EQ(Read(bad.Bytes()), nullptr);
  }
}

}  // namespace
