// The tables of OpenGL entry points through which the engine makes every core GL and GLX call:
// the driver table holds what the GL library answered, the active table is what callers use
// (normally a copy of the driver table, the call log's wrappers while it runs).
#pragma once

// The scalar GL types, declared as the GL headers declare them, so this header needs none of the
// system's GL or X11 headers.
typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef void GLvoid;
typedef signed char GLbyte;
typedef short GLshort;
typedef int GLint;
typedef unsigned char GLubyte;
typedef unsigned short GLushort;
typedef unsigned int GLuint;
typedef int GLsizei;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;

// The GLX types the six GLX entries take; the visual record stays opaque here.
typedef struct _XDisplay Display;
typedef struct __GLXcontextRec* GLXContext;
typedef unsigned long GLXDrawable;
struct glxVisualInfo_t;
typedef int glxBool_t;
typedef void (*glProc_t)(void);

struct glTable_t {
#define GL_ENTRY(ret, name, params, args) ret(*name) params;
#include "corelib/host/GLEntryList.inc"
#undef GL_ENTRY
};

enum { GL_TABLE_ENTRIES = 342 };
static_assert(sizeof(glTable_t) == GL_TABLE_ENTRIES * sizeof(void (*)()), "one pointer per entry point");

// Only the call log's wrappers and GLimp_RestoreEntryPoints read the driver table.
extern glTable_t glDriverTable;
// Every GL call of the engine goes through this table; it is used only by the thread that holds
// the GL context, and is all null while no window is open.
extern glTable_t glActiveTable;

// Looks every entry up through SDL's GL procedure look-up (the library the window loaded). On a
// missing entry prints a developer line naming it, stops and answers false, leaving the active
// table as it was; on success copies the driver table into the active table.
bool GLimp_LoadEntryPoints();
// The same with another look-up (an off-screen test context, an injected failure); errorText
// gives the reason printed for a missing entry and may be null.
typedef void* (*glProcLookup_t)(const char* name);
bool GLimp_LoadEntryPointsWith(glProcLookup_t lookup, const char* (*errorText)());
// The entry the last failed load could not find; "" after a successful load.
const char* GLimp_MissingEntryPoint();
// Copies the driver table into the active table.
void GLimp_RestoreEntryPoints();
// Empties the active table; the driver table keeps its addresses.
void GLimp_ClearEntryPoints();
// The name of entry i (0 .. GL_TABLE_ENTRIES - 1) in table order.
const char* GLimp_EntryName(int index);
