// mkvono: writes a ".vono" terrain texture file for tests and by hand.
//   mkvono [-size N] [-version 8|9] [-compression 1|5] [-kinds k0,k1,...] [-quality l,c,a]
//          [-search [l,c,a]] [-image file.tga] [-seed n] [-detail] out.vono
// -search picks each colour tile's qualities with the quality search, under error thresholds
// l,c,a (12,24,40 when none follow).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/image/ImageFile.h"
#include "corelib/memory/Heap.h"
#include "tests/support/TestDoubles.h"
#include "tests/tools/VonoWriter.h"

namespace {

// Splits at commas and converts with atoi, so an item that is no number, or an empty one between
// two commas, becomes 0: "1,,2" gives 1, 0, 2. Empty text gives an empty list. Callers that need
// three values check the count themselves.
std::vector<int> Numbers(const char* text) {
  std::vector<int> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
  return out;
}

// Returns the exit code for bad arguments, so main can end with it directly; failures while
// working return 1.
int Usage() {
  std::fprintf(stderr,
               "usage: mkvono [-size N] [-version 8|9] [-compression 1|5] [-kinds k0,k1,...] [-quality l,c,a]\n"
               "              [-search [l,c,a]] [-image file.tga] [-seed n] [-detail] out.vono\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kyTestEnv::BindLibraryOnce();
  vonoWriterOptions_t options;
  const char* imagePath = nullptr;
  const char* out = nullptr;
  bool detail = false;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    // An option that needs a value but comes last matches no branch below, since it starts with
    // '-', and ends in the usage text.
    const bool hasValue = i + 1 < argc;
    if (a == "-size" && hasValue) options.size = std::atoi(argv[++i]);
    else if (a == "-version" && hasValue) options.version = std::atoi(argv[++i]);
    else if (a == "-compression" && hasValue) options.compression = std::atoi(argv[++i]);
    else if (a == "-kinds" && hasValue) options.kinds = Numbers(argv[++i]);
    else if (a == "-quality" && hasValue) {
      const std::vector<int> q = Numbers(argv[++i]);
      if (q.size() != 3) return Usage();
      for (int k = 0; k < 3; k++) options.quality[k] = q[static_cast<size_t>(k)];
    } else if (a == "-search") {
      options.search = true;
      // The thresholds are optional, so the next argument is taken only if it holds a comma. In
      // "-search out.vono" the name is left for the next pass of the loop as the output path.
      if (hasValue && std::strchr(argv[i + 1], ',')) {
        const std::vector<int> t = Numbers(argv[++i]);
        if (t.size() != 3) return Usage();
        for (int k = 0; k < 3; k++) options.searchThresholds[k] = t[static_cast<size_t>(k)];
      }
    } else if (a == "-image" && hasValue) imagePath = argv[++i];
    else if (a == "-seed" && hasValue) options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "-detail") detail = true;
    else if (a[0] != '-' && !out) out = argv[i];
    else return Usage();
  }
  if (!out || (options.version != 8 && options.version != 9)) return Usage();
  if (imagePath) {
    std::ifstream in(imagePath, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    unsigned char* pixels = Image_DecodeTGA(imagePath, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &w, &h);
    // The picture must match the size exactly. This runs after all arguments are read, so -size
    // may also follow -image.
    if (!pixels || w != options.size || h != options.size) {
      std::fprintf(stderr, "mkvono: %s is not a %d x %d TGA image\n", imagePath, options.size, options.size);
      Mem_Free(pixels);
      return 1;
    }
    // Four bytes a pixel: a 256 x 256 picture gives 262144. The options keep their own copy, so
    // the decoder's buffer can be freed right after.
    options.image.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    Mem_Free(pixels);
  }
  std::string error;
  if (!VONO_WriteFile(out, options, &error)) {
    std::fprintf(stderr, "mkvono: %s\n", error.c_str());
    return 1;
  }
  if (detail) {
    std::string base = out;
    // Drops the extension: "maps/t.vono" becomes "maps/t". Other names, and a bare ".vono", stay
    // whole, so the base is not cut to nothing.
    if (base.size() > 5 && base.compare(base.size() - 5, 5, ".vono") == 0) base.resize(base.size() - 5);
    // The terrain file is already written by now and stays if this step fails.
    if (!VONO_WriteDetailImages(base, options.seed, &error)) {
      std::fprintf(stderr, "mkvono: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
