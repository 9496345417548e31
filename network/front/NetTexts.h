// Texts the network code hands the game module and the session: wide copies and localized keys.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"

// Each byte widened as it stands (the texts are 7-bit or Latin-1).
inline kyWStr NetWiden(const char* text) {
  kyWStr wide;
  for (const char* c = text; *c; c++) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return wide;
}

// A localized text with at most one argument (null: none) put in its place.
inline kyWStr NetLocalized(const char* key, const char* arg) {
  kyList<kyWStr> args;
  if (arg) args.Append(NetWiden(arg));
  return common->LocalizeText(key, args);
}
