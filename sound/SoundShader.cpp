// Parsing, listing and writing sound shaders; their samples come from the sample cache.
#include "sound/SoundShader.h"

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/types/DeclTypeCommon.h"
#include "sound/SoundCVars.h"
#include "sound/SoundCache.h"
#include "sound/SoundSystemLocal.h"

namespace {

// Turns the text of a sound declaration into a shader's fields and sample lists, and turns those
// fields back into text. Parse moves past the opening brace and hands over to ParseShader, which
// resets most fields, then reads tokens up to the closing brace, matching them against the keyword
// tables and passing sample names to AddSample. AddSample gets its pointers from the sound cache
// and raises numLeadins or numEntries, the counts that bound the loops in the length, listing and
// writing methods. WriteText goes the other way, with tables of its own.
struct keywordBit_t {
  const char* keyword;
  int bit;
};

const keywordBit_t flagKeywords[] = {
    {"no_dups", SSF_NO_DUPS},     {"no_flicker", SSF_NO_FLICKER}, {"looping", SSF_LOOPING},
    {"no_occlusion", SSF_NO_OCCLUSION}, {"occlude_once", SSF_OCCLUDE_ONCE}, {"private", SSF_PRIVATE_SOUND},
    {"antiPrivate", SSF_ANTI_PRIVATE_SOUND}, {"playonce", SSF_PLAY_ONCE}, {"global", SSF_GLOBAL},
    {"unclamped", SSF_UNCLAMPED}, {"omnidirectional", SSF_OMNIDIRECTIONAL}, {"randomize", SSF_RANDOMIZE},
};

// Bits add up over the lines of a shader: mask_left and mask_right together give 0x1 | 0x2 = 0x3.
// With no mask keyword the speaker mask stays 0.
const keywordBit_t maskKeywords[] = {
    {"mask_center", SPEAKER_MASK_CENTER},       {"mask_left", SPEAKER_MASK_LEFT},
    {"mask_right", SPEAKER_MASK_RIGHT},         {"mask_backright", SPEAKER_MASK_BACKRIGHT},
    {"mask_backleft", SPEAKER_MASK_BACKLEFT},   {"mask_sideright", SPEAKER_MASK_SIDERIGHT},
    {"mask_sideleft", SPEAKER_MASK_SIDELEFT},   {"mask_lfe", SPEAKER_MASK_LFE},
};

// The written order of the flags and mask bits, which differs from the keyword table's.
const keywordBit_t writtenFlags[] = {
    {"private", SSF_PRIVATE_SOUND}, {"antiPrivate", SSF_ANTI_PRIVATE_SOUND}, {"no_occlusion", SSF_NO_OCCLUSION},
    {"global", SSF_GLOBAL},         {"omnidirectional", SSF_OMNIDIRECTIONAL}, {"looping", SSF_LOOPING},
    {"playOnce", SSF_PLAY_ONCE},
};
const keywordBit_t writtenMasks[] = {
    {"mask_center", SPEAKER_MASK_CENTER},     {"mask_left", SPEAKER_MASK_LEFT},
    {"mask_right", SPEAKER_MASK_RIGHT},       {"mask_backright", SPEAKER_MASK_BACKRIGHT},
    {"mask_backleft", SPEAKER_MASK_BACKLEFT}, {"mask_lfe", SPEAKER_MASK_LFE},
    {"mask_sideleft", SPEAKER_MASK_SIDELEFT}, {"mask_sideright", SPEAKER_MASK_SIDERIGHT},
};

// Case is ignored, so the "playOnce" that WriteText emits matches "playonce" here. Null means the
// token is not in this table, and ParseShader then tries its next kind of token.
const keywordBit_t* FindKeyword(const keywordBit_t* table, int count, const kyToken& token) {
  for (int i = 0; i < count; i++) {
    if (token.CompareNoCase(table[i].keyword) == 0) {
      return &table[i];
    }
  }
  return nullptr;
}

// The extension may stand anywhere in the token, not just at its end. ParseShader asks this after
// all its keywords, so a keyword wins over a sample name.
bool IsSampleName(const kyToken& token) {
  for (const char* extension : {".wav", ".ogg", ".theora", ".bik"}) {
    if (token.FindText(extension, false) != -1) {
      return true;
    }
  }
  return false;
}

}  // namespace

