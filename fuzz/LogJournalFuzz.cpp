// The log gathering's journal as the next start finds it, whatever lies there: the start
// goes on (no exception, no crash), the journal is gone afterwards, and a journal refused
// is set aside whole with nothing of it done. Whatever a journal says, no file beside the
// log's folder changes, nor any file in it but the gathering's own (the log files, its
// temporary file, the merged log). The input's first byte picks its form: even, the rest
// is the journal's bytes; odd, the rest is its fields, cut at zero bytes and written with
// their lengths, where a field's leading '@' stands for the folder and '^' for the folder
// beside it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "FuzzInput.h"
#include "LogFolderScratch.h"
#include "LogGathering.h"

namespace fs = std::filesystem;
using fuzz::ReadFile;

namespace {

// Everything below `root`: each file's path and bytes.
std::map<fs::path, std::string> Files(const fs::path& root) {
  std::map<fs::path, std::string> files;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error))
    if (entry.is_regular_file(error)) files[entry.path()] = ReadFile(entry.path());
  return files;
}

// A file the gathering may change when it finishes a journal of its own.
bool Gatherings(const fs::path& path) {
  return fuzz::Lower(path.filename().string()).rfind("trelm.newlog.", 0) == 0 || path.filename() == "trelmLogGathering.tmp" ||
         path.filename() == fs::path(kMergedLogName);
}

std::string Journal(const fuzz::Input& in, const fs::path& folder, const fs::path& beside) {
  if (in.pick % 2 == 0) return in.Text();
  std::string out = "trelm-log-journal 1\n";
  std::string text = in.Text();
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t zero = std::min(text.find('\0', from), text.size());
    std::string field = text.substr(from, zero - from);
    if (!field.empty() && field[0] == '@') field = folder.string() + field.substr(1);
    else if (!field.empty() && field[0] == '^') field = beside.string() + field.substr(1);
    out += std::to_string(field.size()) + ":" + field + "\n";
    from = zero + 1;
  }
  return out + "end\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ConfigureLogInScratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  const fs::path root = fuzz::FreshFolder("journal"), folder = root / "Trelm_New", beside = root / "beside";
  fs::create_directories(folder);
  fs::create_directories(beside);
  const std::map<std::string, std::string> laid = {
      {"trelm.NewLog.0", "ring\r\n"},
      {"trelm.NewLog.w0000000001", "aside\r\n"},
      {"trelmLogGathering.tmp", "gathered\r\n"},
      {"trelmNewAllLog.txt", "merged"},
      {"UpdateUrl", "http://127.0.0.1/"},
  };
  for (const auto& [name, text] : laid) {
    std::ofstream(folder / name, std::ios::binary) << text;
    std::ofstream(beside / name, std::ios::binary) << text;
  }
  const std::string journal = Journal(in, folder, beside);
  std::ofstream(folder / "trelmLogGathering.journal", std::ios::binary) << journal;
  const std::map<fs::path, std::string> before = Files(root);

  CLogGathering::Recover(folder);

  if (fs::exists(folder / "trelmLogGathering.journal")) fuzz::Fail("the journal stays for the next start");
  const fs::path refused = folder / "trelmLogGathering.journal.broken";
  const bool setAside = fs::exists(refused);
  if (setAside && ReadFile(refused) != journal) fuzz::Fail("the journal set aside is not the one found");
  const std::map<fs::path, std::string> after = Files(root);
  for (const auto& [path, text] : after)
    if (path != refused && !before.count(path) && (setAside || path.parent_path() != folder || !Gatherings(path)))
      fuzz::Fail("a file was made", path.string());
  for (const auto& [path, text] : before) {
    if (path == folder / "trelmLogGathering.journal") continue;
    const auto now = after.find(path);
    const bool same = now != after.end() && now->second == text;
    if (same) continue;
    if (path.parent_path() != folder) fuzz::Fail("a file beside the log's folder changed", path.string());
    if (setAside) fuzz::Fail("a refused journal changed a file", path.string());
    if (!Gatherings(path)) fuzz::Fail("a file not the gathering's changed", path.string());
  }
  return 0;
}
