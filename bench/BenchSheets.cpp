// Compiling a texture sheet: a 2048² sheet of 200 image windings into its four outputs, each
// winding rasterised over the pixels of its bounds in runs found at each row's ends, beside the
// reference form that tests every winding against every pixel of the sheet. Both write the same
// bytes, which the "differing_bytes" counter checks on every run.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/BenchEngine.h"
#include "bench/PairedTiming.h"
#include "renderer/Image.h"
#include "tools/common/Class.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Module.h"
#include "tools/sheets/ImageWinding.h"
#include "tools/sheets/SheetDocumentProperties.h"
#include "tools/sheets/SheetWnd.h"

namespace {

// Compiles one generated sheet twice, by the normal route and by the whole-sheet scan, and
// compares the results. The fixture writes source pictures to disk, starts the file system,
// connects the tool library to it and to an in-memory image manager, and then fills the sheet with
// windings from a fixed seed. Compile switches the scan mode through a static flag and returns
// what the image manager caught. Setup order matters, as the sheet is built on top of those
// connections.
constexpr int SIZE = 2048;
constexpr int WINDINGS = 200;
constexpr int PICTURES = 8;
constexpr int PICTURE = 64;

// The display images are one stand-in picture; the written images are kept in memory by name.
class kyBenchSheetImages final : public kyImageManager {
public:
  kyBenchSheetImages() {
    picture.imgName = "_benchSheetPicture";
    picture.uploadWidth = picture.uploadHeight = PICTURE;
  }
  // Whatever name is asked for, the caller gets a pointer to the same member, which this object
  // keeps owning.
  kyImage* ImageFromFile(const char*, imageParms_t) override { return &picture; }
  void WriteTGA(const char* name, const unsigned char* pixels, int width, int height, int bpp, bool swap,
                bool bottomUp) override {
    unsigned char* bytes = nullptr;
    const int size = WriteTGABuffer(&bytes, pixels, width, height, bpp, swap, bottomUp);
    // Copies the encoded bytes before the buffer is freed, and stores an empty string if the size
    // is not positive. A second write under the same name replaces the first.
    written[name].assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size > 0 ? size : 0));
    FreeBuffer(&bytes);
  }
  kyImage picture;
  std::map<std::string, std::string> written;
};

// Builds an uncompressed 32-bit TGA with its origin at the top left: 18 header bytes and 64 * 64 *
// 4 pixel bytes, 16 402 in all. The size 64 fits the low byte of the width and height fields, so
// the high bytes stay zero.
std::string TGA(int seed) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = static_cast<char>(PICTURE);
  out[14] = static_cast<char>(PICTURE);
  out[16] = 32;
  out[17] = 0x20;
  for (int y = 0; y < PICTURE; y++)
    for (int x = 0; x < PICTURE; x++)
      for (int c = 0; c < 4; c++) out += static_cast<char>((x * 3 + y * 5 + c * 50 + seed * 29) & 0xff);
  return out;
}

