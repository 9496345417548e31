// Effect declarations: parsing the segment list and deriving flags, durations and size.
#include "effects/DeclEffect.h"

#include <cmath>

#include "corelib/data/Dict.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "effects/BSEManagerLocal.h"
#include "framework/decls/DeclParseHelper.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"

namespace {

// Turns effect text into a list of segment templates and derives from them what the whole effect
// needs. Parse reads one segment at a time into a scratch template, appends those whose Finish
// accepts them, and at the closing brace calls the declaration's own Finish, which goes over the
// stored list to collect flags, durations and size. Particle records are shared by plain copies of
// a template, so each path that drops segments has to decide who frees them. FreeData first makes
// running effects let go of the list, because their segments point into it.
const char* const segmentWords[SEG_COUNT] = {nullptr, "effect", "emitter", "spawner", "trail", "sound",
                                             "decal", "light",  "delay",   "shake",   "tunnel"};

// The built-in images whose contents the frame itself makes: an effect drawing with them needs the
// areas it covers.
// A stage samples them by its own images or through the texture bindings of its render program,
// whose default images the program draws with unless the stage binds others.
bool SamplesFrameImage(const kyMaterial* material) {
  static const char* const names[] = {"_cinematicU", "_cinematicV", "_scratch", "_currentRender",
                                      "_postProcessBuffer_0"};
  bool found = false;
  // Takes null images, so callers can pass on whatever a stage or binding holds.
  const auto check = [&found](const kyImage* image) {
    for (const char* name : names) {
      found = found || (image && kyStr::CompareNoCase(image->GetName(), name) == 0);
    }
  };
  if (material) {
    material->ForEachStageImage(check);
    for (int i = 0; i < material->GetNumStages(); ++i) {
      const materialStage* stage = material->GetStage(i);
      const zuDeclRenderProgram* program = stage ? stage->renderProgram : nullptr;
      // A missing program gives no iterations, and the index is held within both the program's own
      // count and the size of the binding array.
      for (int t = 0; program && t < program->numTextures && t < MAX_PROGRAM_TEXTURE_BINDINGS; ++t) {
        const zuDeclRenderBinding* binding = program->textures[t];
        if (binding && binding->IsTexture()) check(binding->defaultValue.texture.image);
      }
    }
  }
  return found;
}

}  // namespace

// Also run by the constructor, since these fields have no initialisers in the class. The play and
// loop counts are left out on purpose of the reset and keep their values.
void woDeclEffect::Init() {
  flags = 0;
  duration = 0.0f;
  lifeSpan = 0.0f;
  cutOffDistance = 0.0f;
  size = 512.0f;
  segments.Clear();
}

size_t woDeclEffect::Size() const {
  // Counts allocated slots, not just used ones; memory the particles own elsewhere is not
  // included.
  return sizeof(woDeclEffect) + static_cast<size_t>(segments.NumAllocated()) * sizeof(woSegmentTemplate);
}

void woDeclEffect::PurgeParticles() {
  for (int i = 0; i < segments.Num(); ++i) {
    // Records are released explicitly before the list is cleared. Trace models are not touched
    // here; FreeData frees those itself.
    segments[i].particle.Purge();
  }
  segments.Clear();
}

void woDeclEffect::FreeData() {
  // Running effects point into the segment list about to go.
  bseManagerLocal.ReleaseEffectsOf(this);
  for (int i = 0; i < segments.Num(); ++i) {
    // Has to happen while the segments still exist, as PurgeParticles empties the list.
    segments[i].particle.FreeTraceModel();
  }
  PurgeParticles();
}

bool woDeclEffect::Parse(const char* text, int textLength) {
  woSegmentTemplate scratch;
  scratch.Init(nullptr);
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  src.SkipUntilString("{", nullptr);
  kyToken token;
  // Running out of text before the closing brace ends the loop, and Parse returns false without
  // calling Finish.
  while (src.ReadToken(&token)) {
    if (token == "}") {
      Finish();
      return true;
    }
    // The scratch's records belong to the last appended copy: re-initialise without freeing.
    scratch.Init(this);
    if (token.CompareNoCase("size") == 0) {
      size = src.ParseFloat();
      continue;
    }
    if (token.CompareNoCase("cutOffDistance") == 0) {
      cutOffDistance = src.ParseFloat();
      continue;
    }
    int kind = SEG_NONE;
    // Starts at SEG_EFFECT because the word table's first entry is null and cannot be compared.
    for (int k = SEG_EFFECT; k < SEG_COUNT; ++k) {
      if (token.CompareNoCase(segmentWords[k]) == 0) {
        kind = k;
      }
    }
    if (kind != SEG_NONE) {
      scratch.Parse(this, kind, src);
    } else {
      common->Warning("^4BSE:^1 Invalid segment type '%s' (file: %s, line: %d)", token.c_str(), src.GetFileName(),
                      src.GetLineNum());
      // Skips the unknown segment's body so that its contents are not read as further segment
      // words.
      src.SkipBracedSection();
    }
    if (scratch.Finish(this)) {
      // The stored copy shares the scratch's particle records, so from here on the list owns them
      // and the scratch must not purge them.
      segments.Append(scratch);
    } else {
      // A dropped segment takes its particle records with it.
      scratch.particle.Purge();
      scratch.particle.FreeTraceModel();
    }
  }
  return false;
}

