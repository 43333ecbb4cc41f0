#include "LogGathering.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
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

std::size_t HashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

}  // namespace

CLogGathering::Outcome CLogGathering::Gather(const std::filesystem::path& folder, std::string& lines,
                                             std::vector<Span>& held) {
  std::lock_guard guard(lock_);
  GiveBackLocked();
  const std::vector<std::filesystem::path> found = RollingLogs(folder);
  // Heads of files that are gone say nothing about the files found now.
  std::erase_if(heads_, [&](const MergedHead& head) {
    return std::find(found.begin(), found.end(), head.name) == found.end();
  });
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
    const std::string_view text(lines.data() + from, lines.size() - from);
    file.taken = static_cast<long>(text.size());
    file.hash = HashOf(text);
    for (const MergedHead& head : heads_)
      if (head.name == file.name && head.bytes <= file.taken &&
          HashOf(text.substr(0, static_cast<std::size_t>(head.bytes))) == head.hash)
        held.push_back({from, static_cast<std::size_t>(head.bytes)});
  }
  return Outcome::Gathered;
}

std::string CLogGathering::Without(const std::string& text, const std::vector<Span>& held) {
  std::string rest;
  std::size_t at = 0;
  for (const Span& span : held) {
    rest.append(text, at, span.from - at);
    at = span.from + span.size;
  }
  rest.append(text, at);
  return rest;
}

void CLogGathering::Merged() {
  std::lock_guard guard(lock_);
  merged_ = !files_.empty();
}

void CLogGathering::Delivered() {
  std::lock_guard guard(lock_);
  for (const File& file : files_) {
    if (file.aside.empty()) continue;
    CutWhatWasRead(file.aside, file.taken);
    std::erase_if(heads_, [&](const MergedHead& head) { return head.name == file.name; });
  }
  files_.clear();
  merged_ = false;
}

void CLogGathering::GiveBack() {
  std::lock_guard guard(lock_);
  GiveBackLocked();
}

void CLogGathering::GiveBackLocked() {
  if (files_.empty()) return;
  // The merged log holds what was read now: each file's head, up to where it was read.
  // Otherwise it holds what it held before, which still heads the files.
  if (merged_) {
    for (const File& file : files_) {
      if (file.aside.empty()) continue;
      std::erase_if(heads_, [&](const MergedHead& head) { return head.name == file.name; });
      heads_.push_back({file.name, file.taken, file.hash});
    }
  }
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
  merged_ = false;
}
