#include "platform/reg/RegistryStore.h"

#include "platform/reg/ReadScope.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/win/Error.h"
#include "platform/win/Folders.h"
#include "platform/win/Lock.h"

namespace plat::reg {
namespace {

std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/trelm";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/trelm";
}

// An flock held for the life of the object on "<file>.lock"; the data file itself is
// replaced by rename, so it cannot carry the lock.
class FileLock {
 public:
  FileLock(const std::string& file, int operation) {
    fd_ = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (flock(fd_, operation) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class Load { kOk, kMissing, kBroken };

// The shape every reader relies on (jsoncpp throws when a member of the wrong kind is
// indexed): a file edited by hand into another shape counts as broken.
bool WellFormed(const Json::Value& document) {
  if (!document.isObject()) return false;
  if (!document.isMember("keys")) return true;
  const Json::Value& keys = document["keys"];
  if (!keys.isObject()) return false;
  for (const auto& key : keys) {
    if (!key.isObject() || !key["name"].isString() || !key["values"].isObject()) return false;
    for (const auto& value : key["values"]) {
      if (!value.isObject() || !value["name"].isString() || !value["type"].isString()) return false;
      const Json::Value& data = value["data"];
      if (!data.isString() && !data.isUInt64()) return false;
    }
  }
  return true;
}

std::string ReadText(const std::string& file, bool& present) {
  std::string text;
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  present = fd >= 0;
  if (fd < 0) return text;
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buffer) break;  // a regular file reads short only at its end
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return text;
}

// A hive's text as parsed.
struct Parsed {
  Load load = Load::kMissing;
  std::shared_ptr<const Json::Value> document;
};

Parsed Parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  auto parsed = std::make_shared<Json::Value>();
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), parsed.get(), &errors) || !WellFormed(*parsed))
    return {Load::kBroken, std::make_shared<const Json::Value>(Json::objectValue)};
  return {Load::kOk, std::move(parsed)};
}

// The last text read from each of the few hive files a process uses, with its parse:
// settings are read far more often than they change (every service call reads several),
// and reading a text that equals the last one costs a comparison instead of a parse.
// Keyed by content, so a change by any process is never missed.
class ParseCache {
 public:
  Parsed Get(const std::string& file, const std::string& text) {
    {
      std::lock_guard<plat::Lock> guard(lock_);
      for (const Entry& e : entries_)
        if (e.file == file && e.text == text) return e.parsed;
    }
    Parsed parsed = Parse(text);
    std::lock_guard<plat::Lock> guard(lock_);
    if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
    entries_.push_back({file, text, parsed});
    return parsed;
  }

 private:
  static constexpr std::size_t kEntries = 4;
  struct Entry {
    std::string file, text;
    Parsed parsed;
  };
  plat::Lock lock_;
  std::vector<Entry> entries_;
};

Parsed LoadDocument(const std::string& file) {
  static ParseCache cache;
  bool present = false;
  const std::string text = ReadText(file, present);
  if (!present) return {Load::kMissing, std::make_shared<const Json::Value>(Json::objectValue)};
  return cache.Get(file, text);
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

LONG SaveDocument(const std::string& folder, const std::string& file, const Json::Value& document) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  std::string text = Json::writeString(builder, document) + "\n";
  // A fixed temporary name is safe under the exclusive lock; one left by a crash is
  // simply overwritten next time.
  std::string temporary = file + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return static_cast<LONG>(ErrorFromErrno(errno));
  bool written = WriteAll(fd, text) && fsync(fd) == 0;
  int error = errno;
  close(fd);
  if (!written || rename(temporary.c_str(), file.c_str()) != 0) {
    if (written) error = errno;
    unlink(temporary.c_str());
    return static_cast<LONG>(ErrorFromErrno(error));
  }
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return ERROR_SUCCESS;
}

// What this thread's open read scopes hold: the parse of each hive file read in them.
struct ScopeState {
  int depth = 0;
  std::map<std::string, Parsed> held;
};
thread_local ScopeState tScope;

}  // namespace

ReadScope::ReadScope() { ++tScope.depth; }

ReadScope::~ReadScope() {
  if (--tScope.depth == 0) tScope.held.clear();
}

std::string HiveFile(Hive hive) {
  switch (hive) {
    case Hive::kMachine: return ConfigFolder() + "/machine.json";
    case Hive::kUser: return ConfigFolder() + "/user.json";
    default: return {};
  }
}

LONG ReadHive(Hive hive, const std::function<LONG(const Json::Value& document)>& read) {
  std::string file = HiveFile(hive);
  if (file.empty()) return read(Json::Value(Json::objectValue));
  if (tScope.depth > 0) {
    const auto held = tScope.held.find(file);
    if (held != tScope.held.end()) return read(*held->second.document);
  }
  // No lock: a hive file is only ever replaced whole by rename, so a reader sees one
  // complete version, the one before a change or the one after it.
  const Parsed loaded = LoadDocument(file);
  if (tScope.depth > 0) tScope.held[file] = loaded;
  return read(*loaded.document);
}

LONG UpdateHive(Hive hive, const std::function<LONG(Json::Value& document, bool& changed)>& update) {
  std::string file = HiveFile(hive);
  if (file.empty()) return ERROR_ACCESS_DENIED;
  tScope.held.erase(file);  // the thread reads its own change from here on
  std::string folder = ConfigFolder();
  if (!plat::MakeFolders(folder)) return static_cast<LONG>(ErrorFromErrno(errno));
  FileLock lock(file, LOCK_EX);
  if (!lock.held()) return static_cast<LONG>(ErrorFromErrno(errno));
  const Parsed loaded = LoadDocument(file);
  if (loaded.load == Load::kBroken) {
    if (rename(file.c_str(), (file + ".broken").c_str()) != 0) return static_cast<LONG>(ErrorFromErrno(errno));
  }
  Json::Value document = *loaded.document;
  bool changed = false;
  LONG result = update(document, changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  return SaveDocument(folder, file, document);
}

}  // namespace plat::reg
