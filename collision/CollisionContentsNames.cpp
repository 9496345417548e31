// The contents vocabulary (comma-separated names for contents bits) that collision files and the
// drawing mask read and write, and the material cache that binary collision files index.
#include <cstdio>
#include <cstring>

#include "collision/CollisionModelManagerLocal.h"
#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"

namespace {

struct contentsName_t {
  const char* name;
  uint32_t bits;
};

// "none" stands for every bit, so a mask of "none" passes everything; it is never written.
const contentsName_t contentsNames[] = {
    {"none", 0xffffffffu},   {"solid", 0x1},          {"opaque", 0x2},         {"water", 0x4},
    {"playerclip", 0x8},     {"moveableclip", 0x20},  {"ikclip", 0x40},        {"slidemover", 0x80},
    {"body", 0x100},         {"corpse", 0x400},       {"trigger", 0x1000},     {"vehicleclip", 0x2000},
    {"rendermodel", 0x800},  {"projectile", 0x200},   {"explosion", 0x4000},   {"monster", 0x8000},
    {"forcefield", 0x10000}, {"crosshair", 0x40000},  {"flyerhive", 0x80000},
};
constexpr int NUM_CONTENTS_NAMES = static_cast<int>(sizeof(contentsNames) / sizeof(contentsNames[0]));

const char* contentsNameTexts[NUM_CONTENTS_NAMES + 1] = {};

}  // namespace

const char** kyCollisionModelManagerLocal::ContentsNames() {
  if (!contentsNameTexts[0]) {
    for (int i = 0; i < NUM_CONTENTS_NAMES; i++) contentsNameTexts[i] = contentsNames[i].name;
  }
  return contentsNameTexts;
}

int kyCollisionModelManagerLocal::ContentsFromString(const char* text) {
  uint32_t contents = 0;
  if (!text) return 0;
  kyLexer src(text, static_cast<int>(std::strlen(text)), "ContentsFromString");
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == ",") continue;
    for (const contentsName_t& entry : contentsNames) {
      if (token.CompareNoCase(entry.name) == 0) {
        contents |= entry.bits;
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
    if (!(static_cast<uint32_t>(contents) & contentsNames[i].bits)) continue;
    const int room = static_cast<int>(sizeof(buffer)) - length;
    const int written = std::snprintf(buffer + length, room, "%s%s", length ? "," : "", contentsNames[i].name);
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