void woDeclEffect::Finish() {
  flags &= ~static_cast<uint32_t>(EFLAG_HAS_SOUND);
  // RaiseDuration and RaiseLifeSpan can only increase these, so a new count has to start from
  // zero: an old 5 would hide a new maximum of 3.
  duration = 0.0f;
  lifeSpan = 0.0f;
  // Done before the loop takes references to segments, since resizing can move the elements.
  segments.Resize(segments.Num());
  float extent = 0.0f;
  for (int i = 0; i < segments.Num(); ++i) {
    woSegmentTemplate& segment = segments[i];
    // Parse already finished this segment as the scratch; this second pass works on the stored
    // element, with the complete list in place.
    segment.Finish(this);
    const woParticleTemplate& particle = segment.particle;
    if (segment.flags & STFLAG_SOUND) {
      flags |= EFLAG_HAS_SOUND;
    }
    if (particle.UsesEndOrigin()) {
      flags |= EFLAG_USES_END_ORIGIN;
    }
    if (particle.flags & PTFLAG_HAS_IMPACT) {
      flags |= EFLAG_HAS_IMPACT;
    }
    if (segment.flags & STFLAG_ATTENUATE_EMITTER) {
      flags |= EFLAG_ATTENUATES;
    }
    // The material scan compares the names of many images, so it stops once one segment has set
    // the flag. A null material is accepted, but the particle's trail must be set.
    if (!(flags & EFLAG_SAMPLES_SCREEN) &&
        (SamplesFrameImage(particle.material) || SamplesFrameImage(particle.trail->material))) {
      flags |= EFLAG_SAMPLES_SCREEN;
    }
    segment.ResolveTrailSegment(this);
    segment.RaiseEffectDuration(this);
    segment.RaiseEffectLifeSpan(this);
    extent = std::max(extent, segment.GetExtent());
  }
  // Rounded up so the size never falls below the largest extent: 100.2 becomes 101. Without
  // segments it is 0.
  size = std::ceil(extent);
}

int woDeclEffect::GetSegmentIndex(const char* segmentName) const {
  for (int i = 0; i < segments.Num(); ++i) {
    if (segments[i].name.CompareNoCase(segmentName) == 0) {
      return i;
    }
  }
  common->Warning("^4BSE:^1 Unable to find segment '%s'", segmentName);
  return -1;
}

float woDeclEffect::EstimateCost(int particleCount, int segment) const {
  // Any negative index selects the sum. With three segments, 0 to 2 give one segment's cost, while
  // 3 or more give 0.
  if (segment >= 0) {
    return segment < segments.Num() ? segments[segment].EstimateCost(particleCount) : 0.0f;
  }
  float total = 0.0f;
  for (int i = 0; i < segments.Num(); ++i) {
    total += segments[i].EstimateCost(particleCount);
  }
  return total;
}

void woDeclEffect::CacheFromDict(const kyDict& dict) {
  const int effectType = declManager->GetDeclTypeHandles().effect;
  // Passing the previous match back continues the search after it, so all keys starting with "fx"
  // are visited.
  for (const kyKeyValue* kv = dict.MatchPrefix("fx"); kv; kv = dict.MatchPrefix("fx", kv)) {
    const char* value = kv->GetValue().c_str();
    if (!value[0]) {
      common->Warning("woDeclEffect::CacheFromDict: '%s' has an empty value", kv->GetKey().c_str());
      continue;
    }
    const bool making = cvarSystem->GetCVarBool("com_makingBuild") || cvarSystem->GetCVarBool("com_makingRC");
    // For "effects/fly", simple mode looks for "effects/fly_simple" and, if it is found, skips the
    // full effect. During a build both are cached, whatever bse_simple says; without a simple
    // version the full one is used.
    if (bse_simple.GetBool() || making) {
      const kyDecl* simple = declManager->FindType(effectType, va("%s_simple", value), false);
      if (simple && !making) {
        continue;
      }
    }
    declManager->FindType(effectType, value, true);
  }
}
