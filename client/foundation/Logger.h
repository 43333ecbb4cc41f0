#pragma once
// The client's process-wide log: RLOG::Logger filters by level, formats one line and
// serialises the writes; RLOG::RollingFileLogger writes the lines to a small ring of
// files of bounded size ("<base>.0", "<base>.1", ...).
#include <atomic>
#include <mutex>
#include "platform/win/Lock.h"

namespace RLOG {

// Levels; lower is more severe. Any other value is written as "Unknown".
enum LogLevel { Critical = 0, Major = 1, Minor = 2, Info = 3, Debug = 4 };

// Name written in the line for a level.
const char* LevelName(int level);

class Logger {
 public:
  Logger();
  virtual ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Formats "<time>: [<level>]\t<text>" (at most 65,535 characters) and writes it, unless
  // the level is above the threshold. The format is printf's, with the platform's
  // reading of "%I64d"-style conversions. The format is a UTF-8 literal of the program
  // (written to the log in GBK); the texts it takes are GBK.
  void Log(int level, const char* format, ...);

  virtual void Write(const char* text, int level) = 0;

  // Runs `step` with every line held back until it returns, so that a reader that sets
  // the log files aside (and the log starts afresh) or gives them back does so between two
  // lines. `step` must not log, and should be short: every log call waits for it.
  template <class Step>
  void HoldWrites(Step&& step) {
    std::lock_guard<plat::Lock> lock(writeLock_);
    step();
  }

  // Lines whose level is greater are dropped. Set directly by the start-up code, which
  // may run while another thread (the one that waits for the end signals) logs.
  std::atomic<int> m_threshold{Info};

 protected:
  // Held by every write and by whatever changes where the lines go.
  mutable plat::Lock writeLock_;
};

class RollingFileLogger : public Logger {
 public:
  RollingFileLogger() = default;
  ~RollingFileLogger() override;

  // Sets the ring (a narrow path in the ANSI code page, without suffix) and starts at
  // the first file below the limit. Ignored for a null name or a count or limit <= 0.
  // Safe while other threads log: a line goes whole to the ring before or after.
  void Configure(const char* baseName, int fileCount, int sizeLimit);

  void Write(const char* text, int level) override;

  // The file written now; read it within HoldWrites where others may log.
  int CurrentIndex() const { return index_; }
  // What the ring holds at most (its files' limits together); 0 before it is configured.
  unsigned long long RingBytes() const;

 private:
  void BuildCurrentName();

  char* baseName_ = nullptr;
  int sizeLimit_ = 0;
  int fileCount_ = 0;
  int index_ = 0;
  char* currentName_ = nullptr;
};

}  // namespace RLOG
