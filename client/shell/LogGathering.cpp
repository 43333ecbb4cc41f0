#include "LogGathering.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "CtrelmLogger.h"
#include "platform/win/DurableFile.h"

namespace {

namespace fs = std::filesystem;

constexpr char kLogPrefix[] = "trelm.newlog.";    // "trelm.Newlog.*", any case
constexpr char kWaitingPrefix[] = "trelm.NewLog.w";  // + a counter: set aside, oldest first
constexpr int kCounterDigits = 10;
// The most digits of a counter read back: its value and the next one always fit.
constexpr std::size_t kMostCounterDigits = 18;
// Beside the log files, never taken for one of them.
constexpr char kJournal[] = "trelmLogGathering.journal";
constexpr char kJournalTemp[] = "trelmLogGathering.journal.tmp";
constexpr char kGatheredTemp[] = "trelmLogGathering.tmp";
// Where a journal that cannot be taken goes, for a person to look at.
constexpr char kJournalRefused[] = "trelmLogGathering.journal.broken";

std::string LowerName(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The number `text` spells in full, digits only (after a '-' where `value` may be
// negative); false when it holds anything else or does not fit.
template <class T>
bool ReadNumber(std::string_view text, T& value) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!AllDigits(negative ? text.substr(1) : text)) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// A log file of the folder: one of the ring's ("trelm.NewLog.<n>"), or one set aside
// (with a counter when this client named it, else by an older one).
struct LogFile {
  fs::path path;
  long long ring = -1;     // the ring's index
  long long counter = -1;  // the order it was set aside in
  fs::file_time_type written{};
};

std::vector<LogFile> LogFiles(const fs::path& folder) {
  std::vector<LogFile> files;
  std::error_code error;
  const std::string waiting = LowerName(kWaitingPrefix);
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string name = LowerName(entry.path().filename().string());
    if (name.rfind(kLogPrefix, 0) != 0) continue;
    LogFile file{entry.path()};
    const std::string rest = name.substr(sizeof kLogPrefix - 1);
    if (AllDigits(rest) && rest.size() < 9) {
      ReadNumber(rest, file.ring);
    } else if (const std::string_view counter = std::string_view(name).substr(std::min(waiting.size(), name.size()));
               name.rfind(waiting, 0) == 0 && AllDigits(counter)) {
      // A counter no client of ours wrote: the file is taken as an older client's, by its time.
      if (counter.size() > kMostCounterDigits || !ReadNumber(counter, file.counter)) {
        file.counter = -1;
        Log().Log(1, "日志文件名中的序号无法识别，按修改时间排序：%s", entry.path().filename().c_str());
      }
    }
    file.written = entry.last_write_time(error);
    files.push_back(file);
  }
  return files;
}

fs::path WaitingName(const fs::path& folder, long long counter) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%0*lld", kWaitingPrefix, kCounterDigits, counter);
  return folder / name;
}

// The whole of a file; false when it cannot be opened.
bool ReadWhole(const fs::path& path, std::string& text) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, n);
  std::fclose(in);
  return true;
}

// `count` bytes of a file from `offset` (fewer where it ends).
std::string ReadAt(const fs::path& path, std::uintmax_t offset, std::size_t count) {
  std::string text;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return text;
  if (::fseeko(in, static_cast<off_t>(offset), SEEK_SET) == 0) {
    text.resize(count);
    text.resize(std::fread(text.data(), 1, count, in));
  }
  std::fclose(in);
  return text;
}

// A file's identity: the inode, which a rewrite (temp file and rename) changes.
std::optional<std::uintmax_t> FileId(const fs::path& path, std::uintmax_t* size = nullptr) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (size) *size = static_cast<std::uintmax_t>(st.st_size);
  return static_cast<std::uintmax_t>(st.st_ino);
}

// --- The journal: what was decided, recorded before any file is changed ----------------

// A consolidation: `temp` holds everything set aside, to become `target` in place of
// `sources`. A delivery: the service took what `waiting` held (its size and identity
// as read); `block` goes to the merged log, which held `mergedBefore` bytes then (-1:
// not a plain file, nothing to check against).
struct Journal {
  enum class Kind { Consolidate, Deliver } kind = Kind::Deliver;
  std::string temp, target;
  std::vector<std::string> sources;
  std::string merged;
  long long mergedBefore = -1;
  std::string waiting;
  std::uintmax_t waitingSize = 0, waitingId = 0;
  std::string block;
};

