// Particle templates: defaults, parsing, finishing and the copy-on-write of their records.
#include "effects/ParticleTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/host/Common.h"
#include "corelib/math/Math.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "effects/BSE.h"
#include "effects/BSEManager.h"
#include "effects/DeclEffect.h"
#include "effects/EffectText.h"
#include "effects/EnvParms.h"
#include "effects/ParticleParms.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclTable.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Guards the static default records below: InitDefaults sets it once they are filled in, and
// MarkDefaultsUnbuilt clears it so that the next InitDefaults fills them again. The records are
// static objects, so their addresses stay the same across a rebuild and template pointers to them
// stay valid.
bool defaultsBuilt = false;
// Templates point straight at these records until they need values of their own. Each is marked
// shared when built: a write through a template's pointer would change the value for every other
// template using it, and a shared record must not be freed.
woParticleParms defaultDomains[6];
// Stands for "this value has no envelope". ParseEnd recognises it by address, so a slot without an
// envelope must hold this very record and not an equal copy.
woEnvParms emptyEnvelope;
woEnvParms defaultEnvelope;
woTrailParms defaultTrail;
woElectricityParms defaultElectricity;

const declTypeHandles_t& Types() { return declManager->GetDeclTypeHandles(); }

const kyMaterial* FindMaterial(const char* name) {
  return declManager ? static_cast<const kyMaterial*>(declManager->FindType(Types().material, name, true)) : nullptr;
}

const kyDeclTable* FindTable(const char* name) {
  return declManager ? static_cast<const kyDeclTable*>(declManager->FindType(Types().table, name, true)) : nullptr;
}

const woDeclEffect* FindEffect(const char* name) {
  return declManager ? static_cast<const woDeclEffect*>(declManager->FindType(Types().effect, name, true)) : nullptr;
}

// Gives warnings a printable string even without a decl, since a null pointer must not reach a %s.
const char* EffectName(const woDeclEffect* decl) { return decl ? decl->GetName() : ""; }


// Reads exactly three numbers with "," between them. The result of the comma check is not used, so
// the components are assigned whether or not a separator was there.
void ReadVector(kyParser& src, kyVec3& v) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      src.ExpectTokenString(",");
    }
    v[i] = src.ParseFloat();
  }
}

woParticleParms* Zero1() { return woParticleTemplate::DefaultDomain(woParticleTemplate::DEFAULT_ZERO1); }
woParticleParms* Zero3() { return woParticleTemplate::DefaultDomain(woParticleTemplate::DEFAULT_ZERO3); }
woParticleParms* One1() { return woParticleTemplate::DefaultDomain(woParticleTemplate::DEFAULT_ONE1); }
woParticleParms* One3() { return woParticleTemplate::DefaultDomain(woParticleTemplate::DEFAULT_ONE3); }

// The defaults a slot returns to on reset and purge.
woParticleParms* StartDefault(int slot) {
  // The result is a shared record, so a caller may store it in a slot but must not change it.
  switch (slot) {
    case SD_TINT:
    case SD_SIZE:
      return One3();
    case SD_FADE:
      return One1();
    case SD_WIND_STRENGTH:
      return Zero1();
    default:
      return Zero3();
  }
}

woParticleParms* EndDefault(int slot) {
  // Differs from StartDefault for fade, which begins at a ONE record and ends at a ZERO one; size
  // uses the three-component ONE record at both ends. ParseEnd also passes these to the domain
  // parser as its fallback.
  switch (slot) {
    case MV_FADE:
      return Zero1();
    case MV_SIZE:
      return One3();
    default:
      return Zero3();
  }
}