// List compares against this same placeholder to leave the description line out, so the two
// strings must stay equal.
kySoundShader::kySoundShader() : description("<no description>") {}

// Only the counts are cleared. The samples are not deleted here, and the old pointers stay in the
// arrays, where loops bounded by the counts no longer reach them.
void kySoundShader::FreeData() {
  numLeadins = 0;
  numEntries = 0;
}

bool kySoundShader::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  // The parser is given the text only through this helper, so the helper must be built before the
  // skip to the brace.
  zuDeclParseHelper helper(this, text, textLength, src);
  src.SkipUntilString("{", nullptr);
  return ParseShader(src);
}

bool kySoundShader::AddSample(kySoundSample** list, int& count, int maxSamples, const char* name) {
  kySoundCache* cache = soundSystemLocal.GetCache();
  // A missing cache or a full list counts as success: the name is dropped without a lookup and the
  // shader still parses. With a limit of 4, a fifth entry is ignored. The test also keeps the
  // write below inside the array, as the limit never exceeds MAX_SOUNDS.
  if (!cache || count >= maxSamples) {
    return true;
  }
  kySoundSample* sample = cache->FindSound(name, onDemand, compression);
  list[count] = sample;
  // The count grows only for a usable sample, so the slot just written stays outside the counted
  // range on failure. Code that walks the lists relies on this and uses the pointers without a
  // null test.
  if (!sample || sample->defaultSound) {
    return false;
  }
  count++;
  return true;
}

