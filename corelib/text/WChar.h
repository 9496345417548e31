// The wide character of the core library's wide text: the platform's 32-bit wchar_t in the engine,
// 16 bits in the editor plug-ins' build of the library (KY_TOOL_BUILD), whose hosts hand them wide
// text and a wide-string allocator of that width. KY_WTEXT("...") is a literal of that character.
#pragma once

#ifdef KY_TOOL_BUILD
typedef char16_t kyWChar;
#define KY_WTEXT_CAT(s) u##s
#else
typedef wchar_t kyWChar;
#define KY_WTEXT_CAT(s) L##s
#endif
#define KY_WTEXT(s) KY_WTEXT_CAT(s)

static_assert(sizeof(kyWChar) == 2 || sizeof(kyWChar) == 4, "a wide character of 16 or 32 bits");
