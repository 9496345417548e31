// The system events the input code queued, taken off the real queue for comparison.
#pragma once

#include <ostream>
#include <vector>

#include "corelib/host/Sys.h"

struct queuedEvent_t {
  int type, value, value2;
  bool operator==(const queuedEvent_t& o) const { return type == o.type && value == o.value && value2 == o.value2; }
};

inline std::ostream& operator<<(std::ostream& out, const queuedEvent_t& e) {
  return out << "(" << e.type << ", " << e.value << ", " << e.value2 << ")";
}

// Empties the queue, oldest first.
inline std::vector<queuedEvent_t> TakeEvents() {
  std::vector<queuedEvent_t> events;
  while (sysEvent_t* ev = sys->GetEvent()) {
    events.push_back({ev->evType, ev->evValue, ev->evValue2});
    sys->FreeEvent(ev);
  }
  return events;
}