bool TintEqual(const woParticleParms* a, const woParticleParms* b) {
  if (a->shapeCode != b->shapeCode || a->flags != b->flags) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (static_cast<int>(a->mins[i] * 255.0f) != static_cast<int>(b->mins[i] * 255.0f) ||
        static_cast<int>(a->maxs[i] * 255.0f) != static_cast<int>(b->maxs[i] * 255.0f)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Fills the shared records once; later calls return at the flag. Init and CopyRecords both call it
// first, because the slots they hand out or copy point into these records.
void woParticleTemplate::InitDefaults() {
  if (defaultsBuilt) {
    return;
  }
  // Set before the material and table lookups further down, so a call that comes back here during
  // a lookup returns at once instead of starting over.
  defaultsBuilt = true;
  // The array position is the defaultRecord_t value that DefaultDomain indexes with, so this list
  // and that enum must keep the same order. Each code is base plus components: PPSHAPE_ONE + 2 is
  // 6, a ONE shape with two components.
  static const int codes[6] = {PPSHAPE_ZERO + 0, PPSHAPE_ZERO + 1, PPSHAPE_ZERO + 3,
                               PPSHAPE_ONE + 1,  PPSHAPE_ONE + 2,  PPSHAPE_ONE + 3};
  for (int i = 0; i < 6; ++i) {
    // Clears the whole record, which also leaves modelInfo null: a default domain has no slot
    // table to give back.
    std::memset(&defaultDomains[i], 0, sizeof(woParticleParms));
    defaultDomains[i].shapeCode = static_cast<uint8_t>(codes[i]);
    defaultDomains[i].shared = 1;
  }
  emptyEnvelope.Init();
  emptyEnvelope.shared = 1;
  defaultEnvelope.Init();
  defaultEnvelope.SetDefault();
  defaultEnvelope.shared = 1;
  defaultTrail.type = TRAIL_NONE;
  defaultTrail.shared = 1;
  defaultTrail.spare = 0;
  defaultTrail.name.Clear();
  defaultTrail.material = FindMaterial("_default");
  defaultTrail.time[0] = defaultTrail.time[1] = 0.0f;
  defaultTrail.count[0] = defaultTrail.count[1] = 0.0f;
  defaultTrail.scale = 0.5f;
  defaultElectricity.forkCount = 0;
  defaultElectricity.shared = 1;
  defaultElectricity.spare = 0;
  defaultElectricity.forkMins.Set(-20.0f, -20.0f, -20.0f);
  defaultElectricity.forkMaxs.Set(20.0f, 20.0f, 20.0f);
  defaultElectricity.jitterSize.Set(3.0f, 7.0f, 7.0f);
  defaultElectricity.jitterRate = 0.0f;
  defaultElectricity.jitterTable = FindTable("halfsintable");
}

// Makes the next InitDefaults rebuild the records and look up the default material and jitter
// table afresh. The trail name's storage is given up here; the other defaults are left as they are
// until that rebuild.
void woParticleTemplate::MarkDefaultsUnbuilt() {
  defaultsBuilt = false;
  defaultTrail.name.Clear();
  defaultTrail.name.FreeData();
}

woParticleParms* woParticleTemplate::DefaultDomain(defaultRecord_t which) { return &defaultDomains[which]; }
woEnvParms* woParticleTemplate::EmptyEnvelope() { return &emptyEnvelope; }
woEnvParms* woParticleTemplate::DefaultEnvelope() { return &defaultEnvelope; }
woTrailParms* woParticleTemplate::DefaultTrail() { return &defaultTrail; }
woElectricityParms* woParticleTemplate::DefaultElectricity() { return &defaultElectricity; }

// Points each record slot at a shared default without freeing what it held. Private records must
// therefore be released first, as Purge does, or the slots must hold nothing yet, as in Init.
void woParticleTemplate::ResetRecords() {
  trail = &defaultTrail;
  electricity = &defaultElectricity;
  for (int i = 0; i < SD_COUNT; ++i) {
    start[i] = StartDefault(i);
  }
  for (int i = 0; i < MV_COUNT; ++i) {
    envelopes[i] = &emptyEnvelope;
    end[i] = EndDefault(i);
  }
}

// Brings a template to a usable state with shared records only. It overwrites the record pointers
// and the trace model index without freeing anything, so a template that already owns some has to
// give them up beforehand.
void woParticleTemplate::Init() {
  InitDefaults();
  flags = PTFLAG_LINE_HIT | PTFLAG_INITIALISED;
  traceModelIndex = -1;
  kind = PTYPE_NONE;
  material = FindMaterial("_default");
  model = renderModelManager ? renderModelManager->FindModel("_default") : nullptr;
  entityDef.Clear();
  gravity[0] = gravity[1] = 0.0f;
  duration[0] = duration[1] = MIN_DURATION;
  centre.Zero();
  tiling = 8.0f;
  bounce = 0.0f;
  physicsDistance = 0.0f;
  windDeviationAngle = 0.0f;
  // Four vertices and six indexes make one quad. Finish replaces these counts for the kinds that
  // need others.
  vertexCount = 4;
  indexCount = 6;
  trailRepeat = 1;
  sizeComponents = 2;
  rotateComponents = 1;
  numFrames = 0;
  ResetRecords();
  numImpactEffects = 0;
  numTimeoutEffects = 0;
  for (int i = 0; i < MAX_EFFECTS; ++i) {
    impactEffects[i] = nullptr;
    timeoutEffects[i] = nullptr;
  }
}

// Sets how many numbers "size" and "rotate" read for this kind, with matching default records. It
// needs kind to be set and Init to have run, and must come before Parse, because EntryComponents
// takes the counts from here while blocks are being read.
void woParticleTemplate::SetKindDefaults() {
  struct kindDefaults_t {
    uint8_t size;
    uint8_t rotate;
    defaultRecord_t sizeRecord;
    defaultRecord_t rotateRecord;
  };
  // Indexed by kind, so the rows must follow the order of the PTYPE_ values. A sprite, for
  // example, reads two numbers for size and one for rotate, while a line reads one for size and
  // none for rotate.
  static const kindDefaults_t table[PTYPE_COUNT] = {
      {2, 1, DEFAULT_ONE3, DEFAULT_ZERO3},   // none: left as Init set it
      {2, 1, DEFAULT_ONE2, DEFAULT_ZERO1},   // sprite
      {1, 0, DEFAULT_ONE1, DEFAULT_ZERO0},   // line
      {2, 3, DEFAULT_ONE2, DEFAULT_ZERO3},   // oriented
      {3, 1, DEFAULT_ONE3, DEFAULT_ZERO1},   // decal
      {3, 3, DEFAULT_ONE3, DEFAULT_ZERO3},   // model
      {3, 0, DEFAULT_ONE3, DEFAULT_ZERO0},   // light
      {1, 0, DEFAULT_ONE1, DEFAULT_ZERO0},   // electricity
      {1, 0, DEFAULT_ONE1, DEFAULT_ZERO0},   // linked
      {1, 0, DEFAULT_ONE1, DEFAULT_ZERO0},   // orientedlinked
      {0, 3, DEFAULT_ONE3, DEFAULT_ZERO3}};  // debris
  // PTYPE_NONE and out-of-range kinds keep what Init set, which also keeps the index within the
  // table.
  if (kind <= PTYPE_NONE || kind >= PTYPE_COUNT) {
    return;
  }
  const kindDefaults_t& d = table[kind];
  sizeComponents = d.size;
  rotateComponents = d.rotate;
  SetDomain(start[SD_SIZE], DefaultDomain(d.sizeRecord));
  SetDomain(end[MV_SIZE], DefaultDomain(d.sizeRecord));
  SetDomain(start[SD_ROTATE], DefaultDomain(d.rotateRecord));
  SetDomain(end[MV_ROTATE], DefaultDomain(d.rotateRecord));
}

// Replaces a domain and gives up the old one. Storing the record already in the slot releases
// nothing, otherwise the slot would be left pointing at a freed record. Slots often hold shared
// defaults, and these go to Release without a test here, so Release has to leave them alone.
void woParticleTemplate::SetDomain(woParticleParms*& slot, woParticleParms* record) {
  if (slot != record) {
    woParticleParms::Release(slot);
  }
  slot = record;
}

// The envelope counterpart of SetDomain. Here the shared flag is tested on the spot, because the
// pool's Free must never be given one of the static defaults. A null slot is accepted.
void woParticleTemplate::SetEnvelope(woEnvParms*& slot, woEnvParms* record) {
  if (slot && slot != record && !slot->shared) {
    woEnvParmsPool::Instance().Free(slot);
  }
  slot = record;
}

// Copy-on-write: the first trail keyword replaces the shared default with a private copy, and
// later ones get that same copy back. A trail that is still shared therefore means that no keyword
// has changed it.
woTrailParms* woParticleTemplate::GetTrailForWrite() {
  if (trail->shared) {
    trail = new woTrailParms(*trail);
    // The copy inherits shared = 1 from the default. Without this reset it would be copied again
    // on the next write, and Purge would not delete it.
    trail->shared = 0;
  }
  return trail;
}

// Works like GetTrailForWrite for the fork and jitter values.
woElectricityParms* woParticleTemplate::GetElectricityForWrite() {
  if (electricity->shared) {
    electricity = new woElectricityParms(*electricity);
    electricity->shared = 0;
  }
  return electricity;
}

// Picks the model and falls back to "_default" when the name gives no model, the model has no
// surfaces, or its first surface exceeds the draw limits. Without a model manager the current
// model stays. The counts, material and trace model are taken later, in FinishModel.
void woParticleTemplate::ParseModel(const woDeclEffect* decl, kyParser& src, const char* name) {
  if (!renderModelManager) {
    return;
  }
  const kyRenderModel* found = renderModelManager->FindModel(name);
  if (!found || found->NumSurfaces() == 0) {
    common->Warning("^4BSE:^1 No surfaces defined in model '%s' in '%s' (file: %s, line: %d)", name, EffectName(decl),
                    src.GetFileName(), src.GetLineNum());
    found = renderModelManager->FindModel("_default");
  } else {
    // One particle writes its model's first surface in one piece, counted in 16 bits: a surface
    // the segment could never draw is refused before its counts wrap.
    const modelSurface_t* first = found->Surface(0);
    const triSurface_t* tri = first ? first->geometry : nullptr;
    // Both limits, 9500 and 29500, are well below 65535, so a surface that passes here keeps its
    // counts when FinishModel narrows them to 16 bits. A first surface without geometry is let
    // through; FinishModel then returns early.
    if (tri && (tri->numVerts > BSE_MAX_DRAW_VERTS || tri->numIndexes > BSE_MAX_DRAW_INDEXES)) {
      common->Warning("^4BSE:^1 Model '%s' in '%s' has %d vertexes and %d indexes in its first surface, more than a "
                      "particle can draw (file: %s, line: %d)",
                      name, EffectName(decl), tri->numVerts, tri->numIndexes, src.GetFileName(), src.GetLineNum());
      found = renderModelManager->FindModel("_default");
    }
  }
  model = found;
}

void woParticleTemplate::ParseTrailCount(const woDeclEffect* decl, kyParser& src) {
  woTrailParms* t = GetTrailForWrite();
  BSE_ReadPair(src, t->count);
  // A burn trail's vertex and index counts grow with the count and are kept in 16 bits: both ends
  // of the range stay where one particle's geometry fits the segment's draw limits.
  for (float& value : t->count) {
    const float clamped = kyMath::ClampFloat(0.0f, static_cast<float>(BSE_MAX_TRAIL_COUNT), value);
    // Warns only when clamping changed the number: a count of -3 is reported and becomes 0, while
    // a value already in range passes silently.
    if (clamped != value) {
      common->Warning("^4BSE:^1 trailCount %g in '%s' clamped to %g (file: %s, line: %d)", value, EffectName(decl),
                      clamped, src.GetFileName(), src.GetLineNum());
      value = clamped;
    }
  }
}

// Reads one particle block into a template that Init and SetKindDefaults have prepared. Keywords
// may come in any order, since counts and centre are worked out in Finish at the closing brace.
// True is returned only from there; a failed sub-block or the end of the text gives false, with
// Finish not run and the private records still held by the template.
bool woParticleTemplate::Parse(const woDeclEffect* decl, kyParser& src) {
  static const struct {
    const char* word;
    uint32_t flag;
  } flagWords[] = {{"generatedNormal", PTFLAG_GENERATED_NORMAL},
                   {"generatedOriginNormal", PTFLAG_GENERATED_ORIGIN_NORMAL},
                   {"lineHit", PTFLAG_LINE_HIT},
                   {"flipNormal", PTFLAG_FLIP_NORMAL},
                   {"generatedLine", PTFLAG_GENERATED_LINE},
                   {"persist", PTFLAG_PERSIST},
                   {"parentvelocity", PTFLAG_PARENT_VELOCITY},
                   {"shadows", PTFLAG_SHADOWS},
                   {"specular", PTFLAG_SPECULAR},
                   {"useLightningAxis", PTFLAG_USE_LIGHTNING_AXIS},
                   {"fadeIn", PTFLAG_FADE_IN}};
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      Finish();
      return true;
    }
    bool isFlag = false;
    // Flag words take no argument, so they are matched ahead of the keyword chain and the loop
    // goes straight on to the next token. They can only set a bit: "lineHit" repeats what Init
    // already set.
    for (const auto& f : flagWords) {
      if (token.CompareNoCase(f.word) == 0) {
        flags |= f.flag;
        isFlag = true;
      }
    }
    if (isFlag) {
      continue;
    }
    bool ok = true;
    if (token.CompareNoCase("start") == 0) {
      ok = ParseStart(decl, src);
    } else if (token.CompareNoCase("end") == 0) {
      ok = ParseEnd(decl, src);
    } else if (token.CompareNoCase("motion") == 0) {
      ok = ParseMotion(decl, src);
    } else if (token.CompareNoCase("impact") == 0) {
      ok = ParseImpact(decl, src);
    } else if (token.CompareNoCase("timeout") == 0) {
      ok = ParseTimeout(decl, src);
    } else if (token.CompareNoCase("tiling") == 0) {
      flags |= PTFLAG_TILING;
      tiling = kyMath::ClampFloat(MIN_DURATION, 1024.0f, src.ParseFloat());
    } else if (token.CompareNoCase("duration") == 0) {
      BSE_ReadPair(src, duration);
      // Clamping both ends keeps the later divisions by duration, as in EvaluateMotion, within the
      // MIN_DURATION to MAX_DURATION range.
      duration[0] = kyMath::ClampFloat(MIN_DURATION, MAX_DURATION, duration[0]);
      duration[1] = kyMath::ClampFloat(MIN_DURATION, MAX_DURATION, duration[1]);
    } else if (token.CompareNoCase("gravity") == 0) {
      BSE_ReadPair(src, gravity);
    } else if (token.CompareNoCase("trailType") == 0) {
      kyToken word;
      src.ReadToken(&word);
      woTrailParms* t = GetTrailForWrite();
      if (word.CompareNoCase("burn") == 0) {
        t->type = TRAIL_BURN;
      } else if (word.CompareNoCase("motion") == 0) {
        t->type = TRAIL_MOTION;
      } else {
        // A word other than "burn" or "motion" is taken as a name: "trailType smoke" gives
        // TRAIL_SEGMENT with the name "smoke". Finish then zeroes the trail's time and count for
        // this type.
        t->type = TRAIL_SEGMENT;
        t->name = word.c_str();
      }
    } else if (token.CompareNoCase("trailMaterial") == 0) {
      kyToken name;
      src.ReadToken(&name);
      GetTrailForWrite()->material = FindMaterial(name.c_str());
    } else if (token.CompareNoCase("trailTime") == 0) {
      BSE_ReadPair(src, GetTrailForWrite()->time);
    } else if (token.CompareNoCase("trailRepeat") == 0) {
      trailRepeat = static_cast<uint8_t>(src.ParseInt());
    } else if (token.CompareNoCase("trailCount") == 0) {
      ParseTrailCount(decl, src);
    } else if (token.CompareNoCase("trailScale") == 0) {
      GetTrailForWrite()->scale = src.ParseFloat();
    } else if (token.CompareNoCase("material") == 0) {
      kyToken name;
      src.ReadToken(&name);
      material = FindMaterial(name.c_str());
    } else if (token.CompareNoCase("entityDef") == 0) {
      kyToken name;
      src.ReadToken(&name);
      entityDef = name.c_str();
      if (declManager) {
        // The result of this lookup is not kept; the template stores the name alone.
        declManager->FindType(Types().entityDef, name.c_str(), false);
      }
    } else if (token.CompareNoCase("fork") == 0) {
      // A negative count would wrap the 16-bit vertex and index counts as surely as a large one.
      GetElectricityForWrite()->forkCount =
          kyMath::ClampInt(0, woElectricityParms::MAX_FORKS, src.ParseInt());
    } else if (token.CompareNoCase("forkMins") == 0) {
      ReadVector(src, GetElectricityForWrite()->forkMins);
    } else if (token.CompareNoCase("forkMaxs") == 0) {
      ReadVector(src, GetElectricityForWrite()->forkMaxs);
    } else if (token.CompareNoCase("jitterSize") == 0) {
      ReadVector(src, GetElectricityForWrite()->jitterSize);
    } else if (token.CompareNoCase("jitterRate") == 0) {
      GetElectricityForWrite()->jitterRate = src.ParseFloat();
    } else if (token.CompareNoCase("jitterTable") == 0) {
      kyToken name;
      src.ReadToken(&name);
      GetElectricityForWrite()->jitterTable = FindTable(name.c_str());
    } else if (token.CompareNoCase("blend") == 0) {
      kyToken word;
      src.ReadToken(&word);
      if (word.CompareNoCase("add") == 0) {
        flags |= PTFLAG_ADDITIVE;
      } else {
        BSE_WarnToken("^4BSE:^1 Invalid blend type '%s' in '%s' (file: %s, line: %d)", word, decl, src);
      }
    } else if (token.CompareNoCase("numFrames") == 0) {
      numFrames = static_cast<uint8_t>(src.ParseInt());
    } else if (token.CompareNoCase("model") == 0) {
      kyToken name;
      src.ReadToken(&name);
      ParseModel(decl, src, name.c_str());
    } else if (token.CompareNoCase("windDeviationAngle") == 0) {
      windDeviationAngle = src.ParseFloat();
    } else {
      BSE_WarnToken("^4BSE:^1 Invalid particle keyword '%s' in '%s' (file: %s, line: %d)", token, decl, src);
    }
    // An unknown keyword only warns and leaves ok true. Parsing stops here only when one of the
    // sub-block parsers returned false.
    if (!ok) {
      return false;
    }
  }
  return false;
}

