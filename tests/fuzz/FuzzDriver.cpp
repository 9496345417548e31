// Feeds every file named on the command line (or every file of a named folder) to the fuzz entry once.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Replays stored inputs through the linked fuzz entry without a fuzzing engine. main walks its
// arguments in order, RunFile loads each file whole and calls the entry, and the first path that
// cannot be read ends the run with status 1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool RunFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
    bytes.insert(bytes.end(), buf, buf + n);
  }
  std::fclose(f);
  // An empty file still counts as an input and reaches the entry as a null pointer with size 0.
  LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 0;
  for (int i = 1; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      std::fprintf(stderr, "no such corpus %s\n", argv[i]);
      return 1;
    }
    if (S_ISDIR(st.st_mode)) {
      DIR* d = opendir(argv[i]);
      while (dirent* e = readdir(d)) {
        // Skips "." and ".." along with hidden files.
        if (e->d_name[0] == '.') continue;
        if (!RunFile(std::string(argv[i]) + "/" + e->d_name)) return 1;
        files++;
      }
      closedir(d);
    } else {
      if (!RunFile(argv[i])) return 1;
      files++;
    }
  }
  std::printf("%d inputs run\n", files);
  return 0;
}
