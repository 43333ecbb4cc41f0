#pragma once
// A private home for fuzz targets that reach files: the user's data, settings and runtime
// folders point into a temporary folder made once per process, so logs, settings and
// caches never touch the home of whoever runs the fuzzer. The folder goes at exit.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

// The process's scratch folder, made (and the environment pointed at it) on first use,
// which must come before anything reads those folders.
inline const std::filesystem::path& ScratchRoot() {
  // Never destroyed: the exit handler below still needs it.
  static const std::filesystem::path* root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "trelm-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    auto* made = new std::filesystem::path(pattern);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TRELM_DRIVE_ROOT"}) {
      const std::filesystem::path folder = *made / "home" / name;
      std::filesystem::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchRoot(), ignored);
    });
    return made;
  }();
  return *root;
}

}  // namespace fuzz