namespace {

// An entry of a start, end or motion block: its keyword, its slot and how many numbers it reads
// (SIZE_COUNT and ROTATE_COUNT: the kind's size and rotate counts).
enum { SIZE_COUNT = -1, ROTATE_COUNT = -2 };
struct blockEntry_t {
  const char* word;
  int slot;
  int components;
};

const blockEntry_t startEntries[] = {
    {"position", SD_POSITION, 3}, {"direction", SD_DIRECTION, 3},   {"velocity", SD_VELOCITY, 3},
    {"acceleration", SD_ACCELERATION, 3}, {"friction", SD_FRICTION, 3}, {"tint", SD_TINT, 3},
    {"fade", SD_FADE, 1},         {"size", SD_SIZE, SIZE_COUNT},     {"rotate", SD_ROTATE, ROTATE_COUNT},
    {"angle", SD_ANGLE, 3},       {"offset", SD_OFFSET, 3},          {"length", SD_LENGTH, 3},
    {"windStrength", SD_WIND_STRENGTH, 1}};
// The end and motion blocks name the same values.
const blockEntry_t motionEntries[] = {{"tint", MV_TINT, 3},       {"fade", MV_FADE, 1},
                                      {"size", MV_SIZE, SIZE_COUNT}, {"rotate", MV_ROTATE, ROTATE_COUNT},
                                      {"angle", MV_ANGLE, 3},     {"offset", MV_OFFSET, 3},
                                      {"length", MV_LENGTH, 3}};

// The array is taken by reference so that its length comes from its type and a new table row needs
// no separate count. Matching ignores case; null means the word is not in the table.
template <size_t N>
const blockEntry_t* FindEntry(const blockEntry_t (&entries)[N], const kyToken& token) {
  for (const blockEntry_t& e : entries) {
    if (token.CompareNoCase(e.word) == 0) {
      return &e;
    }
  }
  return nullptr;
}

}  // namespace

