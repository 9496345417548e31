// Fuzz entry for ".vono" terrain texture files: the input is a whole file. The identifier, the
// header, the tables and their checks run over it; when they pass, the first record of every level
// is decoded by its level's kind (a refinement record on its parent record from the next level),
// each record copied alone into a buffer of its own size plus the engine's slack, so any read past
// it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/host/File.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/VonoTextureFile.h"
#include "tests/support/TestDoubles.h"

namespace {

std::vector<uint8_t> Record(const uint8_t* data, const vonoFileLayout_t& layout, int index) {
  const uint32_t offset = layout.offsets[static_cast<size_t>(index)];
  const int size = layout.sizes[static_cast<size_t>(index)];
  std::vector<uint8_t> record(static_cast<size_t>(size) + VONO_RECORD_SLACK, 0);
  std::memcpy(record.data(), data + offset, static_cast<size_t>(size) + VONO_QUALITY_BYTES);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  kyFile_Memory file("fuzz.vono", reinterpret_cast<const char*>(data), static_cast<int>(size));
  int32_t version = 0;
  vonoFileLayout_t layout;
  if (!VONO_ReadIdentifier(&file, "fuzz.vono", version) ||
      !VONO_ReadTables(&file, "fuzz.vono", version, static_cast<int64_t>(size), layout)) {
    return 0;
  }
  static kyDCTDecoder decoder;
  std::vector<uint8_t> out(VONO_TILE_PIXEL_BYTES), parent(VONO_TILE_PIXEL_BYTES);
  for (int k = layout.numLevels - 1; k >= 0; k--) {
    const int first = VONO_FirstTile(layout.size, k);
    const std::vector<uint8_t> record = Record(data, layout, first);
    if (layout.kinds[k] == VONO_KIND_REFINEMENT) {
      const std::vector<uint8_t> parentRecord = Record(data, layout, VONO_FirstTile(layout.size, k + 1));
      VONO_DecodeParent(decoder, parentRecord.data(), layout.sizes[static_cast<size_t>(VONO_FirstTile(layout.size, k + 1))],
                        parent.data());
      VONO_DecodeRefinementTile(decoder, parent.data(), 1, 1, record.data(), layout.sizes[static_cast<size_t>(first)], out.data());
    } else {
      VONO_DecodeColorTile(decoder, layout.kinds[k], record.data(), layout.sizes[static_cast<size_t>(first)], out.data());
    }
  }
  return 0;
}
