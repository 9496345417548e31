// The compiler's stamp pass: a surface-tree document's stamp layers drawn over its terrain texture,
// area by area of 2048 × 2048 texels, into the output tiles "<output>_<row>_<column>_d.tga" and
// "<output>_<row>_<column>_local.tga" below the save path. The other layer kinds (image generators,
// roads, projected geometry) are not compiled.
#pragma once

namespace zuSurfaceTree {

class zuRootNode;

class zuVonoGen {
public:
  static constexpr int AREA_SIZE = 2048;

  // Loads the document, opens the terrain texture its terrain material names and writes the tiles
  // of every area. False, with a warning saying why, when the document, the texture or the
  // rasterizer cannot be had; the tiles of the areas done so far stay written.
  bool Compile(const char* documentPath, const char* output);
  // The areas written by the last Compile.
  int NumTilesWritten() const { return tilesWritten; }

private:
  int tilesWritten = 0;
};

// The name of the streamed terrain texture of the document's terrain material: its first stage
// that names one. Null when there is none.
const char* FindTerrainTextureName(const zuRootNode& document);

}  // namespace zuSurfaceTree
