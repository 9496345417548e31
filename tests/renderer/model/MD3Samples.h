/*
 * Builds an MD3 file in memory from plain vectors, appending raw structs to a string in the order
 * header, frames, tags, surfaces. Write() also records where each surface starts, so surfaceAt()
 * has offsets only after a Write() and they describe the latest one. A test can then pass such an
 * offset, plus that of a field, to Patch(), which overwrites bytes in place and so leaves the
 * other offsets valid.
 */
#pragma once

// Writes vertex-animated model files for the tests from a small description; every offset and
// count can be overridden afterwards through the byte patchers to make damaged files.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/model/RenderModelMD3.h"

struct md3SampleSurface {
  std::string name = "body";
  std::vector<std::string> shaders = {"skin"};
  std::vector<int32_t> indexes = {0, 1, 2};
  std::vector<float> st = {0, 0, 1, 0, 0, 1};          // two floats a vertex
  std::vector<std::vector<int16_t>> frames = {{0, 0, 0, 64, 0, 0, 0, 64, 0}};  // three shorts a vertex
  // The count comes from st alone, so six floats give 3 vertices; each frame needs nine shorts to
  // match it.
  int32_t numVerts() const { return static_cast<int32_t>(st.size() / 2); }
};

struct md3Sample {
  int32_t version = MD3_VERSION;
  std::vector<std::vector<float>> frameBounds = {{-1, -1, -1, 2, 2, 2}};
  int32_t numTags = 0;
  std::vector<md3SampleSurface> surfaces = {md3SampleSurface{}};

  // Byte offsets of the fields in the file written last.
  size_t surfaceAt(size_t index) const { return surfaceOffsets[index]; }

  std::string Write() {
    // Reserves zeroed space for the header, which is copied in at the end once all offsets are
    // known.
    std::string out(sizeof(md3Header), '\0');
    md3Header h = {};
    memcpy(&h.ident, "IDP3", 4);
    h.version = version;
    h.numFrames = static_cast<int32_t>(frameBounds.size());
    h.numTags = numTags;
    h.numSurfaces = static_cast<int32_t>(surfaces.size());
    h.ofsFrames = static_cast<int32_t>(out.size());
    for (const std::vector<float>& b : frameBounds) {
      md3Frame f = {};
      // Reads six floats whatever the vector's size, so each entry must hold at least six.
      memcpy(f.bounds, b.data(), 6 * sizeof(float));
      Append(out, f);
    }
    h.ofsTags = static_cast<int32_t>(out.size());
    // Tags are stored per frame: 2 frames with 3 tags give 6 records.
    for (int i = 0; i < h.numFrames * numTags; i++) {
      md3Tag t = {};
      t.axis[0][0] = t.axis[1][1] = t.axis[2][2] = 1.0f;
      Append(out, t);
    }
    h.ofsSurfaces = static_cast<int32_t>(out.size());
    surfaceOffsets.clear();
    for (const md3SampleSurface& s : surfaces) {
      surfaceOffsets.push_back(out.size());
      md3Surface sh = {};
      strncpy(sh.name, s.name.c_str(), sizeof(sh.name) - 1);
      sh.numFrames = static_cast<int32_t>(s.frames.size());
      sh.numShaders = static_cast<int32_t>(s.shaders.size());
      sh.numVerts = s.numVerts();
      sh.numTriangles = static_cast<int32_t>(s.indexes.size() / 3);
      std::string body;
      // Offsets inside a surface count from its own header, which is appended only after the body
      // is built; hence the added header size.
      sh.ofsShaders = static_cast<int32_t>(sizeof(md3Surface) + body.size());
      for (const std::string& name : s.shaders) {
        md3Shader shader = {};
        strncpy(shader.name, name.c_str(), sizeof(shader.name) - 1);
        Append(body, shader);
      }
      sh.ofsTriangles = static_cast<int32_t>(sizeof(md3Surface) + body.size());
      for (int32_t index : s.indexes) Append(body, index);
      sh.ofsSt = static_cast<int32_t>(sizeof(md3Surface) + body.size());
      for (float v : s.st) Append(body, v);
      sh.ofsXyzNormals = static_cast<int32_t>(sizeof(md3Surface) + body.size());
      for (const std::vector<int16_t>& frame : s.frames) {
        // An incomplete trailing triple is dropped.
        for (size_t v = 0; v + 2 < frame.size(); v += 3) {
          md3XyzNormal x = {{frame[v], frame[v + 1], frame[v + 2]}, 0};
          Append(body, x);
        }
      }
      sh.ofsEnd = static_cast<int32_t>(sizeof(md3Surface) + body.size());
      Append(out, sh);
      out += body;
    }
    h.ofsEnd = static_cast<int32_t>(out.size());
    memcpy(&out[0], &h, sizeof(h));
    return out;
  }

  // Copies the object's bytes as they lie in memory, so T must be trivially copyable.
  template <typename T>
  static void Append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
  }
  // Needs four existing bytes at `at`; the string is not grown.
  static void Patch(std::string& file, size_t at, int32_t value) { memcpy(&file[at], &value, 4); }

private:
  std::vector<size_t> surfaceOffsets;
};
