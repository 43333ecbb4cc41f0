// The log's folder as a gathering finds it, whatever its files are named (the ring's
// files, those set aside with counters of any length and case, an older client's, names
// of anything else): the gathering goes on (no exception, no crash, no counter that
// overflows), every log file's lines go up exactly once, with this gathering and again
// with the next once this one is given back, and no other file changes. The input is the
// files' names, cut at zero bytes; each file holds one line of its own.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "FuzzInput.h"
#include "LogFolderScratch.h"
#include "LogGathering.h"

namespace fs = std::filesystem;
using fuzz::Lower;
using fuzz::ReadFile;

namespace {

// A name a file can have in a folder of its own; the gathering's own files excepted.
bool Usable(const std::string& name) {
  const std::string lower = Lower(name);
  return !name.empty() && name.size() < 200 && name != "." && name != ".." && name.find('/') == std::string::npos &&
         lower.rfind("trelmloggathering.", 0) != 0 && lower != Lower(fs::path(kMergedLogName).string());
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ConfigureLogInScratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = fuzz::FreshFolder("names/Trelm_New");
  // Each log file's line, and the other files with what they hold.
  std::map<std::string, std::string> lines, others;
  const std::string text(reinterpret_cast<const char*>(data), size);
  int n = 0;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t zero = std::min(text.find('\0', from), text.size());
    const std::string name = text.substr(from, zero - from);
    from = zero + 1;
    if (!Usable(name) || lines.count(name) || others.count(name)) continue;
    const std::string line = "line " + std::to_string(n++) + "\r\n";
    std::ofstream(folder / name, std::ios::binary) << line;
    if (!fs::exists(folder / name)) continue;
    if (Lower(name).rfind("trelm.newlog.", 0) == 0) lines[name] = line;
    else others[name] = line;
  }

  CLogGathering gathering;
  for (int round = 0; round < 2; ++round) {
    std::string gathered;
    const CLogGathering::Outcome outcome = gathering.Gather(folder, gathered, std::uintmax_t{1} << 30);
    if (outcome == CLogGathering::Outcome::Failed) fuzz::Fail("a folder of readable files could not be gathered");
    if ((outcome == CLogGathering::Outcome::Nothing) != lines.empty()) fuzz::Fail("log files were not gathered");
    for (const auto& [name, line] : lines)
      if (Count(gathered, line) != 1) fuzz::Fail("a log file's line does not go up once", name);
    gathering.GiveBack();
  }
  for (const auto& [name, line] : others)
    if (ReadFile(folder / name) != line) fuzz::Fail("a file not of the log changed", name);
  return 0;
}