// Order within the text matters: onDemand and compression are passed to the cache as they stand
// when a sample name is reached, so they affect only the samples named after them. A false return
// can leave the fields partly filled.
bool kySoundShader::ParseShader(kyParser& src) {
  parms.minDistance = 0.0f;
  parms.maxDistance = 50.0f;
  parms.farDistance = 0.0f;
  parms.volume = 0.0f;
  parms.shakes = 0.0f;
  parms.soundShaderFlags = 0;
  parms.pitchScale = 1.0f;
  speakerMask = 0;
  altSound = nullptr;
  for (int i = 0; i < MAX_SOUNDS; i++) {
    leadins[i] = nullptr;
    entries[i] = nullptr;
  }
  numLeadins = 0;
  numEntries = 0;

  int maxSamples = s_maxSoundsPerShader.GetInteger();
  // A setting outside 1 to 32 means the full 32, as do the two build variables, so a build looks
  // up samples that a lower limit would drop.
  if (maxSamples < 1 || maxSamples > MAX_SOUNDS || cvarSystem->GetCVarBool("com_makingBuild") ||
      cvarSystem->GetCVarBool("com_makingRC")) {
    maxSamples = MAX_SOUNDS;
  }

  kyToken token;
  for (;;) {
    // The text ran out before the closing brace.
    if (!src.ReadToken(&token)) {
      return false;
    }
    if (token == "}") {
      break;
    }
    if (const keywordBit_t* flag = FindKeyword(flagKeywords, sizeof(flagKeywords) / sizeof(flagKeywords[0]), token)) {
      parms.soundShaderFlags |= flag->bit;
    } else if (const keywordBit_t* mask =
                   FindKeyword(maskKeywords, sizeof(maskKeywords) / sizeof(maskKeywords[0]), token)) {
      speakerMask |= mask->bit;
    } else if (token.CompareNoCase("minSamples") == 0) {
      const int n = src.ParseInt();
      // minSamples can raise the limit but not lower it, and applies to the samples that follow.
      // With a limit of 4, a value of 8 gives 8, 2 leaves 4, and 40 is cut to 32.
      maxSamples = n > maxSamples ? n : maxSamples;
      maxSamples = maxSamples > MAX_SOUNDS ? MAX_SOUNDS : maxSamples;
    } else if (token.CompareNoCase("description") == 0) {
      // Reading stays on this line, so a keyword without text does not swallow the next line's
      // first token.
      if (src.ReadTokenOnLine(&token)) {
        description = token;
      }
    } else if (token.CompareNoCase("farDistance") == 0) {
      parms.farDistance = src.ParseFloat();
    } else if (token.CompareNoCase("minDistance") == 0) {
      parms.minDistance = src.ParseFloat();
    } else if (token.CompareNoCase("maxDistance") == 0) {
      parms.maxDistance = src.ParseFloat();
    } else if (token.CompareNoCase("shakes") == 0) {
      kyToken next;
      // The strength is optional. "shakes 0.5" stores 0.5; in "shakes looping" the second word is
      // put back for the next pass of the loop and the strength becomes 1.
      if (src.ReadToken(&next) && next.type == TOKEN_NUMBER) {
        parms.shakes = next.GetFloatValue();
      } else {
        if (next.Length() > 0) {
          src.UnreadToken(&next);
        }
        parms.shakes = 1.0f;
      }
    } else if (token.CompareNoCase("volume") == 0) {
      parms.volume = src.ParseFloat();
    } else if (token.CompareNoCase("leadinVolume") == 0) {
      leadinVolume = src.ParseFloat();
    } else if (token.CompareNoCase("soundClass") == 0) {
      // An out-of-range class is not kept: the default shader parsed next keeps the class, and
      // the sound world indexes its classes by it.
      const int soundClass = src.ParseInt();
      if (soundClass < 0 || soundClass > 3) {
        src.Warning("SoundClass out of range");
        return false;
      }
      parms.soundClass = soundClass;
    } else if (token.CompareNoCase("altSound") == 0) {
      if (!src.ReadToken(&token)) {
        return false;
      }
      altSound = static_cast<const kySoundShader*>(
          declManager->FindType(declManager->GetDeclTypeHandles().sound, token.c_str(), true));
      // An alternative that exists only as a default makes this shader fail too.
      if (!altSound || altSound->GetState() == DS_DEFAULTED) {
        return false;
      }
    } else if (token.CompareNoCase("onDemand") == 0) {
      // Without the console variable the keyword is accepted and has no effect.
      if (s_loadSoundsOnDemand.GetBool()) {
        onDemand = true;
      }
    } else if (token.CompareNoCase("lowPriority") == 0) {
      lowPriority = true;
    } else if (token.CompareNoCase("leadin") == 0) {
      if (!src.ReadToken(&token)) {
        src.Warning("Expected sound after leadin");
        return false;
      }
      if (!AddSample(leadins, numLeadins, maxSamples, token.c_str())) {
        return false;
      }
    } else if (token.CompareNoCase("compression") == 0) {
      if (!src.ReadToken(&token)) {
        src.Warning("Missing compression mode after compression");
        return false;
      }
      const struct {
        const char* mode;
        int code;
      } modes[] = {{"ogg", 3}, {"wav", 1}, {"adpcm", 2}, {"theora", 4}, {"bink", 4}};
      // No mode has code 0, so 0 can stand for an unknown name.
      int found = 0;
      for (const auto& m : modes) {
        if (token.CompareNoCase(m.mode) == 0) {
          found = m.code;
        }
      }
      if (!found) {
        src.Warning("Unknown compression type: \"%s\"", token.c_str());
        return false;
      }
      compression = found;
    } else if (IsSampleName(token)) {
      kyStr name = token;
      // A .bik name is looked up in the cache under the .theora extension instead.
      if (name.FindText(".bik", false) != -1) {
        name.SetFileExtension(".theora");
      }
      if (!AddSample(entries, numEntries, maxSamples, name.c_str())) {
        return false;
      }
    } else {
      src.Warning("unknown token '%s'", token.c_str());
      return false;
    }
  }
  // This waits for the closing brace because samples may be named after the shakes keyword. The
  // result is ignored: the check only warns and the shader stays valid.
  if (parms.shakes > 0.0f) {
    CheckShakesAndOgg();
  }
  return true;
}

bool kySoundShader::CheckShakesAndOgg() const {
  bool found = false;
  for (const kySoundSample* const* list : {leadins, entries}) {
    const int count = list == leadins ? numLeadins : numEntries;
    for (int i = 0; i < count; i++) {
      if (list[i]->objectInfo.formatTag == SOUND_FORMAT_OGG) {
        kyLib::common->Warning("sound shader '%s' has shakes and uses OGG file '%s'", GetName(), list[i]->name.c_str());
        found = true;
      }
    }
  }
  return found;
}

