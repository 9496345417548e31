// Small LightWave objects written by the tests: a triangle or a cube of one surface, with or
// without texture coordinates.
#pragma once

#include <string>
#include <vector>

#include "tests/renderer/model/IffWriter.h"

struct lwoSample_t {
  std::vector<std::vector<float>> points;
  std::vector<std::vector<int>> polygons;
  const char* surface = "rock";
  bool texCoords = true;
};

// TAGS, LAYR, PNTS, POLS, PTAG SURF, one TXUV entry per point, then the SURF; `extra` is written
// into the form before the SURF.
inline std::string LWO2Bytes(const lwoSample_t& s, const std::string& extra = "") {
  kyIffWriter w;
  w.Form("LWO2");
  w.Chunk("TAGS").S0(s.surface).End();
  w.Chunk("LAYR").U2(0).U2(0).F4s({0, 0, 0}).S0("layer").End();
  w.Chunk("PNTS");
  for (const auto& p : s.points) w.F4s({p[0], p[1], p[2]});
  w.End();
  w.Chunk("POLS").ID("FACE");
  for (const auto& poly : s.polygons) {
    w.U2(static_cast<int>(poly.size()));
    for (int i : poly) w.VX(i);
  }
  w.End();
  w.Chunk("PTAG").ID("SURF");
  for (size_t i = 0; i < s.polygons.size(); i++) w.VX(static_cast<int>(i)).VX(0);
  w.End();
  if (s.texCoords) {
    w.Chunk("VMAP").ID("TXUV").U2(2).S0("uv");
    for (size_t i = 0; i < s.points.size(); i++) {
      w.VX(static_cast<int>(i)).F4(s.points[i][0] > 0 ? 1.0f : 0.0f).F4(s.points[i][1] > 0 ? 1.0f : 0.0f);
    }
    w.End();
  }
  w.Raw(extra);
  w.Chunk("SURF").S0(s.surface).S0("").Sub("COLR").F4s({1, 1, 1}).VX(0).End().End();
  w.End();
  return w.Bytes();
}

// A cube of side 2 x half about the origin, twelve triangles.
inline lwoSample_t LWOCube(const char* surface = "rock", float half = 1.0f) {
  lwoSample_t s;
  s.surface = surface;
  for (int i = 0; i < 8; i++) {
    s.points.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
  }
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    s.polygons.push_back({q[0], q[1], q[2]});
    s.polygons.push_back({q[0], q[2], q[3]});
  }
  return s;
}

// The cube with a chunk of every other kind the reader knows: colours, smoothing groups, a box,
// an envelope of several span shapes, clips and a surface with image, gradient and shader blocks.
inline std::string LWO2Full() {
  kyIffWriter extra;
  extra.Chunk("VMAD").ID("RGBA").U2(4).S0("paint").VX(0).VX(1).F4s({1, 0, 0, 0.5f}).End();
  extra.Chunk("PTAG").ID("SMGP").VX(0).VX(0).End();
  extra.Chunk("BBOX").F4s({-1, -1, -1, 1, 1, 1}).End();
  extra.Chunk("ENVL").VX(1).Sub("TYPE").U2(0x0301).End().Sub("PRE ").U2(2).End().Sub("POST").U2(3).End();
  extra.Sub("KEY ").F4(0).F4(1).End().Sub("SPAN").ID("TCB ").F4s({0.1f, 0.2f, 0.3f}).End();
  extra.Sub("KEY ").F4(1).F4(4).End().Sub("SPAN").ID("BEZ2").F4s({-0.2f, 0, 0.2f, 1}).End();
  extra.Sub("KEY ").F4(2).F4(2).End().Sub("SPAN").ID("HERM").F4s({1, 2}).End();
  extra.Sub("CHAN").S0("filter").U2(0).U4(1).End().Sub("NAME").S0("Position.X").End().End();
  extra.Chunk("CLIP").U4(1).Sub("STIL").S0("images/a.tga").End().Sub("TIME").F4s({0, 1, 30}).End();
  extra.Sub("IFLT").S0("f").U2(0).U4(2).End().End();
  extra.Chunk("CLIP").U4(2).Sub("ISEQ").U1(3).U1(0).U2(0).U2(1).U2(9).S0("img").S0(".tga").End().End();
  extra.Chunk("SURF").S0("rock").S0("").Sub("SMAN").F4(1.5f).End();
  extra.Sub("BLOK").Sub("IMAP").S0("\x80").Sub("CHAN").ID("COLR").End().Sub("OPAC").U2(0).F4(1).VX(0).End().End();
  extra.Sub("PROJ").U2(1).End().Sub("IMAG").VX(1).End().Sub("WRAP").U2(1).U2(1).End();
  extra.Sub("TMAP").Sub("SIZE").F4s({1, 1, 1}).VX(0).End().Sub("FALL").U2(0).F4s({0, 0, 0}).VX(0).End().End().End();
  extra.Sub("BLOK").Sub("GRAD").S0("\x81").Sub("CHAN").ID("DIFF").End().End();
  extra.Sub("FKEY").F4s({0, 1, 1, 1, 1, 0, 0}).End().Sub("IKEY").U2(0).End().Sub("PNAM").S0("p").End().End();
  extra.Sub("BLOK").Sub("SHDR").S0("\x80").Sub("ENAB").U2(1).End().End().Sub("FUNC").S0("s").U4(1).End().End();
  extra.End();
  return LWO2Bytes(LWOCube("rock"), extra.Bytes());
}

// An LWOB object: surface numbers with detail polygons, fixed-point values, textures by name,
// clips from image names and a velocity.
inline std::string LWOBFull() {
  kyIffWriter w;
  w.Form("LWOB").Chunk("PNTS").F4s({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}).End();
  w.Chunk("SRFS").S0("first").S0("second").End();
  w.Chunk("POLS").U2(3).U2(0).U2(1).U2(2).U2(1).U2(3).U2(1).U2(3).U2(2).U2(static_cast<uint16_t>(-2)).U2(1);
  w.U2(3).U2(2).U2(3).U2(0).U2(1).End();
  w.Chunk("SURF").S0("first").Sub("COLR").U1(255).U1(0).U1(51).U1(0).End().Sub("FLAG").U2(0x104).End();
  w.Sub("CTEX").Raw("Planar Image Map").End().Sub("TIMG").S0("images/wall (sequence)").End();
  w.Sub("TFLG").U2(0x4A).End().Sub("TCTR").F4s({2, 3, 4}).End().Sub("TVEL").F4s({1, 0, 0}).End();
  w.Sub("BTEX").Raw("Fractal Noise").End().Sub("TVAL").U2(128).End().Sub("TCLR").U1(1).U1(2).U1(3).U1(0).End();
  w.Sub("SHDR").Raw("shader").End().Sub("SDAT").U4(5).End().Sub("RIMG").S0("images/sky.tga").End().End();
  w.Chunk("SURF").S0("second").Sub("DIFF").U2(256).End().Sub("GLOS").U2(1024).End().End();
  w.End();
  return w.Bytes();
}
