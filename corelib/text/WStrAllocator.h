// kyWStrAllocator: the shared, locked allocator of every kyWStr's heap text in a module; modules hand
// it to each other so wide strings may be freed by either side. kyToolWStrAllocator is its twin of
// 16-bit characters, the editor plug-ins' wide text: a host makes one and hands it to every plug-in.
#pragma once

#include "corelib/memory/DynamicBlockAlloc.h"

// Sizes in bytes: base blocks of 256 KB.
constexpr int WSTR_ALLOC_BASE_BLOCK_SIZE = 1 << 18;
constexpr int WSTR_ALLOC_MIN_BLOCK_SIZE = 128;

class kyWStrAllocator
    : public kyDynamicBlockAlloc<wchar_t, WSTR_ALLOC_BASE_BLOCK_SIZE, WSTR_ALLOC_MIN_BLOCK_SIZE> {};

class kyToolWStrAllocator
    : public kyDynamicBlockAlloc<char16_t, WSTR_ALLOC_BASE_BLOCK_SIZE, WSTR_ALLOC_MIN_BLOCK_SIZE> {};
