// Fuzz entry for the demo reader: no stream may make it read outside a buffer, take memory its
// bytes cannot back, or fail other than with a recoverable error. Byte 0 holds the switches: bit 0
// reads through the Huffman coder (a ".huff" name), bit 1 codes the body with it first so plain
// seeds reach the values behind the coder, bit 2 preloads, bit 3 logs every value. The body is a
// demo in which every value is preceded by an int that picks which reader takes it (0 ends).
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "framework/compressors/Compressor.h"
#include "framework/demo/DemoFile.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

std::string Huffman(const uint8_t* data, size_t size) {
  kyFile_Memory out("coded");
  kyCompressor* c = kyCompressor::AllocHuffman();
  c->Init(&out, true, 8);
  c->Write(data, static_cast<int>(size));
  c->FinishCompress();
  delete c;
  return std::string(out.GetDataPtr() ? out.GetDataPtr() : "", static_cast<size_t>(out.Length()));
}

void ReadAll(kyDemoFile& demo) {
  kyStr text;
  kyDict dict;
  kyVec2 v2;
  kyVec3 v3;
  kyVec4 v4;
  kyVec6 v6;
  kyMat3 m;
  // Each step reads at least four bytes, so the bound only matters behind the coder.
  for (int step = 0; step < 4096; step++) {
    int op = 0;
    demo.ReadInt(op);
    int i;
    unsigned int u;
    short s;
    unsigned short us;
    char c;
    unsigned char uc;
    float f;
    bool b;
    switch (static_cast<unsigned int>(op) % 18) {
      case 0: return;
      case 1: demo.ReadInt(i); break;
      case 2: demo.ReadUnsignedInt(u); break;
      case 3: demo.ReadShort(s); break;
      case 4: demo.ReadUnsignedShort(us); break;
      case 5: demo.ReadChar(c); break;
      case 6: demo.ReadUnsignedChar(uc); break;
      case 7: demo.ReadFloat(f); break;
      case 8: demo.ReadBool(b); break;
      case 9: demo.ReadString(text); break;
      case 10: demo.ReadVec2(v2); break;
      case 11: demo.ReadVec3(v3); break;
      case 12: demo.ReadVec4(v4); break;
      case 13: demo.ReadVec6(v6); break;
      case 14: demo.ReadMat3(m); break;
      case 15: demo.ReadHashString(); break;
      case 16: demo.ReadDict(dict); break;
      default: demo.Log("step\n"); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  if (size < 1 || size > (1 << 20)) {
    return 0;
  }
  const uint8_t flags = data[0];
  const bool coded = (flags & 1) != 0;
  kyTestEnv::cvars.SetCVarBool("com_compressDemos", false);
  kyTestEnv::cvars.SetCVarBool("com_preloadDemos", (flags & 4) != 0);
  kyTestEnv::cvars.SetCVarBool("com_logDemos", (flags & 8) != 0);
  const char* name = coded ? "demos/fuzz.HUFF" : "demos/fuzz.demo";
  files.Clear();
  if (coded && (flags & 2)) {
    files.AddFile(name, Huffman(data + 1, size - 1));
  } else {
    files.AddFile(name, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  }
  kyDemoFile demo;
  if (!demo.OpenForReading(name)) {
    __builtin_trap();
  }
  demo.SetLog(true, "fuzz");
  try {
    ReadAll(demo);
  } catch (const kyException&) {
    // A bad demo ends its playback here.
  }
  demo.Close();
  return 0;
}
