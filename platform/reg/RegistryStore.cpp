#include "platform/reg/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "platform/win/Error.h"
#include "platform/win/Folders.h"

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

Load LoadDocument(const std::string& file, Json::Value& document) {
  document = Json::Value(Json::objectValue);
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Load::kMissing;
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) || !WellFormed(parsed))
    return Load::kBroken;
  document = parsed;
  return Load::kOk;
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

}  // namespace

std::string HiveFile(Hive hive) {
  switch (hive) {
    case Hive::kMachine: return ConfigFolder() + "/machine.json";
    case Hive::kUser: return ConfigFolder() + "/user.json";
    default: return {};
  }
}

LONG ReadHive(Hive hive, const std::function<LONG(const Json::Value& document)>& read) {
  Json::Value document(Json::objectValue);
  std::string file = HiveFile(hive);
  if (!file.empty()) {
    FileLock lock(file, LOCK_SH);  // without a lock folder there is no file to read either
    LoadDocument(file, document);
  }
  return read(document);
}

LONG UpdateHive(Hive hive, const std::function<LONG(Json::Value& document, bool& changed)>& update) {
  std::string file = HiveFile(hive);
  if (file.empty()) return ERROR_ACCESS_DENIED;
  std::string folder = ConfigFolder();
  if (!plat::MakeFolders(folder)) return static_cast<LONG>(ErrorFromErrno(errno));
  FileLock lock(file, LOCK_EX);
  if (!lock.held()) return static_cast<LONG>(ErrorFromErrno(errno));
  Json::Value document;
  if (LoadDocument(file, document) == Load::kBroken) {
    if (rename(file.c_str(), (file + ".broken").c_str()) != 0) return static_cast<LONG>(ErrorFromErrno(errno));
  }
  bool changed = false;
  LONG result = update(document, changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  return SaveDocument(folder, file, document);
}

}  // namespace plat::reg
