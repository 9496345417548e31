// The rotating result buffers of kyStr's operations that hand back a pointer into storage of their own.
#pragma once

#include "corelib/text/Str.h"

// Four buffers used in turn, so a result stays valid for four further calls of the same operation;
// made on first use.
class kyStrTempBuffers {
public:
  static constexpr int COUNT = 4;
  kyStrTempBuffers() = default;
  kyStrTempBuffers(const kyStrTempBuffers&) = delete;
  kyStrTempBuffers& operator=(const kyStrTempBuffers&) = delete;
  ~kyStrTempBuffers() { delete[] buffers; }
  char* Next() {
    if (!buffers) {
      buffers = new char[COUNT * kyStr::TEMP_BUFFER_SIZE];
    }
    index = (index + 1) & (COUNT - 1);
    char* b = buffers + index * kyStr::TEMP_BUFFER_SIZE;
    b[0] = '\0';
    return b;
  }

private:
  char* buffers = nullptr;
  int index = 0;
};

#ifdef KY_TOOL_BUILD
// A plug-in runs on its host's user-interface thread and must leave no thread-local destructor
// behind, which would keep the unloaded plug-in mapped until the thread ends: one set, freed at
// the unload.
#define KY_PER_THREAD static
#else
// Each thread has its own set.
#define KY_PER_THREAD thread_local
#endif
