// A static model of one triangle for the render-demo tests and seeds: each vertex with a position,
// texture coordinates and a colour of its own, the indexes in reverse order.
#pragma once

#include <cstdint>

#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelStatic.h"

struct kyDemoTriangleModel {
  static constexpr float positions[3][3] = {{0, 0, 0}, {16, 0, 0}, {0, 16, 8}};
  static constexpr float texCoords[3][2] = {{0, 0}, {1, 0}, {0.5f, 1}};
  static uint8_t Color(int vertex, int channel) { return static_cast<uint8_t>(40 * vertex + channel); }

  // Makes `model` the triangle, named `name`, in `material`.
  static void Make(kyRenderModelStatic& model, const char* name, const kyMaterial* material) {
    model.InitEmpty(name);
    triSurface_t* tri = R_AddModelSurface(&model, 0, material, 3, 3);
    const float up[3] = {0, 0, 1};
    for (int i = 0; i < 3; i++) {
      R_PackModelVertex(tri->verts[i], positions[i], texCoords[i], 4096.0f, up);
      for (int c = 0; c < 4; c++) tri->verts[i].color[c] = Color(i, c);
      tri->indexes[i] = static_cast<uint16_t>(2 - i);
    }
  }
};