// Turns the two negative markers into the counts SetKindDefaults chose and passes other counts
// through. For a sprite, SIZE_COUNT becomes 2 and ROTATE_COUNT becomes 1, while a fixed 3 stays 3.
int woParticleTemplate::EntryComponents(int components) const {
  return components == SIZE_COUNT ? sizeComponents : components == ROTATE_COUNT ? rotateComponents : components;
}

// Each entry replaces one start slot through SetDomain, so a keyword given twice releases the
// first record and the last one counts. An unknown word is reported and the handler still returns
// true.
bool woParticleTemplate::ParseStart(const woDeclEffect* decl, kyParser& src) {
  return BSE_ParseBlock(src, [&](const kyToken& token) {
    const blockEntry_t* e = FindEntry(startEntries, token);
    if (!e) {
      BSE_WarnToken("^4BSE:^1 Invalid spawn type '%s' in '%s' (file: %s, line: %d)", token, decl, src);
      return true;
    }
    // An empty block gives the slot its listed default, whatever it held.
    woParticleParms* fallback = e->slot == SD_SIZE ? One3() : StartDefault(e->slot);
    SetDomain(start[e->slot], woParticleParms::Parse(decl, src, EntryComponents(e->components), fallback));
    if (e->slot == SD_DIRECTION) {
      // Set as soon as the entry appears, even when its block was empty and the slot went back to
      // the default.
      flags |= PTFLAG_HAS_DIRECTION;
    }
    return true;
  });
}

