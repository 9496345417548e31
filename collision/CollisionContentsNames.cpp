// The contents vocabulary (comma-separated names for contents bits) that collision files and the
// drawing mask read and write, and the material cache that binary collision files index.
#include <cstdio>
#include <cstring>

#include "collision/CollisionModelManagerLocal.h"
#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"

namespace {

// "none" stands for every bit, so a mask of "none" passes everything; it is never written. The
// names end in null so that they serve as a variable's value list.
const char* contentsNames[] = {"none",        "solid",      "opaque",     "water",       "playerclip",
                               "moveableclip", "ikclip",     "slidemover", "body",        "corpse",
                               "trigger",     "vehicleclip", "rendermodel", "projectile", "explosion",
                               "monster",     "forcefield", "crosshair",  "flyerhive",   nullptr};
const uint32_t contentsBits[] = {0xffffffffu, 0x1,   0x2,    0x4,    0x8,    0x20,    0x40,    0x80,    0x100,  0x400,
                                 0x1000,      0x2000, 0x800, 0x200, 0x4000, 0x8000, 0x10000, 0x40000, 0x80000};
constexpr int NUM_CONTENTS_NAMES = static_cast<int>(sizeof(contentsBits) / sizeof(contentsBits[0]));
static_assert(sizeof(contentsNames) / sizeof(contentsNames[0]) == NUM_CONTENTS_NAMES + 1, "a name for every entry");

}  // namespace

const char** kyCollisionModelManagerLocal::ContentsNames() { return contentsNames; }

int kyCollisionModelManagerLocal::ContentsFromString(const char* text) {
  uint32_t contents = 0;
  if (!text) return 0;
  kyLexer src(text, static_cast<int>(std::strlen(text)), "ContentsFromString");
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == ",") continue;
    for (int i = 0; i < NUM_CONTENTS_NAMES; i++) {
      if (token.CompareNoCase(contentsNames[i]) == 0) {
        contents |= contentsBits[i];
        break;
      }
    }
  }
  return static_cast<int>(contents);
}

const char* kyCollisionModelManagerLocal::ContentsToString(int contents) {
  static char buffer[1024];
  buffer[0] = '\0';
  int length = 0;
  for (int i = 1; i < NUM_CONTENTS_NAMES; i++) {
    if (!(static_cast<uint32_t>(contents) & contentsBits[i])) continue;
    const int room = static_cast<int>(sizeof(buffer)) - length;
    const int written = std::snprintf(buffer + length, room, "%s%s", length ? "," : "", contentsNames[i]);
    if (written < 0 || written >= room) break;
    length += written;
  }
  return buffer;
}

const kyMaterial* kyCollisionModelManagerLocal::GetMaterialFromCache(int index) const {
  if (index < 0 || index >= materialCache.Num()) {
    common->Warning("kyCollisionModelManagerLocal::GetMaterialFromCache Index Out of Bounds");
    return nullptr;
  }
  return materialCache[index];
}

int kyCollisionModelManagerLocal::FindMaterialInCache(const kyMaterial* material) const {
  return materialCache.FindIndex(material);
}
