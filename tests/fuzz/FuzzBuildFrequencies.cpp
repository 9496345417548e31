// Fuzz entry for the frequency builder: any sample file is counted, coded and decoded with the
// table built from it, and the table printed, without reading outside a buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/compressors/Compressor.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  files.Clear();
  if (size > 65536) {
    return 0;
  }
  files.AddFile("sample.bin", std::string(reinterpret_cast<const char*>(data), size));
  kyCmdArgs args("buildFrequencies sample.bin", false);
  try {
    kyCompressor::BuildFrequencies(args);
  } catch (const kyException&) {
  }
  return 0;
}
