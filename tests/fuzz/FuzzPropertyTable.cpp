// Fuzz entry for the editors' "propertyTable" blocks: read into an editable carrying one property of
// every value type and into a surface-tree node, block after block, then written back; no input may
// read outside its buffer, throw or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "tests/support/TestDoubles.h"
#include "tests/tools/common/SampleEditable.h"
#include "tools/surfacetree/Nodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  kyTestEnv::Reset();
  static const bool ended = (zuUtility::zuTypeRegistry::Global().EndStaticRegistration(), true);
  (void)ended;
  const std::string input(reinterpret_cast<const char*>(data), size);
  kySampleEditable sample;
  zuSurfaceTree::zuWindingProjector projector;
  zuUtility::zuEditable* objects[] = {&sample, &projector};
  kyLexer lexer(input.c_str(), static_cast<int>(input.size()), "fuzz");
  for (int block = 0; block < 64 && lexer.CheckTokenString("propertyTable"); block++) {
    objects[block & 1]->ReadPropertyTable(lexer);
  }
  for (zuUtility::zuEditable* object : objects) {
    kyFile_Memory file("out");
    object->WritePropertyTable(&file);
    zuTextUtilities::GetInstance()->ForgetFile(&file);
  }
  return 0;
}
