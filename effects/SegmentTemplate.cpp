// Segment templates: the segment block, the checks after parsing, extents and cost estimates.
#include "effects/SegmentTemplate.h"

#include <algorithm>
#include <cmath>

#include "corelib/host/Common.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "effects/DeclEffect.h"
#include "effects/EffectText.h"
#include "effects/EnvParms.h"
#include "effects/ParticleParms.h"
#include "framework/decls/DeclManager.h"
#include "sound/SoundShader.h"

namespace {

// Indexed by particle kind, so the order of the words must follow the PTYPE values. The null entry
// stands for no kind; the search in Parse begins at PTYPE_SPRITE, which keeps the null from being
// compared with a token.
const char* const particleKindWords[PTYPE_COUNT] = {nullptr,  "sprite",      "line",   "oriented",       "decal", "model",
                                                    "light",  "electricity", "linked", "orientedlinked", "debris"};

}  // namespace

// Parse only adds flag bits and overwrites the values its text names, so a template has to pass
// through here first; whatever the text leaves out keeps the value set here. A trailSegment of -1
// means that no segment has been resolved.
void woSegmentTemplate::Init(woDeclEffect* newOwner) {
  owner = newOwner;
  flags = STFLAG_ENABLED;
  kind = SEG_NONE;
  start[0] = start[1] = 0.0f;
  duration[0] = duration[1] = 0.0f;
  attenuation[0] = attenuation[1] = 0.0f;
  particleCap = 0.0f;
  scale = 1.0f;
  detail = 0.0f;
  particle.Init();
  count[0] = count[1] = 1.0f;
  density[0] = density[1] = 0.0f;
  trailSegment = -1;
  effectCount = 0;
  for (const woDeclEffect*& e : effects) {
    e = nullptr;
  }
  soundShader = nullptr;
  volume[0] = volume[1] = 0.0f;
  freqShift[0] = freqShift[1] = 1.0f;
  decalAxis = 3;
}

