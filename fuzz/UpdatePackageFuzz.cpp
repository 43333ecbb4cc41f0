// A downloaded update package unpacked as the updater unpacks it, into a folder of its
// own: whatever the archive holds, nothing may be written outside that folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "PackageCheck.h"
#include "platform/win/CodePage.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char pattern[] = "/tmp/package-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) return 0;
  // The unpack folder three levels down: a name that climbs out lands in a level above it.
  const fs::path root = pattern, out = root / "a" / "b" / "out", zip = root / "package.zip";
  fs::create_directories(out);
  std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const fs::path levels[] = {root, root / "a", root / "a" / "b"};
  std::set<std::string> before[3];
  for (int i = 0; i < 3; ++i) before[i] = Names(levels[i]);
  UnpackPackage(plat::Utf8ToWide(out.string()), plat::Utf8ToWide(zip.string()));
  for (int i = 0; i < 3; ++i) {
    if (Names(levels[i]) != before[i]) {
      std::fprintf(stderr, "an entry was written outside the unpack folder, in %s\n", levels[i].c_str());
      std::abort();
    }
  }
  std::error_code ignored;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root, ignored);
  return 0;
}
