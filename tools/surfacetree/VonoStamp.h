// Stamps (one square picture of a stamp material placed on the terrain texture at an origin, turned
// and scaled) and stamp files (".vonostamp", an ordered list of stamps), with the geometry of one
// stamp that the rasterizer and the stamp editor share.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "tools/common/Editable.h"

namespace zuSurfaceTree {

class zuDeclStampMaterial;

enum { STAMP_SKIP_DIFFUSE = 1, STAMP_SKIP_LOCAL = 2, STAMP_RESTORE = 4 };

// Set by the rasterizer from its render job; values of 0 or less leave stamps unscaled.
extern float stampGlobalScale;

// Area bounds: min x, min y, max x, max y.
struct stampArea_t {
  float minX, minY, maxX, maxY;
};

class zuVonoStamp : public zuUtility::zuSerializable {
  ZU_DECLARE_CLASS(zuVonoStamp)
public:
  zuVonoStamp() = default;
  // Copies all six fields.
  zuClass* Clone() const override;

  // Reads one block from its "{"; false (reported through the lexer) on a malformed block. A
  // block without "material" gets the default stamp material with a warning.
  bool Load(kyLexer& lexer) override;
  bool Save(kyFile* file) override;

  // Two rows of four: area-normalised (x, y, 0, 1) to the stamp's texture coordinates.
  void GetTextureMatrix(const stampArea_t& area, int size, float out[2][4]) const;
  // The pixel rectangle (x0, y0, x1, y1) the stamp covers in a size × size target over the area,
  // each corner truncated toward zero.
  void GetBounds(const stampArea_t& area, int size, int out[4]) const;
  // The same rectangle before truncation: the smallest and largest x and y of the corners.
  void GetPixelBounds(const stampArea_t& area, int size, float out[4]) const;
  // The width the matrix is sized by: the material's diffuse width, 64 when that is 0 or less.
  int GetSizingWidth() const;

  kyVec2 origin = kyVec2(0.0f, 0.0f);
  kyVec4 color = kyVec4(1.0f, 1.0f, 1.0f, 1.0f);
  float angle = 0.0f;
  float scale = 1.0f;
  const zuDeclStampMaterial* material = nullptr;
  int flags = 0;
};

// The inverse mapping; raises the common error "Invert failed" for a singular matrix.
void InvertTextureMatrix(const float in[2][4], float out[2][4]);

class zuVonoStampFile {
public:
  explicit zuVonoStampFile(const char* fileName);
  ~zuVonoStampFile();
  zuVonoStampFile(const zuVonoStampFile&) = delete;
  zuVonoStampFile& operator=(const zuVonoStampFile&) = delete;

  // Appends the file's stamps; true when every block was read.
  bool Load(const char* fileName);
  // Writes every stamp below the save path through a temporary file renamed over the old one;
  // false (old file kept, modified kept) when a stamp or the write fails.
  bool Save();
  // What the constructor's read gave: the editor must not let a partial list replace the file.
  bool LoadedCompletely() const { return loadResult; }

  const kyStr& GetName() const { return name; }
  kyStr name;
  bool modified = false;
  kyList<zuVonoStamp*> stamps;

private:
  bool loadResult = false;
};

}  // namespace zuSurfaceTree