// Reads an optional name and then the braced block, one word at a time. Each word is tried as a
// flag, then as a particle kind, then as a parameter that reads its own values. Returns true only
// on the closing brace; input that ends earlier gives false. Nothing is ordered or checked against
// the segment kind here, as that is left to Finish.
bool woSegmentTemplate::Parse(woDeclEffect* decl, int segmentKind, kyParser& src) {
  static const struct {
    const char* word;
    uint32_t flags;
  } flagWords[] = {{"attenuateEmitter", STFLAG_ATTENUATE_EMITTER},
                   {"inverseAttenuateEmitter", STFLAG_ATTENUATE_EMITTER | STFLAG_INVERSE_ATTENUATE},
                   {"locked", STFLAG_LOCKED},
                   {"looping", 0},
                   {"constant", STFLAG_CONSTANT},
                   {"calcDuration", STFLAG_CALC_DURATION},
                   {"depthsort", STFLAG_DEPTH_SORT},
                   {"inverseDrawOrder", STFLAG_INVERSE_DRAW_ORDER},
                   {"useMaterialColor", STFLAG_USE_MATERIAL_COLOR},
                   {"orientateIdentity", STFLAG_ORIENTATE_IDENTITY}};
  kind = segmentKind;
  // These defaults by kind are set before the block is read, so a "detail" line in the text still
  // overrides them.
  if (kind == SEG_DECAL) {
    detail = 0.9f;
  } else if (kind == SEG_TRAIL) {
    detail = 0.7f;
  }
  kyToken token;
  if (!src.ReadToken(&token)) {
    return false;
  }
  // A segment without a name starts directly with its brace. The brace is put back so that the
  // ExpectTokenString below serves both forms. The made-up name carries the owner's current
  // segment count, such as "unnamed2" when NumSegments gives 2.
  if (token == "{") {
    name = va("unnamed%d", decl->NumSegments());
    src.UnreadToken(&token);
  } else {
    name = token.c_str();
  }
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  const declTypeHandles_t& types = declManager->GetDeclTypeHandles();
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    bool handled = false;
    for (const auto& f : flagWords) {
      if (token.CompareNoCase(f.word) == 0) {
        flags |= f.flags;
        handled = true;
      }
    }
    for (int k = PTYPE_SPRITE; k < PTYPE_COUNT && !handled; ++k) {
      if (token.CompareNoCase(particleKindWords[k]) == 0) {
        handled = true;
        // A second particle block in one segment replaces the first.
        particle.FreeTraceModel();
        particle.Purge();
        particle.Init();
        // The kind goes in after Init, which resets the block, and before SetKindDefaults, which
        // works from it. Parse comes last so that the block's own text has the final word over
        // those defaults.
        particle.kind = k;
        particle.SetKindDefaults();
        particle.Parse(decl, src);
      }
    }
    if (handled) {
      continue;
    }
    if (token.CompareNoCase("count") == 0 || token.CompareNoCase("rate") == 0) {
      BSE_ReadPair(src, count);
    } else if (token.CompareNoCase("density") == 0) {
      BSE_ReadPair(src, density);
    } else if (token.CompareNoCase("particleCap") == 0) {
      particleCap = src.ParseFloat();
    } else if (token.CompareNoCase("start") == 0) {
      BSE_ReadPair(src, start);
    } else if (token.CompareNoCase("duration") == 0) {
      BSE_ReadPair(src, duration);
    } else if (token.CompareNoCase("detail") == 0) {
      detail = src.ParseFloat();
    } else if (token.CompareNoCase("soundShader") == 0) {
      kyToken shaderName;
      src.ReadToken(&shaderName);
      soundShader = static_cast<const kySoundShader*>(declManager->FindType(types.sound, shaderName.c_str(), true));
      // GetLength is in milliseconds and segment times are in seconds, so a length of 2500 becomes
      // 2.5. Both ends of the duration take this value, or 0 without a shader. Since it overwrites
      // the pair, whichever of "soundShader" and "duration" comes later in the text decides.
      const float length = soundShader ? static_cast<float>(soundShader->GetLength()) * 0.001f : 0.0f;
      duration[0] = duration[1] = length;
    } else if (token.CompareNoCase("volume") == 0) {
      BSE_ReadPair(src, volume);
    } else if (token.CompareNoCase("freqShift") == 0) {
      BSE_ReadPair(src, freqShift);
    } else if (token.CompareNoCase("effect") == 0) {
      kyToken effectName;
      src.ReadToken(&effectName);
      // The effect's name has already been read by now, so a surplus effect is dropped with a
      // warning and parsing goes on at the next word.
      if (effectCount < MAX_EFFECTS) {
        effects[effectCount++] = static_cast<const woDeclEffect*>(declManager->FindType(types.effect, effectName.c_str(), true));
      } else {
        common->Warning("Unable to add effect '%s' - too many effects", effectName.c_str());
      }
    } else if (token.CompareNoCase("channel") == 0) {
      // The value is read and dropped, which keeps it from being taken for the next parameter
      // word.
      src.ReadToken(&token);
    } else if (token.CompareNoCase("scale") == 0) {
      scale = src.ParseFloat();
    } else if (token.CompareNoCase("attenuation") == 0) {
      BSE_ReadPair(src, attenuation);
    } else if (token.CompareNoCase("decalAxis") == 0) {
      decalAxis = src.ParseInt();
    } else {
      // Only the unknown word itself is consumed. Its values come round the loop as words of their
      // own, so "foo 3" warns twice.
      common->Warning("^4BSE:^1 Invalid segment parameter '%s' (file: %s, line: %d)", token.c_str(), src.GetFileName(),
                      src.GetLineNum());
    }
  }
  return false;
}