bool woParticleTemplate::ParseEnd(const woDeclEffect* decl, kyParser& src) {
  return BSE_ParseBlock(src, [&](const kyToken& token) {
    const blockEntry_t* e = FindEntry(motionEntries, token);
    if (!e) {
      BSE_WarnToken("^4BSE:^1 Invalid end type '%s' in '%s' (file: %s, line: %d)", token, decl, src);
      return true;
    }
    SetDomain(end[e->slot], woParticleParms::Parse(decl, src, EntryComponents(e->components), EndDefault(e->slot)));
    // An end value is reached over the particle's life unless an envelope says otherwise.
    if (envelopes[e->slot] == &emptyEnvelope) {
      envelopes[e->slot] = &defaultEnvelope;
    }
    return true;
  });
}

bool woParticleTemplate::ParseMotion(const woDeclEffect* decl, kyParser& src) {
  return BSE_ParseBlock(src, [&](const kyToken& token) {
    const blockEntry_t* e = FindEntry(motionEntries, token);
    if (!e) {
      common->Warning("^4BSE:^1 Invalid motion domain '%s' in %s (file: %s, line: %d)", token.c_str(), EffectName(decl),
                      src.GetFileName(), src.GetLineNum());
      // Skips the unknown entry's own braces; left unread, its contents would be taken for further
      // motion entries and its "}" for the end of the motion block.
      src.SkipBracedSection();
      return true;
    }
    return ParseEnvelope(src, EntryComponents(e->components), envelopes[e->slot]);
  });
}

// Reads one envelope and puts it in the slot, releasing the old one. The pool record belongs to
// this function until it is either freed or handed to SetEnvelope, and each way out after the
// allocation does one of the two. A missing "{" selects the default envelope and counts as
// success.
bool woParticleTemplate::ParseEnvelope(kyParser& src, int components, woEnvParms*& slot) {
  if (!src.ExpectTokenString("{")) {
    SetEnvelope(slot, &defaultEnvelope);
    return true;
  }
  woEnvParms* record = static_cast<woEnvParms*>(woEnvParmsPool::Instance().Alloc());
  record->Init();
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      record->Finish();
      // An envelope equal to the default goes back to the pool and the slot shares the static
      // record instead. The comparison has to follow Finish so that it sees the record in its
      // final form.
      if (record->Compare(defaultEnvelope)) {
        woEnvParmsPool::Instance().Free(record);
        record = &defaultEnvelope;
      }
      SetEnvelope(slot, record);
      return true;
    }
    // Starts from the stored rate, so a component that ParseValues leaves untouched is written
    // back with the value it had.
    kyVec3 values(record->rate[0], record->rate[1], record->rate[2]);
    if (token.CompareNoCase("envelope") == 0) {
      kyToken name;
      src.ReadToken(&name);
      record->table = FindTable(name.c_str());
    } else if (token.CompareNoCase("rate") == 0 || token.CompareNoCase("count") == 0) {
      woParticleParms::ParseValues(src, components, values);
      // "rate" and "count" share the same three numbers and differ only in this flag, so the later
      // of the two wins. "count 3" stores 3 in rate with isCount at 1.
      record->isCount = token.CompareNoCase("count") == 0 ? 1 : 0;
      for (int i = 0; i < 3; ++i) {
        record->rate[i] = values[i];
      }
    } else if (token.CompareNoCase("offset") == 0) {
      values.Set(record->offset[0], record->offset[1], record->offset[2]);
      woParticleParms::ParseValues(src, components, values);
      for (int i = 0; i < 3; ++i) {
        record->offset[i] = values[i];
      }
    } else {
      common->Warning("^4BSE:^1 Invalid motion parameter '%s' (file: %s, line: %d)", token.c_str(), src.GetFileName(),
                      src.GetLineNum());
      src.SkipBracedSection();
    }
  }
  // Reached when the text ends before the "}". The unfinished record goes back to the pool and the
  // slot gets the default, so it never points at freed memory.
  woEnvParmsPool::Instance().Free(record);
  SetEnvelope(slot, &defaultEnvelope);
  return false;
}

