// Static models built by a test, found by name as the render model manager finds model files.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "renderer/ModelManager.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

// Finds the models a test built; any other name gets a model without surfaces.
class kyTestModels : public kyRenderModelManager {
public:
  void WriteTouchCommands(kyFile*) override {}
  kyRenderModel* FindModel(const char* name) override {
    auto found = models.find(name);
    if (found != models.end()) {
      return found->second.get();
    }
    return Add(name, {});
  }
  kyRenderModel* CheckModel(const char* name) override {
    auto found = models.find(name);
    return found != models.end() ? found->second.get() : nullptr;
  }
  // A model with one surface per entry: that many triangles, each a unit right triangle lifted to
  // z = its surface number.
  kyRenderModelStatic* Add(const std::string& name, const std::vector<int>& triangles) {
    auto model = std::make_unique<kyRenderModelStatic>();
    model->InitEmpty(name.c_str());
    for (size_t s = 0; s < triangles.size(); ++s) {
      AddSurface(model.get(), static_cast<int>(s), triangles[s] * 3, triangles[s] * 3);
    }
    kyRenderModelStatic* result = model.get();
    models[name] = std::move(model);
    return result;
  }
  static triSurface_t* AddSurface(kyRenderModelStatic* model, int id, int numVerts, int numIndexes) {
    triSurface_t* tri = R_AddModelSurface(model, id, nullptr, numVerts, numIndexes);
    const float corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int v = 0; v < numVerts; ++v) {
      tri->verts[v] = kyDrawVert{};
      tri->verts[v].position.Set(corners[v % 3][0], corners[v % 3][1], static_cast<float>(id));
      tri->bounds.AddPoint(tri->verts[v].position);
    }
    for (int i = 0; i < numIndexes; ++i) {
      tri->indexes[i] = static_cast<uint16_t>(numVerts ? i % numVerts : 0);
    }
    return tri;
  }
  std::map<std::string, std::unique_ptr<kyRenderModelStatic>> models;
};
