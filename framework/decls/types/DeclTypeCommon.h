// What the declaration types share: the manager's interface, the precache walk over an entity's
// dictionary, and the check that keeps written names and values from injecting text.
#pragma once

#include <cstdint>

#include "framework/decls/DeclManager.h"

class kyDict;
class kyFile_Memory;
class kyStr;

// For every pair whose key begins with prefix (any case, dictionary order) and whose value is not
// empty, looks the value up under the type handle without making a default. debugFormat, when
// given, is printed through the manager's debug print with the value first.
void DeclType_CacheByPrefix(const kyDict& dict, const char* prefix, int32_t type, const char* debugFormat);

// True when text can stand inside a quoted token of a written declaration: no double quote and no
// line break. Otherwise warns "<writer>: refused <what> \"<text>\": quotes and line breaks are not
// allowed" and answers false.
bool DeclType_IsWritableText(const char* writer, const char* what, const char* text);

// The text written into a memory file so far.
void DeclType_FileText(const kyFile_Memory& file, kyStr& out);
