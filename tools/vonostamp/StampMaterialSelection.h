// zuStampMaterialSelection: the stamp editor's current stamp material as its windows read and set
// it. The editing state carries it; the texture browser reaches the state through it alone, so the
// browser needs nothing of the editing and the editing nothing of the windows.
#pragma once

namespace zuSurfaceTree {
class zuDeclStampMaterial;
}

class zuStampMaterialSelection {
public:
  virtual const zuSurfaceTree::zuDeclStampMaterial* GetStampMaterial() const = 0;
  virtual void SetStampMaterial(const zuSurfaceTree::zuDeclStampMaterial* material) = 0;

protected:
  ~zuStampMaterialSelection() = default;
};