// Appends one effect to the impact or timeout list. The name is read before the limit is tested,
// so a surplus name is consumed with a warning and parsing goes on at the next keyword. Without a
// declManager the stored entry is null but still counted, so users of the list must expect null.
void woParticleTemplate::AddEffect(const woDeclEffect* decl, kyParser& src, int& count,
                                   const woDeclEffect* (&list)[MAX_EFFECTS], const char* tooMany) {
  kyToken name;
  src.ReadToken(&name);
  if (count < MAX_EFFECTS) {
    list[count++] = FindEffect(name.c_str());
  } else {
    BSE_WarnToken(tooMany, name, decl, src);
  }
}

bool woParticleTemplate::ParseImpact(const woDeclEffect* decl, kyParser& src) {
  // Tested before BSE_ParseBlock reads the brace, so the flag records that an impact block is
  // present, even an empty one.
  if (src.NextTokenIs("{")) {
    flags |= PTFLAG_HAS_IMPACT;
  }
  return BSE_ParseBlock(src, [&](const kyToken& token) {
    if (token.CompareNoCase("effect") == 0) {
      AddEffect(decl, src, numImpactEffects, impactEffects,
                "^4BSE:^1 too many impact effects '%s' in '%s' (file: %s, line: %d)");
    } else if (token.CompareNoCase("remove") == 0) {
      if (src.ParseInt() != 0) {
        flags |= PTFLAG_REMOVE_ON_IMPACT;
      } else {
        // "remove 0" takes back an earlier "remove 1", so the last setting in the block counts.
        flags &= ~static_cast<uint32_t>(PTFLAG_REMOVE_ON_IMPACT);
      }
    } else if (token.CompareNoCase("bounce") == 0) {
      bounce = src.ParseFloat();
    } else if (token.CompareNoCase("physicsDistance") == 0) {
      physicsDistance = src.ParseFloat();
    } else {
      BSE_WarnToken("^4BSE:^1 Invalid impact parameter '%s' in '%s' (file: %s, line: %d)", token, decl, src);
    }
    return true;
  });
}

bool woParticleTemplate::ParseTimeout(const woDeclEffect* decl, kyParser& src) {
  return BSE_ParseBlock(src, [&](const kyToken& token) {
    if (token.CompareNoCase("effect") == 0) {
      AddEffect(decl, src, numTimeoutEffects, timeoutEffects,
                "^4BSE:^1 Too many timeout effects '%s' in '%s' (file: %s, line: %d)");
    } else {
      BSE_WarnToken("^4BSE:^1 Invalid timeout parameter '%s' in '%s' (file: %s, line: %d)", token, decl, src);
    }
    return true;
  });
}

// Takes the vertex and index counts and the material from the model's first surface; a "material"
// keyword in the template is overridden for this kind. Without a model, surface or geometry,
// everything is left as it was.
void woParticleTemplate::FinishModel() {
  const modelSurface_t* first = model && model->NumSurfaces() > 0 ? model->Surface(0) : nullptr;
  const triSurface_t* tri = first ? first->geometry : nullptr;
  if (!tri) {
    return;
  }
  vertexCount = static_cast<uint16_t>(tri->numVerts);
  indexCount = static_cast<uint16_t>(tri->numIndexes);
  material = first->material;
  if (bseManager) {
    // Gives back the earlier trace model before its index is overwritten, so finishing a template
    // twice does not lose the first one. The new trace model is a box built from the surface's
    // bounds.
    FreeTraceModel();
    traceModelIndex = bseManager->AddTraceModel(new kyTraceModel(tri->bounds));
  }
}

// Resetting the index to -1 makes a second call harmless. Without a bseManager the index is kept,
// as nothing has been given back.
void woParticleTemplate::FreeTraceModel() {
  if (traceModelIndex >= 0 && bseManager) {
    bseManager->FreeTraceModel(traceModelIndex);
    traceModelIndex = -1;
  }
}

// Derives what depends on the block as a whole: vertex and index counts by kind, ordered ranges
// and the spawn centre. Parse calls it at the closing brace, once the trail, fork count, model and
// position are known.
void woParticleTemplate::Finish() {
  flags |= PTFLAG_FINISHED;
  // These two types use neither time nor count. The shared test keeps the zeros from being written
  // into the default trail that other templates point at.
  if ((trail->type == TRAIL_NONE || trail->type == TRAIL_SEGMENT) && !trail->shared) {
    trail->time[0] = trail->time[1] = 0.0f;
    trail->count[0] = trail->count[1] = 0.0f;
  }
  switch (kind) {
    case PTYPE_SPRITE:
    case PTYPE_LINE:
      vertexCount = 4;
      indexCount = 6;
      if (trail->type == TRAIL_BURN && trail->count[1] != 0.0f) {
        // One quad plus one more for each trail step, with a fractional count rounded up: 2.5
        // becomes 3, giving 3 * 4 + 4 = 16 vertices and 3 * 6 + 6 = 24 indexes.
        const int c = static_cast<int>(std::ceil(trail->count[1]));
        vertexCount = static_cast<uint16_t>(c * 4 + 4);
        indexCount = static_cast<uint16_t>(c * 6 + 6);
      }
      break;
    case PTYPE_DECAL:
    case PTYPE_LIGHT:
    case PTYPE_LINKED:
    case PTYPE_ORIENTEDLINKED:
      vertexCount = 4;
      indexCount = 6;
      break;
    case PTYPE_ELECTRICITY:
      // The main bolt and each fork take 20 vertices and 60 indexes: three forks give 80 and 240.
      // Parse limits forkCount to the range 0 to MAX_FORKS, so it cannot be negative here.
      vertexCount = static_cast<uint16_t>(electricity->forkCount * 20 + 20);
      indexCount = static_cast<uint16_t>(electricity->forkCount * 60 + 60);
      break;
    case PTYPE_DEBRIS:
      vertexCount = 0;
      indexCount = 0;
      break;
    case PTYPE_MODEL:
      FinishModel();
      break;
    // Kinds without a case of their own keep the counts already in the template, which are 4 and 6
    // after Init.
    default:
      break;
  }
  BSE_OrderPair(duration);
  BSE_OrderPair(gravity);
  if (!trail->shared) {
    BSE_OrderPair(trail->time);
    BSE_OrderPair(trail->count);
  }
  // Stays zero when the origin normal is generated, when the position has fewer than three
  // components, and for the ZERO and ONE shapes.
  centre.Zero();
  const woParticleParms* position = start[SD_POSITION];
  if (!(flags & PTFLAG_GENERATED_ORIGIN_NORMAL) && position->Components() == 3) {
    // The code splits into base and component count: a box with three components is 19, where 19 &
    // 3 is 3 and 19 & ~3 is 16, PPSHAPE_BOX. The range test below relies on the bases from line to
    // model being consecutive.
    const int shape = position->Shape();
    if (shape == PPSHAPE_POINT) {
      centre = position->mins;
    } else if (shape >= PPSHAPE_LINE && shape <= PPSHAPE_MODEL) {
      // The midpoint of the two corners: mins (0, 0, 0) and maxs (10, 0, 4) give (5, 0, 2).
      centre = (position->mins + position->maxs) * 0.5f;
    }
  }
}

