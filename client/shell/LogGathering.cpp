#include "LogGathering.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "CtrelmLogger.h"

namespace {

constexpr char kRollingLogPrefix[] = "trelm.newlog.";  // "trelm.Newlog.*", any case

std::string LowerName(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The rolling log files of the folder, in name order.
std::vector<std::filesystem::path> RollingLogs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    if (LowerName(entry.path().filename().string()).rfind(kRollingLogPrefix, 0) == 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Names of their own for the files, made before the renames, which alone hold the log's
// writes. They keep the files' prefix, so that a gathering that never ended leaves files
// the next one finds. An empty name: the file stays where it is, for a later gathering.
std::vector<std::filesystem::path> SetAside(const std::vector<std::filesystem::path>& files) {
  std::vector<std::filesystem::path> asides;
  for (const std::filesystem::path& file : files) {
    std::string aside = file.string() + ".XXXXXX";
    const int made = ::mkstemp(aside.data());
    if (made < 0) aside.clear();
    else ::close(made);
    asides.emplace_back(aside);
  }
  Log().HoldWrites([&] {
    for (std::size_t i = 0; i < files.size(); ++i)
      if (!asides[i].empty() && std::rename(files[i].c_str(), asides[i].c_str()) != 0) {
        std::remove(asides[i].c_str());
        asides[i].clear();
      }
  });
  return asides;
}

// The whole of a file; false when it cannot be opened.
bool ReadWhole(const std::filesystem::path& path, std::string& text) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, n);
  std::fclose(in);
  return true;
}

// Cuts off what was read of a file set aside: all of it removes it; what is left of it
// stays for the next gathering.
void CutWhatWasRead(const std::filesystem::path& aside, long taken) {
  std::string whole;
  if (!ReadWhole(aside, whole) || static_cast<long>(whole.size()) < taken) return;
  if (static_cast<long>(whole.size()) == taken) {
    std::remove(aside.c_str());
  } else if (FILE* out = std::fopen(aside.c_str(), "wb")) {
    std::fwrite(whole.data() + taken, 1, whole.size() - static_cast<std::size_t>(taken), out);
    std::fclose(out);
  }
}

// Appends `text` to a file whole, or leaves the file as it was; false then.
bool Append(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  const std::uintmax_t before = std::filesystem::file_size(path, error);
  if (error) return false;
  FILE* out = std::fopen(path.c_str(), "ab");
  if (!out) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) == 0 && written) return true;
  std::filesystem::resize_file(path, before, error);
  return false;
}

}  // namespace

CLogGathering::Outcome CLogGathering::Gather(const std::filesystem::path& folder, std::string& lines) {
  std::lock_guard guard(lock_);
  GiveBackLocked();
  const std::vector<std::filesystem::path> found = RollingLogs(folder);
  if (found.empty()) return Outcome::Nothing;
  const std::vector<std::filesystem::path> asides = SetAside(found);
  for (std::size_t i = 0; i < found.size(); ++i) files_.push_back({found[i], asides[i]});
  for (File& file : files_) {
    if (file.aside.empty()) continue;
    const std::size_t from = lines.size();
    if (!ReadWhole(file.aside, lines)) {
      GiveBackLocked();
      return Outcome::Failed;
    }
    file.taken = static_cast<long>(lines.size() - from);
  }
  return Outcome::Gathered;
}

void CLogGathering::Delivered() {
  std::lock_guard guard(lock_);
  for (const File& file : files_)
    if (!file.aside.empty()) CutWhatWasRead(file.aside, file.taken);
  files_.clear();
}

void CLogGathering::GiveBack() {
  std::lock_guard guard(lock_);
  GiveBackLocked();
}

void CLogGathering::GiveBackLocked() {
  if (files_.empty()) return;
  // Each file goes back under its name, followed by what the log wrote there meanwhile.
  Log().HoldWrites([&] {
    for (const File& file : files_) {
      if (file.aside.empty()) continue;
      std::string written;
      if (ReadWhole(file.name, written) && !written.empty() && !Append(file.aside, written)) {
        // Neither file may be lost: the one set aside stays for the next gathering.
        continue;
      }
      std::rename(file.aside.c_str(), file.name.c_str());
    }
  });
  files_.clear();
}
