// The GL extension entry points the renderer resolves by name at its GL start-up. A slot stays null
// (or keeps its last value) while its extension is missing: callers test the configuration flag of
// the extension first, never the slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/host/GLTable.h"

typedef ptrdiff_t GLsizeiptrARB;
typedef ptrdiff_t GLintptrARB;
typedef unsigned int GLhandleARB;
typedef char GLcharARB;
typedef int64_t GLint64EXT;
typedef uint64_t GLuint64EXT;

struct glExtTable_t {
#define GL_EXT_ENTRY(ret, name, params) ret(*name) params;
#include "corelib/host/GLExtEntryList.inc"
#undef GL_EXT_ENTRY
};

enum { GL_EXT_TABLE_ENTRIES = 114 };
static_assert(sizeof(glExtTable_t) == GL_EXT_TABLE_ENTRIES * sizeof(void (*)()), "one pointer per entry point");

// Filled by the renderer; the window empties it when its context goes away, so nothing is sent to a
// dead context.
extern glExtTable_t glExtTable;