// Runs after Parse and settles what depends on the whole block: pairs are put in order, then flags
// are derived from the segment and particle kinds. False means that the segment cannot work as
// written: an emitter, spawner or trail without a particle block, or an emitter marked constant.
// Those returns come before the debris and complex checks, so a rejected segment lacks their
// flags.
bool woSegmentTemplate::Finish(woDeclEffect*) {
  BSE_OrderPair(start);
  BSE_OrderPair(duration);
  BSE_OrderPair(count);
  BSE_OrderPair(density);
  BSE_OrderPair(attenuation);
  if (particle.kind != PTYPE_NONE) {
    particle.Finish();
    // The bit is cleared for every kind and set again only in the SEG_TRAIL case, so it always
    // agrees with the segment's kind.
    particle.flags &= ~static_cast<uint32_t>(PTFLAG_TRAIL_SEGMENT);
  }
  const bool hasKind = particle.kind != PTYPE_NONE;
  switch (kind) {
    case SEG_EMITTER:
      flags |= STFLAG_HASPARTICLES;
      if (!hasKind || (flags & STFLAG_CONSTANT)) {
        return false;
      }
      break;
    case SEG_SPAWNER:
      flags |= STFLAG_HASPARTICLES;
      if (!hasKind) {
        return false;
      }
      break;
    case SEG_TRAIL:
      flags |= STFLAG_HASPARTICLES;
      // A trail segment has no timing of its own here: any "start" or "duration" in its text is
      // discarded.
      start[0] = start[1] = 0.0f;
      duration[0] = duration[1] = 0.0f;
      if (!hasKind) {
        return false;
      }
      particle.flags |= PTFLAG_TRAIL_SEGMENT;
      break;
    case SEG_SOUND:
      flags |= STFLAG_SOUND;
      break;
    case SEG_DECAL:
      flags &= ~static_cast<uint32_t>(STFLAG_HASPARTICLES);
      flags |= STFLAG_DECAL_LIKE;
      break;
    case SEG_SHAKE:
    case SEG_TUNNEL:
      // For these kinds a positive upper attenuation is enough to turn attenuation on, without the
      // "attenuateEmitter" word.
      if (attenuation[1] > 0.0f) {
        flags |= STFLAG_ATTENUATE_EMITTER;
      }
      flags &= ~static_cast<uint32_t>(STFLAG_HASPARTICLES);
      break;
    default:
      flags &= ~static_cast<uint32_t>(STFLAG_HASPARTICLES);
      break;
  }
  // This has to follow the switch, because it takes back the STFLAG_HASPARTICLES that an emitter
  // or spawner has just been given. Debris is marked like a decal instead.
  if (particle.kind == PTYPE_DEBRIS) {
    flags &= ~static_cast<uint32_t>(STFLAG_HASPARTICLES);
    flags |= STFLAG_DECAL_LIKE;
  }
  // Any one of these features is enough to mark the segment complex.
  if ((flags & STFLAG_CONSTANT) || particle.trail->type == TRAIL_SEGMENT || (particle.flags & PTFLAG_HAS_IMPACT) ||
      particle.numTimeoutEffects > 0 || particle.kind == PTYPE_LIGHT || particle.kind == PTYPE_ELECTRICITY) {
    flags |= STFLAG_COMPLEX;
  }
  return true;
}

void woSegmentTemplate::CopyWithParticleBlocks(const woSegmentTemplate& source) {
  owner = source.owner;
  name = source.name;
  flags = source.flags;
  kind = source.kind;
  for (int i = 0; i < 2; ++i) {
    start[i] = source.start[i];
    duration[i] = source.duration[i];
    attenuation[i] = source.attenuation[i];
    count[i] = source.count[i];
    density[i] = source.density[i];
    volume[i] = source.volume[i];
    freqShift[i] = source.freqShift[i];
  }
  particleCap = source.particleCap;
  scale = source.scale;
  detail = source.detail;
  trailSegment = source.trailSegment;
  effectCount = source.effectCount;
  for (int i = 0; i < MAX_EFFECTS; ++i) {
    effects[i] = source.effects[i];
  }
  soundShader = source.soundShader;
  decalAxis = source.decalAxis;
  particle.CopyBlocks();
}

// The trail's segment is named in text and looked up by index through the decl, so that segment
// must already be in the decl when this runs. With other trail types trailSegment is left alone.
void woSegmentTemplate::ResolveTrailSegment(const woDeclEffect* decl) {
  if (particle.trail->type == TRAIL_SEGMENT) {
    trailSegment = decl->GetSegmentIndex(particle.trail->name.c_str());
  }
}