void PutText(std::string& out, const std::string& text) { out += std::to_string(text.size()) + ":" + text + "\n"; }

bool GetText(const std::string& in, std::size_t& at, std::string& text) {
  const std::size_t colon = in.find(':', at);
  std::size_t length = 0;
  if (colon == std::string::npos || !ReadNumber(std::string_view(in).substr(at, colon - at), length)) return false;
  if (length >= in.size() - colon - 1 || in[colon + 1 + length] != '\n') return false;
  text = in.substr(colon + 1, length);
  at = colon + 1 + length + 1;
  return true;
}

template <class T>
bool GetNumber(const std::string& in, std::size_t& at, T& value) {
  std::string text;
  return GetText(in, at, text) && ReadNumber(text, value);
}

std::string Encode(const Journal& j) {
  std::string out = "trelm-log-journal 1\n";
  PutText(out, j.kind == Journal::Kind::Consolidate ? "consolidate" : "deliver");
  PutText(out, j.temp);
  PutText(out, j.target);
  PutText(out, std::to_string(j.sources.size()));
  for (const std::string& s : j.sources) PutText(out, s);
  PutText(out, j.merged);
  PutText(out, std::to_string(j.mergedBefore));
  PutText(out, j.waiting);
  PutText(out, std::to_string(j.waitingSize));
  PutText(out, std::to_string(j.waitingId));
  PutText(out, j.block);
  out += "end\n";
  return out;
}

std::optional<Journal> Decode(const std::string& in) {
  const std::string head = "trelm-log-journal 1\n";
  if (in.rfind(head, 0) != 0) return std::nullopt;
  std::size_t at = head.size();
  Journal j;
  std::string kind;
  std::size_t count = 0;
  if (!GetText(in, at, kind) || !GetText(in, at, j.temp) || !GetText(in, at, j.target) || !GetNumber(in, at, count))
    return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    std::string source;
    if (!GetText(in, at, source)) return std::nullopt;
    j.sources.push_back(source);
  }
  if (!GetText(in, at, j.merged) || !GetNumber(in, at, j.mergedBefore) || !GetText(in, at, j.waiting) ||
      !GetNumber(in, at, j.waitingSize) || !GetNumber(in, at, j.waitingId) || !GetText(in, at, j.block) ||
      in.compare(at, std::string::npos, "end\n") != 0)
    return std::nullopt;
  if (kind != "consolidate" && kind != "deliver") return std::nullopt;
  j.kind = kind == "consolidate" ? Journal::Kind::Consolidate : Journal::Kind::Deliver;
  if (j.mergedBefore < -1) return std::nullopt;
  return j;
}

// A name of a file of the folder itself (never a path that leaves it), lower-cased
// beginning with `prefix`.
bool NameInFolder(const std::string& name, std::string_view prefix) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return false;
  return LowerName(name).rfind(prefix, 0) == 0;
}

// Whether the journal names only what this client writes to it: the gathering's own files
// in `folder`, and the merged log beside them. One that names anything else was not
// written by it (edited, or another program's), and nothing it says is done.
bool OwnJournal(const fs::path& folder, const Journal& j) {
  if (j.kind == Journal::Kind::Consolidate) {
    return j.temp == kGatheredTemp && NameInFolder(j.target, LowerName(kWaitingPrefix)) &&
           std::all_of(j.sources.begin(), j.sources.end(), [](const std::string& s) { return NameInFolder(s, kLogPrefix); });
  }
  const fs::path merged = j.merged;
  std::error_code error;
  return merged.filename() == fs::path(kMergedLogName) && fs::equivalent(merged.parent_path(), folder, error) &&
         (j.waiting.empty() || NameInFolder(j.waiting, kLogPrefix));
}

