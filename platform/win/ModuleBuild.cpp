/*
 * Turns an address into a text naming the build of the loaded object around it. The dynamic
 * linker's list is walked by a callback, which picks the object whose load segments cover the
 * address and reads the build id from its notes already mapped in memory. Only an object without
 * an id costs a look at the file system.
 */
#include "platform/win/ModuleBuild.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>

namespace plat {
namespace {

struct ModuleSearch {
  std::uintptr_t address = 0;
  bool found = false;
  std::string buildId;  // hex
  std::string path;
};

// The GNU build id among a note segment's notes, in hex; "" when it has none.
std::string BuildIdIn(const unsigned char* notes, std::size_t size) {
  std::size_t at = 0;
  while (at + sizeof(ElfW(Nhdr)) <= size) {
    ElfW(Nhdr) note;
    std::memcpy(&note, notes + at, sizeof note);
    const std::size_t name = at + sizeof note;
    // Name and descriptor are each padded to 4 bytes: a 5-byte name takes 8, while "GNU" with its
    // null is exactly 4.
    const std::size_t desc = name + ((note.n_namesz + 3) & ~3u);
    const std::size_t next = desc + ((note.n_descsz + 3) & ~3u);
    if (desc > size || next > size) break;
    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(notes + name, "GNU", 4) == 0 &&
        note.n_descsz > 0) {
      static constexpr char kDigits[] = "0123456789abcdef";
      std::string hex;
      for (std::size_t i = 0; i < note.n_descsz; ++i) {
        hex += kDigits[notes[desc + i] >> 4];
        hex += kDigits[notes[desc + i] & 0xF];
      }
      return hex;
    }
    at = next;
  }
  return {};
}

int VisitModule(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    const std::uintptr_t start = info->dlpi_addr + p.p_vaddr;
    // The address is compared with the start first, since the unsigned subtraction would wrap
    // below it. The end is exclusive: with start 0x1000 and size 0x200, 0x11FF is inside and
    // 0x1200 is not.
    holds = p.p_type == PT_LOAD && search->address >= start && search->address - start < p.p_memsz;
  }
  if (!holds) return 0;
  search->found = true;
  search->path = info->dlpi_name ? info->dlpi_name : "";
  for (int i = 0; i < info->dlpi_phnum && search->buildId.empty(); ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type == PT_NOTE)
      search->buildId = BuildIdIn(reinterpret_cast<const unsigned char*>(info->dlpi_addr + p.p_vaddr), p.p_memsz);
  }
  // A nonzero result ends the walk, so no later object overwrites the one found.
  return 1;
}

}  // namespace

std::string ModuleBuild(const void* address) {
  ModuleSearch search;
  search.address = reinterpret_cast<std::uintptr_t>(address);
  dl_iterate_phdr(VisitModule, &search);
  if (!search.found) return {};
  if (!search.buildId.empty()) return search.buildId;
  // The program itself is listed without a name.
  const std::string path = search.path.empty() ? "/proc/self/exe" : search.path;
  struct stat info{};
  if (stat(path.c_str(), &info) != 0) return path;
  return path + ":" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace plat
