// Counts every allocation of the benchmark program that includes this header (in one source file
// only) at the C library's entry points, so the heap use of GL drivers and of the engine's own
// allocator shows too.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>

inline std::atomic<long> allocations{0};
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void* malloc(size_t size) {
  allocations++;
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
  allocations++;
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
  allocations++;
  return __libc_realloc(p, size);
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
  allocations++;
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : 12;
}
extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  allocations++;
  return __libc_memalign(alignment, size);
}
extern "C" void* memalign(size_t alignment, size_t size) {
  allocations++;
  return __libc_memalign(alignment, size);
}
