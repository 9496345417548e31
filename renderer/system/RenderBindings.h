// The handles of the render bindings and render programs the engine's own code feeds and selects,
// resolved by name once at start-up so that drawing never looks a name up.
#pragma once

class kyDecl;

enum {
  NUM_SINGLE_BINDINGS_A = 118,
  NUM_VONO_LEVELS = 6,
  NUM_SINGLE_BINDINGS_B = 21,
  NUM_BUILTIN_BINDINGS = NUM_SINGLE_BINDINGS_A + 3 * NUM_VONO_LEVELS + NUM_SINGLE_BINDINGS_B,  // 157
  NUM_BUILTIN_PROGRAMS = 20
};

// Positions in the binding table of the names other code reads by position.
enum builtinBinding_t {
  BB_DIFFUSE_MAP = 0,
  BB_BUMP_MAP = 1,
  BB_SPECULAR_MAP = 2,
  BB_FOG_MAP = 15,
  BB_VONO_MASK_PARAMS = NUM_SINGLE_BINDINGS_A,  // then 6 texture params, 6 levels
  BB_VONO_TEXTURE_PARAMS = NUM_SINGLE_BINDINGS_A + NUM_VONO_LEVELS,
  BB_VONO_TEXTURE_LEVEL = NUM_SINGLE_BINDINGS_A + 2 * NUM_VONO_LEVELS,
};

// Every field is a declaration owned by the declaration manager; null until start-up fills it.
struct builtinRenderBindings_t {
  const kyDecl* bindings[NUM_BUILTIN_BINDINGS];
  const kyDecl* programs[NUM_BUILTIN_PROGRAMS];
};
extern builtinRenderBindings_t builtinRenderBindings;

// The name of binding i and of program i, in table order.
const char* R_BuiltinBindingName(int index);
const char* R_BuiltinProgramName(int index);

// Looks every binding ("renderBinding") and program ("renderProgram") up by name, in table order;
// the first missing one is the error "Unable to find render binding '%s'" (or "render program").
// While the declaration manager holds no declaration of either type (a data set without render
// programs) the record stays empty.
void R_InitBuiltinRenderBindings(builtinRenderBindings_t& record);
