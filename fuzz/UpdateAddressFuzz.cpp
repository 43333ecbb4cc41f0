// The update address file as the updater reads it, whatever it holds: another program,
// a full disk or an older client may have left anything in "UpdateUrl". The directory
// read back fits its buffer, ends the file's last line up to a slash, and the package's
// address made from it parses with its server or not at all.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "PackageAddress.h"
#include "platform/win/CodePage.h"
#include "tools/updater/PackageDownload.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path folder = fuzz::ScratchRoot() / "update";
  fs::create_directories(folder);
  const std::string content(reinterpret_cast<const char*>(data), size);
  std::ofstream(folder / "UpdateUrl", std::ios::binary | std::ios::trunc) << content;

  char base[kUrlDirBytes + 1];
  base[kUrlDirBytes] = 'x';  // the reader keeps to its 260 bytes
  const bool read = ReadUpdateUrlBase(base, plat::Utf8ToWide(folder.string()));
  if (base[kUrlDirBytes] != 'x') fuzz::Fail("the directory ran past its buffer");
  const char* end = static_cast<const char*>(std::memchr(base, 0, kUrlDirBytes));
  if (!end) fuzz::Fail("a directory without its terminator");
  const std::string directory(base, static_cast<std::size_t>(end - base));
  if (!read) {
    if (!directory.empty()) fuzz::Fail("a directory kept from a file that was refused");
    return 0;
  }
  if (!directory.empty()) {
    if (directory.back() != '/') fuzz::Fail("a directory that does not end at a slash", directory);
    if (directory.find('\n') != std::string::npos) fuzz::Fail("a directory of two lines", directory);
    if (content.find(directory) == std::string::npos) fuzz::Fail("a directory the file does not hold", directory);
  }
  fuzz::ExpectPackageAddressWithServer(directory, directory);
  return 0;
}
