// Creating, choosing and deleting the SIMD processors.
#include "corelib/simd/SIMD.h"

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/simd/SIMD_Generic.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

kySIMDProcessor* kySIMD::genericProcessor = nullptr;
kySIMDProcessor* kySIMD::chosenProcessor = nullptr;
kySIMDProcessor* kySIMD::activeProcessor = nullptr;

namespace {

// The floating-point control word as far as this machine exposes it; 0 where there is none to read.
unsigned int FloatControlWord() {
#if defined(__SSE__)
  return _mm_getcsr();
#else
  return 0;
#endif
}

kySIMDProcessor* ProcessorForFlags(int flags) {
  auto all = [flags](int bits) { return (flags & bits) == bits; };
  if (flags & CPUFLAG_VMX128) return new kySIMD_Xenon;
  if (flags & CPUFLAG_ALTIVEC) return new kySIMD_AltiVec;
  if (all(CPUFLAG_MMX | CPUFLAG_SSE | CPUFLAG_SSE2 | CPUFLAG_SSE3)) return new kySIMD_SSE3;
  if (all(CPUFLAG_MMX | CPUFLAG_SSE | CPUFLAG_SSE2)) return new kySIMD_SSE2;
  if (all(CPUFLAG_MMX | CPUFLAG_SSE)) return new kySIMD_SSE;
  if (all(CPUFLAG_MMX | CPUFLAG_3DNOW)) return new kySIMD_3DNow;
  if (flags & CPUFLAG_MMX) return new kySIMD_MMX;
  return nullptr;
}

}  // namespace

void kySIMD::Init() {
  genericProcessor = new kySIMD_Generic;
  genericProcessor->cpuFlags = CPUFLAG_GENERIC;
  chosenProcessor = nullptr;
  activeProcessor = genericProcessor;
}

void kySIMD::InitProcessor(const char* module, bool forceGeneric) {
  // A host that skipped Init still gets a generic processor to fall back on.
  if (genericProcessor == nullptr) {
    Init();
  }
  const int flags = kyLib::sys->GetProcessorId();
  kySIMDProcessor* candidate;
  if (forceGeneric) {
    candidate = genericProcessor;
  } else {
    if (chosenProcessor == nullptr) {
      chosenProcessor = ProcessorForFlags(flags);
      if (chosenProcessor == nullptr) {
        chosenProcessor = genericProcessor;
      }
      chosenProcessor->cpuFlags = flags;
    }
    candidate = chosenProcessor;
  }

  if (candidate != activeProcessor) {
    activeProcessor = candidate;
    kyLib::common->Printf("%s using %s for SIMD processing\n", module, candidate->GetName());
  }

  // The mode lines are printed only when the switch really changed the floating-point state;
  // on a platform whose switches are empty they stay silent.
  if (flags & CPUFLAG_FTZ) {
    unsigned int before = FloatControlWord();
    kyLib::sys->FPU_SetFTZ(true);
    if (FloatControlWord() != before) {
      kyLib::common->Printf("enabled Flush-To-Zero mode\n");
    }
  }
  if (flags & CPUFLAG_DAZ) {
    unsigned int before = FloatControlWord();
    kyLib::sys->FPU_SetDAZ(true);
    if (FloatControlWord() != before) {
      kyLib::common->Printf("enabled Denormals-Are-Zero mode\n");
    }
  }
}

void kySIMD::Shutdown() {
  if (chosenProcessor != nullptr && chosenProcessor != genericProcessor) {
    delete chosenProcessor;
  }
  delete genericProcessor;
  genericProcessor = nullptr;
  chosenProcessor = nullptr;
  activeProcessor = nullptr;
}