// Decides whether two templates match, with the cheap scalar tests before the record comparisons.
// Numbers held in the template itself must be exactly equal, while domains go through their own
// Compare with its tolerance. It follows the record pointers without null checks, so both
// templates must have been initialised.
bool woParticleTemplate::Compare(const woParticleTemplate& o) const {
  if (flags != o.flags || kind != o.kind || duration[0] != o.duration[0] || duration[1] != o.duration[1] ||
      material != o.material || model != o.model || gravity[0] != o.gravity[0] || gravity[1] != o.gravity[1] ||
      bounce != o.bounce || sizeComponents != o.sizeComponents || rotateComponents != o.rotateComponents ||
      vertexCount != o.vertexCount || indexCount != o.indexCount) {
    return false;
  }
  // Tint is left out of this list because TintEqual compares it just below, in 8-bit steps.
  static const int compared[] = {SD_POSITION, SD_VELOCITY, SD_ACCELERATION, SD_FRICTION, SD_DIRECTION, SD_FADE,
                                 SD_SIZE,     SD_ROTATE,   SD_ANGLE,        SD_OFFSET,   SD_LENGTH};
  for (int slot : compared) {
    if (!start[slot]->Compare(*o.start[slot])) {
      return false;
    }
  }
  if (!TintEqual(start[SD_TINT], o.start[SD_TINT])) {
    return false;
  }
  for (int i = 0; i < MV_COUNT; ++i) {
    // An end domain matters only where an envelope table leads to it, so differing end values
    // under an envelope without a table do not make the templates differ. GetRangeExtent applies
    // the same rule.
    if (envelopes[i]->table) {
      const bool same = i == MV_TINT ? TintEqual(end[i], o.end[i]) : end[i]->Compare(*o.end[i]);
      if (!same) {
        return false;
      }
    }
    if (!envelopes[i]->Compare(*o.envelopes[i])) {
      return false;
    }
  }
  if (numImpactEffects != o.numImpactEffects || numTimeoutEffects != o.numTimeoutEffects) {
    return false;
  }
  for (int i = 0; i < numImpactEffects; ++i) {
    // Effects are compared by pointer and position, so the same effects listed in another order
    // count as different.
    if (impactEffects[i] != o.impactEffects[i]) {
      return false;
    }
  }
  for (int i = 0; i < numTimeoutEffects; ++i) {
    if (timeoutEffects[i] != o.timeoutEffects[i]) {
      return false;
    }
  }
  if (trail->type != o.trail->type) {
    return false;
  }
  // Only the values that the trail type uses are compared: time and count for burn and motion, the
  // name for segment.
  if (trail->type == TRAIL_BURN || trail->type == TRAIL_MOTION) {
    if (trail->time[0] != o.trail->time[0] || trail->time[1] != o.trail->time[1] ||
        trail->count[0] != o.trail->count[0] || trail->count[1] != o.trail->count[1]) {
      return false;
    }
  } else if (trail->type == TRAIL_SEGMENT && trail->name.Compare(o.trail->name.c_str()) != 0) {
    return false;
  }
  return windDeviationAngle == o.windDeviationAngle && numFrames == o.numFrames;
}

// Gives the template records of its own. With sharedOnly, just the shared ones are replaced and
// private ones stay; otherwise each is duplicated. Old records are not freed, so in the second
// case they must still belong to another template, as they do after a plain member copy of one.
void woParticleTemplate::CopyRecords(bool sharedOnly) {
  InitDefaults();
  // An uninitialised template has no usable record pointers to copy from, so Init first points
  // them at the defaults.
  if (!(flags & PTFLAG_INITIALISED)) {
    Init();
  }
  if (!sharedOnly || trail->shared) {
    trail = new woTrailParms(*trail);
    trail->shared = 0;
  }
  if (!sharedOnly || electricity->shared) {
    electricity = new woElectricityParms(*electricity);
    electricity->shared = 0;
  }
  auto copyDomain = [sharedOnly](woParticleParms*& slot) {
    if (!sharedOnly || slot->shared) {
      slot = woParticleParms::Duplicate(*slot);
    }
  };
  for (woParticleParms*& slot : start) {
    copyDomain(slot);
  }
  for (woParticleParms*& slot : end) {
    copyDomain(slot);
  }
  for (woEnvParms*& slot : envelopes) {
    if (!sharedOnly || slot->shared) {
      woEnvParms* copy = static_cast<woEnvParms*>(woEnvParmsPool::Instance().Alloc());
      *copy = *slot;
      // The assignment above copied the source's shared flag too. Left at 1, it would keep
      // SetEnvelope from ever returning this record to the pool.
      copy->shared = 0;
      copy->fast = 0;
      slot = copy;
    }
  }
}