struct sheetBench_t {
  sheetBench_t() : module("bench_sheets") {
    zuUtility::zuTypeRegistry::Global().EndStaticRegistration();
    zuUtility::zuClass::InitTypeTree();
    mkdir((engine.Base() + "/pics").c_str(), 0755);
    for (int i = 0; i < PICTURES; i++) {
      for (const char* suffix : {"", "_local", "_s", "_h"}) {
        // The seed is four times the picture number plus the suffix length. Picture 1 gets 4, 10,
        // 6 and 6, so its _s and _h files hold equal bytes.
        std::ofstream(engine.Base() + "/pics/p" + std::to_string(i) + suffix + ".tga", std::ios::binary)
            << TGA(i * 4 + static_cast<int>(std::strlen(suffix)));
      }
    }
    engine.StartFileSystem();
    zuToolLib::import.fileSystem = fileSystem;
    zuToolLib::import.imageManager = &images;
    guard = std::make_unique<zuEdKitModuleGuard>(&module);
    CSheetWnd::editor.batchCompile = true;
    sheet = std::make_unique<CSheetWnd>(nullptr);
    zuSheetDocumentProperties& p = *sheet->GetProperties();
    p.outputURL.Set(kyStr("bench/sheet"));
    p.outputSize.Set(kyVec2(SIZE, SIZE));
    p.outputHeightmap.Set(true);
    // Windings of 48 to 160 units, a quarter of them turned by an angle, a few slicing corners off.
    std::mt19937 random(75);
    // Leaving 160 units free at the far edges keeps an unturned winding inside the sheet: at most
    // 1888 + 160 = 2048.
    std::uniform_real_distribution<float> place(0.0f, SIZE - 160.0f), side(48.0f, 160.0f), turn(0.1f, 1.4f);
    for (int i = 0; i < WINDINGS; i++) {
      auto* w = static_cast<zuSheetWinding_Image*>(zuUtility::CreateClassByName("zuSheetWinding_Image"));
      w->TextureURLValue().Set(kyStr(("pics/p" + std::to_string(i % PICTURES) + ".tga").c_str()));
      const float x = place(random), y = place(random), wide = side(random), high = side(random);
      w->ClearPoints();
      w->AddPoint(kyVec2(x, y), kyVec2(0, 1));
      w->AddPoint(kyVec2(x, y + high), kyVec2(0, 0));
      w->AddPoint(kyVec2(x + wide, y + high), kyVec2(1, 0));
      w->AddPoint(kyVec2(x + wide, y), kyVec2(1, 1));
      // Levels run from -4 to 4, so many of the 200 windings share one.
      w->SortLevelValue().Set(static_cast<int>(random() % 9) - 4);
      // Picks windings 1, 5, 9 and so on, 50 in all. Their four corners are selected for the turn
      // and deselected afterwards.
      if (i % 4 == 1) {
        w->SelectPoint(0);
        w->SelectPoint(1);
        w->SelectPoint(2);
        w->SelectPoint(3);
        const float a = turn(random);
        w->Transform(kyMat2(std::cos(a), -std::sin(a), std::sin(a), std::cos(a)));
        w->DeselectPoints();
      }
      sheet->AddWinding(w);
    }
  }
  std::map<std::string, std::string> Compile(bool scanWholeSheet) {
    // The flag is static and outlasts the call, so it is set on every compile. Clearing the map
    // keeps images of the previous compile out of the result.
    CSheetWnd::compileScansWholeSheet = scanWholeSheet;
    images.written.clear();
    sheet->CompileImages();
    return images.written;
  }

  kyBenchEngine engine;
  kyBenchSheetImages images;
  zuEdKitModule module;
  std::unique_ptr<zuEdKitModuleGuard> guard;
  std::unique_ptr<CSheetWnd> sheet;
};

sheetBench_t& Bench() {
  // Allocated once and never deleted, so no destructor of the fixture runs at exit.
  static sheetBench_t* bench = new sheetBench_t;
  return *bench;
}

void BM_SheetCompile(benchmark::State& state) {
  sheetBench_t& b = Bench();
  std::map<std::string, std::string> ours, reference;
  RunPairedMedians(state, 1, [&] { ours = b.Compile(false); }, [&] { reference = b.Compile(true); });
  // Starts at 1 unless both compiles wrote exactly four images, so a missing output cannot pass as
  // equal.
  double differing = ours.size() == 4 && reference.size() == 4 ? 0.0 : 1.0;
  for (const auto& image : ours) {
    // A name the reference lacks is inserted here as an empty string. A difference in size then
    // counts as 1, however many bytes it spans.
    const std::string& other = reference[image.first];
    if (other.size() != image.second.size()) {
      differing += 1.0;
      continue;
    }
    for (size_t i = 0; i < other.size(); i++) differing += other[i] != image.second[i] ? 1.0 : 0.0;
  }
  state.counters["differing_bytes"] = differing;
  if (differing != 0.0) state.SkipWithError("the two compiles wrote different bytes");
}

}  // namespace

BENCHMARK(BM_SheetCompile)->Name("Sheet200WindingsFourOutputsAt2048/ky")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