// False without a shader; otherwise the shader's own flags decide, not the "looping" word of the
// segment, which sets no bit.
bool woSegmentTemplate::LoopingSound() const {
  return soundShader && (soundShader->GetParms()->soundShaderFlags & SSF_LOOPING) != 0;
}

// Sound segments and segments with a looping shader do not lengthen the effect. STFLAG_SOUND is
// set in Finish, so this relies on Finish having run.
void woSegmentTemplate::RaiseEffectDuration(woDeclEffect* decl) const {
  if ((flags & STFLAG_SOUND) || LoopingSound()) {
    return;
  }
  decl->RaiseDuration(start[0] + duration[0]);
}

// Unlike RaiseEffectDuration, this excludes only sound segments: another kind with a looping
// shader still counts towards the life span. Particles can outlive the segment that spawns them,
// hence the second call with their duration added.
void woSegmentTemplate::RaiseEffectLifeSpan(woDeclEffect* decl) const {
  if (flags & STFLAG_SOUND) {
    return;
  }
  decl->RaiseLifeSpan(start[0] + duration[0]);
  if (particle.kind != PTYPE_NONE) {
    decl->RaiseLifeSpan(start[0] + duration[0] + particle.duration[1]);
  }
}

// Adds up the separate reaches of a particle as if they all pointed the same way, which gives a
// cautious bound. A size of 4, a motion of 100 and an offset of 8 give 112. Length counts only for
// lines and electricity. Decals use size alone, and the remaining kinds get a fixed 8.
float woSegmentTemplate::GetExtent() const {
  const woParticleTemplate& p = particle;
  switch (kind) {
    case SEG_EMITTER:
    case SEG_SPAWNER:
    case SEG_LIGHT: {
      float extent = woParticleTemplate::GetRangeExtent(p.start[SD_SIZE], p.end[MV_SIZE], p.envelopes[MV_SIZE]);
      extent += p.GetMotionExtent();
      if (p.kind == PTYPE_LINE || p.kind == PTYPE_ELECTRICITY) {
        extent += woParticleTemplate::GetRangeExtent(p.start[SD_LENGTH], p.end[MV_LENGTH], p.envelopes[MV_LENGTH]);
      }
      extent += woParticleTemplate::GetRangeExtent(p.start[SD_OFFSET], p.end[MV_OFFSET], p.envelopes[MV_OFFSET]);
      return extent;
    }
    case SEG_DECAL:
      return woParticleTemplate::GetRangeExtent(p.start[SD_SIZE], p.end[MV_SIZE], p.envelopes[MV_SIZE]);
    default:
      return 8.0f;
  }
}

// A base cost by segment kind plus a share for the particles; a disabled segment costs nothing.
// With a base of 20, 10 particles and a motion trail whose upper count is 4, the trail adds 4 * 10
// * 1.5 + 20 = 80, making 100. Impact handling would add 10 * 80 more, for 900.
float woSegmentTemplate::EstimateCost(int particleCount) const {
  static const float baseCosts[SEG_COUNT] = {0, 5, 20, 20, 5, 50, 20, 100, 1, 5, 50};
  if (!(flags & STFLAG_ENABLED)) {
    return 0.0f;
  }
  float cost = kind >= 0 && kind < SEG_COUNT ? baseCosts[kind] : 0.0f;
  if (particle.kind == PTYPE_NONE) {
    return cost;
  }
  const float n = static_cast<float>(particleCount);
  // The trail cost replaces the plain cost of one per particle rather than adding to it.
  if (particle.trail->type == TRAIL_BURN) {
    cost += n * 2.0f * particle.trail->count[1];
  } else if (particle.trail->type == TRAIL_MOTION) {
    cost += particle.trail->count[1] * n * 1.5f + 20.0f;
  } else {
    cost += n;
  }
  if (particle.flags & PTFLAG_HAS_IMPACT) {
    cost += n * 80.0f;
  }
  return cost;
}
