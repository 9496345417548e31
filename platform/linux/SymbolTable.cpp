// Function names of the program's own code for the crash report. The executable's symbol table is
// read once at start-up, so that the fault handler can name its call stack without allocating and
// without the program exporting its symbols (which would let a loaded module bind to them).
#include <elf.h>
#include <fcntl.h>
#include <link.h>  // ElfW, dl_iterate_phdr; the engine is built for 64-bit x86
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/linux/PlatformLocal.h"

namespace {

struct programSymbol_t {
  uintptr_t start;  // run-time address
  uintptr_t size;
  uint32_t name;  // offset into names
};

std::vector<programSymbol_t> symbols;
std::vector<char> names;

int FindLoadBias(struct dl_phdr_info* info, size_t, void* data) {
  // The first object listed is the program itself.
  *static_cast<uintptr_t*>(data) = static_cast<uintptr_t>(info->dlpi_addr);
  return 1;
}

bool ReadAll(const char* path, std::vector<char>& out) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = read(fd, out.data() + got, out.size() - got);
    if (n <= 0) {
      break;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  out.resize(got);
  return true;
}

}  // namespace

void Sys_LoadProgramSymbols() {
  if (!symbols.empty()) {
    return;
  }
  std::vector<char> file;
  if (!ReadAll("/proc/self/exe", file) || file.size() < sizeof(ElfW(Ehdr))) {
    return;
  }
  ElfW(Ehdr) header;
  std::memcpy(&header, file.data(), sizeof(header));
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_shentsize != sizeof(ElfW(Shdr)) ||
      header.e_shoff == 0 || header.e_shoff > file.size() ||
      header.e_shnum > (file.size() - header.e_shoff) / sizeof(ElfW(Shdr))) {
    return;
  }
  std::vector<ElfW(Shdr)> sections(header.e_shnum);
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(ElfW(Shdr)));
  uintptr_t bias = 0;
  dl_iterate_phdr(FindLoadBias, &bias);
  for (const ElfW(Shdr)& s : sections) {
    if (s.sh_type != SHT_SYMTAB || s.sh_link >= sections.size() || s.sh_entsize != sizeof(ElfW(Sym))) {
      continue;
    }
    const ElfW(Shdr)& strings = sections[s.sh_link];
    if (s.sh_offset > file.size() || s.sh_size > file.size() - s.sh_offset || strings.sh_offset > file.size() ||
        strings.sh_size > file.size() - strings.sh_offset || strings.sh_size == 0) {
      continue;
    }
    names.assign(file.data() + strings.sh_offset, file.data() + strings.sh_offset + strings.sh_size);
    names.back() = '\0';  // every name ends inside the table
    const size_t count = s.sh_size / sizeof(ElfW(Sym));
    for (size_t i = 0; i < count; i++) {
      ElfW(Sym) sym;
      std::memcpy(&sym, file.data() + s.sh_offset + i * sizeof(ElfW(Sym)), sizeof(sym));
      if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 || sym.st_name >= names.size()) {
        continue;
      }
      symbols.push_back(programSymbol_t{bias + static_cast<uintptr_t>(sym.st_value),
                                        static_cast<uintptr_t>(sym.st_size), static_cast<uint32_t>(sym.st_name)});
    }
    break;
  }
  std::sort(symbols.begin(), symbols.end(),
            [](const programSymbol_t& a, const programSymbol_t& b) { return a.start < b.start; });
}

bool Sys_FindProgramSymbol(uintptr_t address, const char** name, uintptr_t* offset) {
  // A binary search over the table built at start-up: no allocation, no locks.
  size_t lo = 0, hi = symbols.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (symbols[mid].start <= address) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) {
    return false;
  }
  const programSymbol_t& s = symbols[lo - 1];
  if (address - s.start >= (s.size > 0 ? s.size : 1)) {
    return false;
  }
  *name = names.data() + s.name;
  *offset = address - s.start;
  return true;
}