bool WriteJournal(const fs::path& folder, const Journal& j) {
  const fs::path temp = folder / kJournalTemp;
  if (!plat::WriteDurably(temp, Encode(j)) || std::rename(temp.c_str(), (folder / kJournal).c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

void EndJournal(const fs::path& folder) { std::remove((folder / kJournal).c_str()); }

// The merged log takes the block once, however often this runs: what a run cut short
// wrote of it is replaced.
void MergeOnce(const Journal& j, CLogGathering::Step ends) {
  const fs::path merged = j.merged;
  const std::string whole = j.block + std::string(1, '\0');
  std::error_code error;
  if (j.mergedBefore >= 0 && fs::is_regular_file(merged, error)) {
    const auto before = static_cast<std::uintmax_t>(j.mergedBefore);
    const std::uintmax_t size = fs::file_size(merged, error);
    if (!error && size >= before + whole.size() && ReadAt(merged, before, whole.size()) == whole) return;
    if (!error && size > before) fs::resize_file(merged, before, error);
  }
  if (ends == CLogGathering::Step::HalfMerged) {
    // The program ends in the middle of the write.
    if (FILE* out = std::fopen(merged.c_str(), "ab")) {
      std::fwrite(whole.data(), 1, whole.size() / 2, out);
      std::fclose(out);
    }
    return;
  }
  AppendToMergedLog(merged, j.block);
}

// The lines the service took leave the file that waited with them: all of it goes;
// what was added after it was read stays. Done already when the file is gone or was
// rewritten (another identity).
void CutDelivered(const fs::path& folder, const Journal& j) {
  if (j.waiting.empty()) return;
  const fs::path waiting = folder / j.waiting;
  std::uintmax_t size = 0;
  const std::optional<std::uintmax_t> id = FileId(waiting, &size);
  if (!id || *id != j.waitingId || size < j.waitingSize) return;
  if (size == j.waitingSize) {
    std::remove(waiting.c_str());
    return;
  }
  std::string text;
  if (!ReadWhole(waiting, text) || text.size() < j.waitingSize) return;
  const fs::path temp = folder / kGatheredTemp;
  if (plat::WriteDurably(temp, text.substr(j.waitingSize))) std::rename(temp.c_str(), waiting.c_str());
}

void FinishDelivery(const fs::path& folder, const Journal& j, CLogGathering::Step ends) {
  MergeOnce(j, ends);
  if (ends == CLogGathering::Step::HalfMerged || ends == CLogGathering::Step::Merged) return;
  CutDelivered(folder, j);
  EndJournal(folder);
}

// Everything set aside becomes the one file of `target`: its sources go once the file
// stands in their place.
void FinishConsolidation(const fs::path& folder, const Journal& j) {
  const fs::path temp = folder / j.temp, target = folder / j.target;
  std::error_code error;
  if (fs::exists(temp, error)) std::rename(temp.c_str(), target.c_str());
  if (fs::exists(target, error))
    for (const std::string& source : j.sources)
      if (source != j.target) std::remove((folder / source).c_str());
  EndJournal(folder);
}

// Drops the oldest whole lines of `text` until it holds at most `bound` bytes; the
// count of lines dropped.
int DropOldest(std::string& text, std::uintmax_t bound) {
  if (bound == 0 || text.size() <= bound) return 0;
  std::size_t cut = text.size() - static_cast<std::size_t>(bound);
  const std::size_t end = text.find('\n', cut - 1);
  cut = end == std::string::npos ? text.size() : end + 1;
  const int lines = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(cut), '\n'));
  text.erase(0, cut);
  return lines;
}

}  // namespace

bool AppendToMergedLog(const fs::path& mergedLog, const std::string& block) {
  FILE* out = std::fopen(mergedLog.c_str(), "a+");
  if (!out) return false;
  // The block goes with its terminating zero, as readers of the merged log expect.
  const bool written = std::fwrite(block.c_str(), 1, block.size() + 1, out) == block.size() + 1;
  if (written) Log().Log(3, "@AddNewLogToTheWholeLog Success!");
  return std::fclose(out) == 0 && written;
}

void CLogGathering::Recover(const fs::path& folder) {
  std::remove((folder / kJournalTemp).c_str());
  std::string text;
  if (!ReadWhole(folder / kJournal, text)) {
    // A setting aside cut short before its journal: its sources stand as they were.
    std::remove((folder / kGatheredTemp).c_str());
    return;
  }
  const std::optional<Journal> j = Decode(text);
  if (!j || !OwnJournal(folder, *j)) {
    // Set aside whole, so that no later start reads it again.
    const bool aside = std::rename((folder / kJournal).c_str(), (folder / kJournalRefused).c_str()) == 0;
    if (!aside) EndJournal(folder);
    Log().Log(1, "日志上传的记录无法识别，%s%s", aside ? "已移到" : "已删除", aside ? kJournalRefused : "");
    return;
  }
  if (j->kind == Journal::Kind::Consolidate) {
    FinishConsolidation(folder, *j);
    return;
  }
  Log().Log(1, "上次已被服务器接收的日志在程序结束前未整理完，现已完成");
  FinishDelivery(folder, *j, Step::None);
}

