// Whether the processor running us has the instructions a wide path needs, asked once. Safe to
// call from static initialisers (the query sets itself up before its first answer).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
inline bool CPU_HasAVX2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#else
inline bool CPU_HasAVX2() { return false; }
#endif
