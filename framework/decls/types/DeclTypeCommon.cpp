// The precache walk and the writers' text check shared by the declaration types.
#include "framework/decls/types/DeclTypeCommon.h"

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"

void DeclType_CacheByPrefix(const kyDict& dict, const char* prefix, int32_t type, const char* debugFormat) {
  // Passing the last match back makes MatchPrefix go on after it; null ends the walk.
  for (const kyKeyValue* kv = dict.MatchPrefix(prefix); kv; kv = dict.MatchPrefix(prefix, kv)) {
    if (kv->GetValue().Length() == 0) {
      continue;
    }
    if (debugFormat) {
      declManager->DebugPrint(debugFormat, kv->GetValue().c_str());
    }
    declManager->FindType(type, kv->GetValue().c_str(), false);
  }
}

bool DeclType_IsWritableText(const char* writer, const char* what, const char* text) {
  for (const char* p = text; *p; p++) {
    // A quote would close the token early and a line break would split it. Backslashes and tabs
    // pass.
    if (*p == '"' || *p == '\n' || *p == '\r') {
      kyLib::common->Warning("%s: refused %s \"%s\": quotes and line breaks are not allowed", writer, what, text);
      return false;
    }
  }
  return true;
}

void DeclType_FileText(const kyFile_Memory& file, kyStr& out) {
  out.Clear();
  // The length is given explicitly, so the copy does not depend on a terminator; Length is not a
  // const member, hence the cast.
  out.Append(file.GetDataPtr(), const_cast<kyFile_Memory&>(file).Length());
}
