// The library's own printf-style formatter of wide text, for a wide character the C library's wide
// formatter does not know (the plug-ins' 16-bit one); the engine's wide text may use it as well.
#pragma once

#include <cstdarg>

#include "corelib/text/WChar.h"

// Formats into dest (at most size - 1 characters, always terminated when size > 0) and returns the
// length the whole text needs, so a result of size or more means it was cut; -1 for a malformed
// format (dest then holds what came before it). The conversions are printf's: "%s" and "%hs" take
// narrow text, read as UTF-8 (a byte that starts no sequence becomes U+FFFD); "%ls" wide text;
// "%c" a narrow character and "%lc" a wide one; numbers as the C library writes them. "%n" is
// refused as malformed.
int kyWFormatV(kyWChar* dest, int size, const kyWChar* fmt, va_list args);
int kyWFormat(kyWChar* dest, int size, const kyWChar* fmt, ...);
