// Filling and copying the GL entry-point tables.
#include "corelib/host/GLTable.h"
#include "corelib/host/GLExtTable.h"

#include <SDL/SDL.h>

#include "corelib/host/Common.h"

// Keeps the GL functions in two tables: glDriverTable holds what the lookup returned, while
// glActiveTable can be overwritten and later restored from it. Loading copies the driver table
// over only once every entry is found, so a failed load leaves the active table as it was. The
// same entry list generates the names and the lookups, so an index means the same entry
// throughout.
glTable_t glDriverTable;
glTable_t glActiveTable;
glExtTable_t glExtTable;

static const char* const entryNames[GL_TABLE_ENTRIES] = {
#define GL_ENTRY(ret, name, params, args) #name,
#include "corelib/host/GLEntryList.inc"
#undef GL_ENTRY
};

const char* GLimp_EntryName(int index) {
  return index >= 0 && index < GL_TABLE_ENTRIES ? entryNames[index] : "";
}

// Points at a string literal, so it needs no freeing; each load resets it first.
static const char* missingEntry = "";

const char* GLimp_MissingEntryPoint() { return missingEntry; }

static void* SDLLookup(const char* name) { return SDL_GL_GetProcAddress(name); }
static const char* SDLErrorText() { return SDL_GetError(); }

bool GLimp_LoadEntryPoints() { return GLimp_LoadEntryPointsWith(SDLLookup, SDLErrorText); }

bool GLimp_LoadEntryPointsWith(glProcLookup_t lookup, const char* (*errorText)()) {
  missingEntry = "";
// Stops at the first missing entry, whose name GLimp_MissingEntryPoint then reports.
#define GL_ENTRY(ret, name, params, args)                                                        \
  glDriverTable.name = reinterpret_cast<ret(*) params>(lookup(#name));                           \
  if (!glDriverTable.name) {                                                                     \
    missingEntry = #name;                                                                        \
    common->DPrintf("SDL_GL_GetProcAddress(%s) failed: %s\n", #name, errorText ? errorText() : ""); \
    return false;                                                                                \
  }
#include "corelib/host/GLEntryList.inc"
#undef GL_ENTRY
  GLimp_RestoreEntryPoints();
  return true;
}

void GLimp_RestoreEntryPoints() { glActiveTable = glDriverTable; }

// The driver table is untouched, so GLimp_RestoreEntryPoints can still bring the entries back.
void GLimp_ClearEntryPoints() { glActiveTable = glTable_t{}; }
