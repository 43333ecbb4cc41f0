#pragma once
// Whether a shared library whose file name holds `part` is mapped into this process.
#include <link.h>

#include <cstring>

namespace testing_support {

inline bool MappedLibrary(const char* part) {
  return dl_iterate_phdr(
             [](dl_phdr_info* info, size_t, void* wanted) {
               return std::strstr(info->dlpi_name, static_cast<const char*>(wanted)) != nullptr ? 1 : 0;
             },
             const_cast<char*>(part)) != 0;
}

}  // namespace testing_support
