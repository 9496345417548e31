// The built-in render bindings and programs, resolved by name at start-up.
#include "renderer/system/RenderBindings.h"

#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"

// Maps fixed table positions to binding and program names, and fills the shared record with the
// declarations found under those names. Binding positions run through three blocks: 118 single
// names, 18 formatted terrain names and 21 more single names, 157 in total. The initialiser takes
// its binding names from R_BuiltinBindingName, so a position means the same in the record as in
// the name lookup. It needs the declaration manager to be up, and leaves the record null
// otherwise.
builtinRenderBindings_t builtinRenderBindings;

// Order is part of the contract: the BB_ constants index the record by these positions, for
// example "fogMap" at 15. Inserting a name earlier shifts those behind it, and a list shorter than
// the declared size would end in null pointers.
static const char* const singleBindingsA[NUM_SINGLE_BINDINGS_A] = {
    "diffuseMap", "bumpMap", "specularMap", "heightMap", "map", "dithermask", "detailMult", "diffuseDetailMap",
    "specDetailMap", "bumpDetailMap", "cinematicY", "cinematicU", "cinematicV", "lightProjectionMap",
    "lightFalloffMap", "fogMap", "fogEnterMap", "ambientCubeMap", "ambientCubeMapSun", "specularCubeMap",
    "environmentCubeMap", "skyGradientCubeMap", "gradientMap", "ambientBrightness", "ambientAvgColor",
    "currentRenderTexelSize", "aspectSize", "texCoordAttrib", "tangentAttrib", "normalAttrib", "colorAttrib",
    "signAttrib", "weightIndexAttrib", "weightValueAttrib", "diffuseColor", "specularColor", "imageSize", "windWorld",
    "lightOrigin", "lightDirection", "viewUpWorld", "viewRightWorld", "viewDirectionWorld", "viewOrigin",
    "viewOriginWorld", "viewMovement", "lightProject_s", "lightProject_t", "lightProject_q", "lightFalloff_s",
    "bumpMatrix_s", "bumpMatrix_t", "diffuseMatrix_s", "diffuseMatrix_t", "specularMatrix_s", "specularMatrix_t",
    "colorModulate", "colorAdd", "specularPower", "alphaThresh", "fadeFraction", "coverage",
    "transposedProjectionMatrix_x", "transposedProjectionMatrix_y", "transposedProjectionMatrix_z",
    "transposedProjectionMatrix_w", "transposedModelMatrix_x", "transposedModelMatrix_y", "transposedModelMatrix_z",
    "transposedModelMatrix_w", "mvptMatrix_x", "mvptMatrix_y", "mvptMatrix_z", "mvptMatrix_w", "waveAmplitude",
    "wavePhase", "waveFrequency", "waveDirX", "waveDirY", "waveDirXQ", "waveDirYQ", "waveDirXW", "waveDirYW",
    "waveDirXYQW", "waveDirYYQW", "waveDirXXQW", "waveQW", "boxMins", "boxMaxs", "stuffParams", "proj2View",
    "pos2View", "detailFade", "lightRadius", "postTint", "postSaturationContrast", "postGlareParameters",
    "postScratch0Corr", "postScratch1Corr", "postScratch1TexelX", "postScratch0TexelY", "fogParams", "fogDepths",
    "fogColor", "fogRotation_x", "fogRotation_y", "fogRotation_z", "sunDirection", "sunDirectionWorld", "sunColor",
    "sunHaloParameters", "ambientScale", "stuffParameters", "fogViewMatrix_x", "fogViewMatrix_y", "fogViewMatrix_z",
    "fogEyePrecalc", "fogUpInView",
};

// These follow the terrain block, so entry 0 sits at binding position 118 + 18 = 136 and the last,
// "foliageHackDistance", at 156.
static const char* const singleBindingsB[NUM_SINGLE_BINDINGS_B] = {
    "vonoDetailTextureMask", "vonoDetailTexture", "vonoDetailTextureParams", "vonoTextureLevelOpacity_1_5",
    "vonoBlendOutDotP", "imgSequenceCur", "imgSequenceNext", "imgSequenceBlend", "lightColor_0", "lightColor_1",
    "lightColor_2", "lightColor_3", "lightOrigin_0", "lightOrigin_1", "lightOrigin_2", "lightOrigin_3",
    "lightFalloff_0", "lightFalloff_1", "lightFalloff_2", "lightFalloff_3", "foliageHackDistance",
};

