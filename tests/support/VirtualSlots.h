// Reads the virtual-table slot of an operation, so a test can check that an interface called by
// position keeps its operations in their agreed slots. With the Itanium C++ ABI a pointer to a
// virtual member function holds 1 + the byte offset of its slot.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct slot_t {
  const char* name;
  long slot;  // -1 when the operation is not virtual
};

template <typename F>
long SlotOf(F function) {
  struct {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } rep;
  static_assert(sizeof(function) == sizeof(rep), "an Itanium member-function pointer");
  std::memcpy(&rep, &function, sizeof(rep));
  if ((rep.pointer & 1) == 0) {
    return -1;
  }
  return static_cast<long>((rep.pointer - 1) / sizeof(void*));
}

#define SLOT(C, m) slot_t{#m, SlotOf(&C::m)}
#define SLOT_OF(C, m, type) slot_t{#m, SlotOf(static_cast<type>(&C::m))}

// Each operation sits in the slot after the one before it, the first in firstSlot (after the two
// destructor slots, or slot 0 for an interface without a virtual destructor).
inline void ExpectSlotOrder(const char* interfaceName, const std::vector<slot_t>& slots, long firstSlot) {
  for (size_t i = 0; i < slots.size(); i++) {
    EXPECT_EQ(slots[i].slot, firstSlot + static_cast<long>(i))
        << interfaceName << "::" << slots[i].name << " is operation " << i << " of its list";
  }
}