// Lead-ins are left out of the maximum. Lengths are compared in samples and converted to
// milliseconds once, at the end.
int kySoundShader::GetLength() const {
  int longest = 0;
  for (int i = 0; i < numEntries; i++) {
    const int length = entries[i]->LengthIn44kHzSamples();
    longest = length > longest ? length : longest;
  }
  return kySoundSystemLocal::SamplesToMilliseconds(longest);
}

bool kySoundShader::HasDefaultSound() const {
  for (int i = 0; i < numEntries; i++) {
    if (entries[i]->defaultSound) {
      return true;
    }
  }
  return false;
}

const char* kySoundShader::GetSound(int index) const {
  if (index >= 0 && index < numLeadins) {
    return leadins[index]->name.c_str();
  }
  // Shifts the index into the entries. With 2 lead-ins and 3 entries, index 3 becomes entry 1, and
  // index 5 becomes 3, which is past the end. A negative index stays negative and also falls
  // through to the empty string.
  index -= numLeadins;
  if (index >= 0 && index < numEntries) {
    return entries[index]->name.c_str();
  }
  return "";
}

void kySoundShader::List() const {
  kyCommon* common = kyLib::common;
  common->Printf("%4i: %s\n", GetIndex(), GetName());
  if (description.CompareNoCase("<no description>") != 0) {
    common->Printf("      description: %s\n", description.c_str());
  }
  for (int i = 0; i < numLeadins; i++) {
    const kySoundSample* s = leadins[i];
    common->Printf("      %5dms %4dKb %s (LEADIN)\n", kySoundSystemLocal::SamplesToMilliseconds(s->LengthIn44kHzSamples()),
                   s->objectMemSize / 1024, s->name.c_str());
  }
  for (int i = 0; i < numEntries; i++) {
    const kySoundSample* s = entries[i];
    common->Printf("      %5dms %4dKb %s\n", kySoundSystemLocal::SamplesToMilliseconds(s->LengthIn44kHzSamples()),
                   s->objectMemSize / 1024, s->name.c_str());
  }
}

void kySoundShader::WriteText() {
  kyFile_Memory f;
  f.WriteFloatString("\n\nsound %s\n{\n", GetName());
  if (description.Length() > 0) {
    f.WriteFloatString("\tdescription\t\"%s\"\n", description.c_str());
  }
  f.WriteFloatString("\n\tminDistance\t%g\n", parms.minDistance);
  f.WriteFloatString("\tmaxDistance\t%g\n", parms.maxDistance);
  f.WriteFloatString("\tvolume\t\t%g\n", parms.volume);
  // A bare "shakes" was stored as 1, so it is written as "shakes 1", which parses to the same
  // value.
  if (parms.shakes != 0.0f) {
    f.WriteFloatString("\tshakes\t%g\n", parms.shakes);
  }
  if (altSound) {
    f.WriteFloatString("\taltSound\t%s\n", altSound->GetName());
  }
  for (const keywordBit_t& flag : writtenFlags) {
    if (parms.soundShaderFlags & flag.bit) {
      f.WriteFloatString("\t%s\n", flag.keyword);
    }
  }
  for (const keywordBit_t& mask : writtenMasks) {
    if (speakerMask & mask.bit) {
      f.WriteFloatString("\t%s\n", mask.keyword);
    }
  }
  f.WriteFloatString("\n");
  for (int i = 0; i < numLeadins; i++) {
    f.WriteFloatString("\tleadin\t%s\n", leadins[i]->name.c_str());
  }
  for (int i = 0; i < numEntries; i++) {
    f.WriteFloatString("\t%s\n", entries[i]->name.c_str());
  }
  f.WriteFloatString("}\n");
  // The length bounds the copy, so the file's buffer need not end in a zero; the copy gives
  // SetText a terminated string.
  const kyStr text(f.GetDataPtr() ? f.GetDataPtr() : "", 0, f.Length());
  SetText(text.c_str());
}

void kySoundShader::CacheFromDict(const kyDict& dict) {
  DeclType_CacheByPrefix(dict, "snd", declManager->GetDeclTypeHandles().sound, nullptr);
}