// Positions here are the indices of record.programs; "interaction/basic", for instance, is program
// 4.
static const char* const programNames[NUM_BUILTIN_PROGRAMS] = {
    "trivial", "trivialWithTextureMatrix", "depthOnly", "depthAlpha", "interaction/basic", "interaction/basic_detail",
    "interaction/basic_alphatest", "interaction/basic_detail_alphatest", "stuff/grass_alphatest", "shadow",
    "shadowParallelProject", "shadow_invariant", "shadowParallelNotInfinite", "shadowParallel", "fogLight",
    "blendLight", "occlusion", "trivialWithTextureMatrix_BlendBlendAtmosphere",
    "trivialWithTextureMatrix_BlendFilterAtmosphere", "trivialWithTextureMatrix_BlendAddAtmosphere",
};

// The six-element terrain-texture arrays, formatted with the level index.
static const char* const vonoArrayFormats[3] = {"vonoMaskParams_%d", "vonoTextureParams_%d", "vonoTextureLevel_%d"};

// Formatted terrain names share one buffer per thread, so such a result lasts until the same
// thread asks for another; the other names are literals. An index out of range gives an empty
// string, not null.
const char* R_BuiltinBindingName(int index) {
  static thread_local char formatted[64];
  if (index < 0 || index >= NUM_BUILTIN_BINDINGS) {
    return "";
  }
  if (index < NUM_SINGLE_BINDINGS_A) {
    return singleBindingsA[index];
  }
  index -= NUM_SINGLE_BINDINGS_A;
  if (index < 3 * NUM_VONO_LEVELS) {
    // The quotient picks the array and the remainder the level: index 125 becomes 7, and 7 / 6 = 1
    // with remainder 1 gives "vonoTextureParams_1".
    kyStr::FormatBounded(formatted, sizeof(formatted), vonoArrayFormats[index / NUM_VONO_LEVELS], index % NUM_VONO_LEVELS);
    return formatted;
  }
  return singleBindingsB[index - 3 * NUM_VONO_LEVELS];
}

const char* R_BuiltinProgramName(int index) {
  return index >= 0 && index < NUM_BUILTIN_PROGRAMS ? programNames[index] : "";
}

void R_InitBuiltinRenderBindings(builtinRenderBindings_t& record) {
  // Cleared before the early returns, so a repeated call cannot leave pointers from an earlier
  // fill.
  record = builtinRenderBindings_t{};
  if (!declManager) {
    return;
  }
  const declTypeHandles_t& handles = declManager->GetDeclTypeHandles();
  int bindingType = handles.renderBinding;
  int programType = handles.renderProgram;
  // The two counts are added, so the quiet exit needs both types to be empty. With declarations of
  // just one type the lookups go ahead, and a missing name is an error.
  if (bindingType < 0 || programType < 0 ||
      declManager->GetNumDecls(bindingType) + declManager->GetNumDecls(programType) == 0) {
    common->DPrintf("no render binding or render program declarations: the built-in bindings stay empty\n");
    return;
  }
  for (int i = 0; i < NUM_SINGLE_BINDINGS_A; i++) {
    const char* name = R_BuiltinBindingName(i);
    if (!(record.bindings[i] = declManager->FindType(bindingType, name, false))) {
      common->Error("Unable to find render binding '%s'", name);
    }
  }
  // The mask, parameter and level names of one index are looked up before the next index.
  for (int level = 0; level < NUM_VONO_LEVELS; level++) {
    for (int array = 0; array < 3; array++) {
      // Storage is grouped by array although the lookup runs by level: level 2 of array 1 lands at
      // 118 + 6 + 2 = 126, "vonoTextureParams_2". Swapping the loops would change the lookup order
      // but not the positions.
      int i = NUM_SINGLE_BINDINGS_A + array * NUM_VONO_LEVELS + level;
      const char* name = R_BuiltinBindingName(i);
      if (!(record.bindings[i] = declManager->FindType(bindingType, name, false))) {
        common->Error("Unable to find render binding '%s'", name);
      }
    }
  }
  for (int i = NUM_SINGLE_BINDINGS_A + 3 * NUM_VONO_LEVELS; i < NUM_BUILTIN_BINDINGS; i++) {
    const char* name = R_BuiltinBindingName(i);
    if (!(record.bindings[i] = declManager->FindType(bindingType, name, false))) {
      common->Error("Unable to find render binding '%s'", name);
    }
  }
  // Programs come last, after the bindings have been looked up.
  for (int i = 0; i < NUM_BUILTIN_PROGRAMS; i++) {
    if (!(record.programs[i] = declManager->FindType(programType, programNames[i], false))) {
      common->Error("Unable to find render program '%s'", programNames[i]);
    }
  }
}
