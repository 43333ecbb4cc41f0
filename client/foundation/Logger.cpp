#include "Logger.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"
#include "platform/win/Lock.h"
#include "platform/win/String.h"
#include "platform/win/WallClock.h"

namespace RLOG {
namespace {

constexpr std::size_t kLineSize = 65536;
constexpr std::size_t kTimeSize = 64;
constexpr std::size_t kNameSuffixRoom = 12;

FILE* OpenNarrow(const char* gbkPath, const char* mode) {
  return std::fopen(plat::NativePathA(gbkPath).c_str(), mode);
}

// The file becomes writable again, as a log file made read-only must not stop the log.
void MakeWritable(const char* gbkPath) {
  std::string path = plat::NativePathA(gbkPath);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) ::chmod(path.c_str(), st.st_mode | S_IWUSR);
}

long FileSize(FILE* file) {
  std::fseek(file, 0, SEEK_END);
  return std::ftell(file);
}

}  // namespace

const char* LevelName(int level) {
  static const char* const kNames[] = {"Critical", "Major", "Minor", "Info", "Debug"};
  return level >= Critical && level <= Debug ? kNames[level] : "Unknown";
}

Logger::Logger() = default;
Logger::~Logger() = default;

void Logger::Log(int level, const char* format, ...) {
  if (level > m_threshold) return;
  std::time_t now = plat::WallSeconds();
  std::tm local{};
  localtime_r(&now, &local);
  char timeText[kTimeSize];
  std::snprintf(timeText, sizeof timeText, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

  char line[kLineSize];
  int prefix = std::snprintf(line, kLineSize, "%s: [%s]\t", timeText, LevelName(level));
  if (prefix < 0 || static_cast<std::size_t>(prefix) >= kLineSize) {
    line[kLineSize - 1] = '\0';
  } else if (format) {
    // Formats are this program's own literals, written in UTF-8; the log is GBK like
    // every text the arguments bring, so the format is converted first.
    bool ascii = true;
    for (const char* p = format; *p && ascii; ++p) ascii = static_cast<unsigned char>(*p) < 0x80;
    std::string gbkFormat;
    const char* used = format;
    if (!ascii) {
      bool ok = false;
      gbkFormat = plat::Utf8ToGbk(format, &ok);
      if (ok) used = gbkFormat.c_str();
    }
    va_list args;
    va_start(args, format);
    std::string text = plat::detail::FormatV(used, args);
    va_end(args);
    // Cut so that the line holds at most 65,535 characters before its terminator.
    std::size_t room = kLineSize - 1 - static_cast<std::size_t>(prefix);
    std::size_t n = std::min(text.size(), room);
    std::memcpy(line + prefix, text.data(), n);
    line[static_cast<std::size_t>(prefix) + n] = '\0';
  }

  std::lock_guard<plat::Lock> lock(writeLock_);
  Write(line, level);
}

RollingFileLogger::~RollingFileLogger() {
  delete[] baseName_;
  delete[] currentName_;
}

void RollingFileLogger::BuildCurrentName() {
  std::size_t size = std::strlen(baseName_) + kNameSuffixRoom;
  std::snprintf(currentName_, size, "%s.%d", baseName_, index_);
}

unsigned long long RollingFileLogger::RingBytes() const {
  std::lock_guard<plat::Lock> lock(writeLock_);
  return static_cast<unsigned long long>(fileCount_) * static_cast<unsigned long long>(sizeLimit_);
}

void RollingFileLogger::Configure(const char* baseName, int fileCount, int sizeLimit) {
  if (!baseName || fileCount <= 0 || sizeLimit <= 0) return;
  // The names a line being written uses are freed here.
  std::lock_guard<plat::Lock> lock(writeLock_);
  delete[] baseName_;
  delete[] currentName_;
  std::size_t length = std::strlen(baseName);
  baseName_ = new char[length + 1];
  std::memcpy(baseName_, baseName, length + 1);
  sizeLimit_ = sizeLimit;
  fileCount_ = fileCount;
  index_ = 0;
  currentName_ = new char[length + kNameSuffixRoom];
  BuildCurrentName();

  // Start at the first file, in ring order, that still has room.
  for (int i = 0; i < fileCount_; ++i) {
    FILE* file = OpenNarrow(currentName_, "a+");
    if (!file) break;
    long size = FileSize(file);
    std::fclose(file);
    if (size < sizeLimit_) break;
    index_ = (index_ + 1) % fileCount_;
    BuildCurrentName();
  }
}

void RollingFileLogger::Write(const char* text, int) {
  if (!baseName_) {
    std::printf("%s\n", text);
    return;
  }
  MakeWritable(currentName_);
  FILE* file = OpenNarrow(currentName_, "a+");
  if (!file) {
    std::printf("Log file '%s' open failed.\n%s\n", currentName_, text);
    return;
  }
  if (FileSize(file) >= sizeLimit_) {
    std::fclose(file);
    index_ = (index_ + 1) % fileCount_;
    BuildCurrentName();
    MakeWritable(currentName_);
    file = OpenNarrow(currentName_, "w");
  }
  if (!file) {
    std::printf("%s\n", text);
    return;
  }
  // Lines end as a text-mode file of the client's platform ends them.
  std::fprintf(file, "%s\r\n", text);
  std::fclose(file);
}

}  // namespace RLOG
