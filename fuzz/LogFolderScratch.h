#pragma once
// What the targets of the client's log folder share: the client's log configured in the
// scratch home (its lines never land among the files fuzzed), a fresh folder there for
// each input, and a file's bytes.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "CtrelmLogger.h"
#include "FuzzScratch.h"

namespace fuzz {

inline void ConfigureLogInScratch() {
  ScratchRoot();
  ConfigureClientLog();
}

// `name` below the scratch root, emptied and made afresh.
inline std::filesystem::path FreshFolder(const std::string& name) {
  const std::filesystem::path folder = ScratchRoot() / name;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace fuzz
