// The two filter registries, made under a lock and tested again once it is held.
#include "renderer/image/filters/ImageFilters.h"

#include <atomic>

#include "corelib/sys/SysLock.h"

namespace {

// Builds each registry at most once between frees, by a double-checked lock shared by both slots.
// The release store follows RegisterFilterTypes, so a thread whose acquire load sees the pointer
// also sees the filter types.
zuSysMutex registryLock;
std::atomic<zuImageProcessor*> processor{nullptr};
std::atomic<zuImageResampler*> resampler{nullptr};

template <class Registry>
Registry& Obtain(std::atomic<Registry*>& slot) {
  Registry* registry = slot.load(std::memory_order_acquire);
  if (!registry) {
    zuScopedLock hold(registryLock);
    registry = slot.load(std::memory_order_relaxed);
    if (!registry) {
      registry = new Registry;
      registry->RegisterFilterTypes();
      slot.store(registry, std::memory_order_release);
    }
  }
  return *registry;
}

}  // namespace

zuImageProcessor& R_ImageProcessor() { return Obtain(processor); }

zuImageResampler& R_ImageResampler() { return Obtain(resampler); }

// References obtained earlier dangle after this; a later call builds a new registry.
void R_FreeImageFilters() {
  zuScopedLock hold(registryLock);
  delete processor.exchange(nullptr);
  delete resampler.exchange(nullptr);
}