// For a template whose pointers were copied from another: afterwards the two no longer hold any
// record in common, and each can be purged on its own.
void woParticleTemplate::CopyBlocks() { CopyRecords(false); }

// For a template about to be edited in place: its values stay the same, but writing to its records
// no longer reaches the static defaults.
void woParticleTemplate::MakeUnique() { CopyRecords(true); }

// Frees the private records and goes back to the shared defaults. A template that was never
// initialised is skipped, because its pointers mean nothing yet.
void woParticleTemplate::Purge() {
  if (!(flags & PTFLAG_INITIALISED)) {
    return;
  }
  if (!trail->shared) {
    delete trail;
  }
  if (!electricity->shared) {
    delete electricity;
  }
  for (woParticleParms* slot : start) {
    woParticleParms::Release(slot);
  }
  for (woParticleParms* slot : end) {
    woParticleParms::Release(slot);
  }
  for (woEnvParms*& slot : envelopes) {
    SetEnvelope(slot, &emptyEnvelope);
  }
  // Without this the trail, electricity and domain slots would still point at freed records. With
  // the defaults in place a second Purge finds nothing private, and the template can be used
  // again.
  ResetRecords();
}

// Draws from the trail's count range and drops the fraction, so 2.9 gives 2. A negative draw gives
// 0, so callers can use the result as a loop count.
int woParticleTemplate::GetTrailCount() const {
  const int count = static_cast<int>(kyMath::RandomFloat(trail->count[0], trail->count[1]));
  return count < 0 ? 0 : count;
}

// Position at time t for a particle of duration d, from start position, velocity, acceleration and
// friction. d is a divisor and must not be 0. With t = 1 and d = 2, h is 0.5 and k is (e^0.75 - 1)
// * 0.25 / 3, about 0.093, so the result is p + v + 0.5a + 0.093f.
kyVec3 woParticleTemplate::EvaluateMotion(float t, float d, const kyVec3& p, const kyVec3& v, const kyVec3& a,
                                          const kyVec3& f) {
  const float h = t * t * 0.5f;
  const float k = (std::exp((d - h) / d) - 1.0f) * h * h / 3.0f;
  return p + v * t + a * h + f * k;
}

// Estimates how far particles travel by evaluating the motion at the limits of its four start
// domains. On each axis the position is linear in these four values at a given time, so its
// extremes for that time lie among the sixteen low and high combinations.
float woParticleTemplate::GetMotionExtent() const {
  kyVec3 corners[4][2];
  const int slots[4] = {SD_POSITION, SD_VELOCITY, SD_ACCELERATION, SD_FRICTION};
  for (int i = 0; i < 4; ++i) {
    start[slots[i]]->GetRange(corners[i][0], corners[i][1]);
  }
  const float d = duration[1];
  // Starts as a point at the origin, so the origin stays inside the box however far away the
  // particles spawn.
  kyBounds box(kyVec3(0.0f, 0.0f, 0.0f), kyVec3(0.0f, 0.0f, 0.0f));
  for (int step = 0; step < 8; ++step) {
    const float t = d * static_cast<float>(step) / 8.0f;
    for (int combination = 0; combination < 16; ++combination) {
      // Each bit of combination picks the low or high end of one domain: bit 0 position, bit 1
      // velocity, bit 2 acceleration, bit 3 friction. Combination 5, binary 0101, takes high
      // position and acceleration with low velocity and friction.
      box.AddPoint(EvaluateMotion(t, d, corners[0][combination & 1], corners[1][(combination >> 1) & 1],
                                  corners[2][(combination >> 2) & 1], corners[3][(combination >> 3) & 1]));
    }
  }
  return std::max(box[0].Length(), box[1].Length()) * 0.5f;
}

// Gives the larger length of the low and high corners of a value's range. The end domain is read
// only when the envelope has a table; a null envelope is allowed and leaves the start range alone.
float woParticleTemplate::GetRangeExtent(const woParticleParms* startDomain, const woParticleParms* endDomain,
                                         const woEnvParms* envelope) {
  kyVec3 low, high;
  startDomain->GetRange(low, high);
  if (envelope && envelope->table) {
    const float minValue = envelope->table->GetMinValue();
    const float maxValue = envelope->table->GetMaxValue();
    kyVec3 endLow, endHigh;
    endDomain->GetRange(endLow, endHigh);
    for (int i = 0; i < 3; ++i) {
      // Both ends are scaled by the table's extremes. On one axis, with a start value of 1, an end
      // value of 3 and a table running from 0 to 1, low becomes min(0, 0) = 0 and high becomes
      // max(1, 3) = 3.
      low[i] = std::min(low[i] * minValue, endLow[i] * minValue);
      high[i] = std::max(high[i] * maxValue, endHigh[i] * maxValue);
    }
  }
  return std::max(low.Length(), high.Length());
}

// True if the position or length domain asks for the end origin, or if the template uses the
// lightning axis; any one of the three is enough.
bool woParticleTemplate::UsesEndOrigin() const {
  return (start[SD_POSITION]->flags & PPFLAG_USE_END_ORIGIN) || (start[SD_LENGTH]->flags & PPFLAG_USE_END_ORIGIN) ||
         (flags & PTFLAG_USE_LIGHTNING_AXIS);
}

// Adds up the sides of the position domain and divides by 100: sides of 100, 50 and 50 give 2. It
// is a sum of lengths, not a volume, so a flat or thin domain still has a size.
float woParticleTemplate::GetSpawnSize(const woBSE* effect) const {
  const woParticleParms* position = start[SD_POSITION];
  const kyVec3 extent = position->maxs - position->mins;
  float first = extent.x;
  if ((position->flags & PPFLAG_USE_END_ORIGIN) && effect) {
    // With an end origin the x side runs along the effect, so its length comes from the distance
    // between the two origins, less the domain's start offset. A null effect falls back to the
    // domain's own x extent.
    first = (effect->initialEndOrigin - effect->initialOrigin).Length() - position->mins.x;
  }
  return (first + extent.y + extent.z) / 100.0f;
}
