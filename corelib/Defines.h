// Compiler attributes and small definitions shared by every header of the engine.
#pragma once

// printf-style argument checking; for member functions count "this" as argument 1.
#if defined(__GNUC__)
#define KY_PRINTF_FMT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#define KY_NORETURN __attribute__((noreturn))
#else
#define KY_PRINTF_FMT(fmtIndex, firstArg)
#define KY_NORETURN
#endif
