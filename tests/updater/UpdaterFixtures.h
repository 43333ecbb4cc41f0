#pragma once
// Shared helpers of the updater tests: temporary folders, zips made at run time by
// Debian's zip and by Python's zipfile, and a signing key of the test's own.
#include <string>
#include <vector>

#include "platform/win/String.h"
#include "testkit/fake_service/SigningKey.h"

namespace updater_test {

// A UTF-8 text as the updater's wide texts.
inline std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points HOME and the XDG folders below `root` (made when missing).
void UseHome(const std::string& root);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Runs a program (found on PATH) in `folder` and returns its exit status.
int RunProgram(const std::vector<std::string>& argv, const std::string& folder);
// Runs a Python 3 script with `argv` after it; its exit status.
int RunPython(const std::string& script, const std::vector<std::string>& argv = {});

// Rewrites the first entry's stored uncompressed size (local header and central
// directory) of a zip made without data descriptors.
void PatchUncompressedSize(const std::string& zipPath, const std::string& entryName, uint32_t size);

using testing_support::SigningKey;

}  // namespace updater_test