CLogGathering::Outcome CLogGathering::Gather(const fs::path& folder, std::string& lines, std::uintmax_t bound) {
  std::lock_guard guard(lock_);
  waiting_.clear();
  Recover(folder);
  folder_ = folder;
  std::vector<LogFile> files = LogFiles(folder);
  if (files.empty()) return Outcome::Nothing;

  // The ring's files go aside, the older first, under counters after those already
  // aside; the log starts afresh in the ring's names.
  long long next = 1;
  for (const LogFile& f : files) next = std::max(next, f.counter + 1);
  Log().HoldWrites([&] {
    const long long current = CtrelmLogger::Instance()->CurrentIndex();
    std::vector<LogFile*> ring;
    for (LogFile& f : files)
      if (f.ring >= 0) ring.push_back(&f);
    std::sort(ring.begin(), ring.end(), [current](const LogFile* a, const LogFile* b) {
      return std::make_pair(a->ring <= current, a->ring) < std::make_pair(b->ring <= current, b->ring);
    });
    for (LogFile* f : ring) {
      const fs::path aside = WaitingName(folder, next);
      if (std::rename(f->path.c_str(), aside.c_str()) != 0) continue;
      f->path = aside;
      f->ring = -1;
      f->counter = next++;
    }
  });
  std::vector<LogFile> aside;
  for (const LogFile& f : files)
    if (f.ring < 0) aside.push_back(f);
  if (aside.empty()) return Outcome::Nothing;
  // Oldest first: an older client's names by their time, then this one's by counter.
  std::sort(aside.begin(), aside.end(), [](const LogFile& a, const LogFile& b) {
    return std::tie(a.counter, a.written, a.path) < std::tie(b.counter, b.written, b.path);
  });

  std::string text;
  for (const LogFile& f : aside)
    if (!ReadWhole(f.path, text)) return Outcome::Failed;
  const int dropped = DropOldest(text, bound);

  // One file waits for the service: the one set aside, or all of them in one.
  fs::path waiting = aside.front().path;
  if (aside.size() > 1 || dropped > 0) {
    Journal j;
    j.kind = Journal::Kind::Consolidate;
    j.temp = kGatheredTemp;
    j.target = WaitingName(folder, next).filename().string();
    for (const LogFile& f : aside) j.sources.push_back(f.path.filename().string());
    if (!plat::WriteDurably(folder / j.temp, text) || !WriteJournal(folder, j)) {
      std::remove((folder / j.temp).c_str());
      return Outcome::Failed;
    }
    FinishConsolidation(folder, j);
    waiting = folder / j.target;
  }
  const std::optional<std::uintmax_t> id = FileId(waiting, &waitingSize_);
  if (!id) return Outcome::Failed;
  waitingId_ = *id;
  waiting_ = waiting;
  lines += text;
  if (dropped > 0) Log().Log(1, "日志文件超过上限，丢弃了最早的%d行", dropped);
  return Outcome::Gathered;
}

void CLogGathering::Delivered(const fs::path& mergedLog, const std::string& block) {
  std::lock_guard guard(lock_);
  Journal j;
  j.kind = Journal::Kind::Deliver;
  j.merged = mergedLog.string();
  std::error_code error;
  if (fs::is_regular_file(mergedLog, error)) j.mergedBefore = static_cast<long long>(fs::file_size(mergedLog, error));
  else if (!fs::exists(mergedLog, error)) j.mergedBefore = 0;
  if (!waiting_.empty()) {
    j.waiting = waiting_.filename().string();
    j.waitingSize = waitingSize_;
    j.waitingId = waitingId_;
  }
  j.block = block;
  const fs::path folder = waiting_.empty() ? mergedLog.parent_path() : folder_;
  waiting_.clear();
  // What the service took is known before anything changes. Without the record the
  // lines leave the files all the same: the service has them.
  if (!WriteJournal(folder, j)) {
    Log().Log(1, "日志上传的记录无法写入");
    MergeOnce(j, Step::None);
    CutDelivered(folder, j);
    return;
  }
  if (endsAfter_ == Step::Recorded) return;
  FinishDelivery(folder, j, endsAfter_);
}

void CLogGathering::GiveBack() {
  std::lock_guard guard(lock_);
  waiting_.clear();
}
