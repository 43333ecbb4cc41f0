#pragma once
// The files the updater is writing at a moment: the package while it downloads, a member
// while it is unpacked. When the run is ended from outside (its display going, SIGTERM,
// SIGHUP), those are removed before the process ends, so no half-written package or
// program is left under its name and the next run starts from what is whole.
#include <string>

// While it lives, `path` (native) is being written. Made once the run is ending, it is
// refused (Allowed() false) and nothing may be written.
class FileUnderWay {
 public:
  explicit FileUnderWay(std::string path);
  ~FileUnderWay();
  FileUnderWay(const FileUnderWay&) = delete;
  FileUnderWay& operator=(const FileUnderWay&) = delete;
  bool Allowed() const { return allowed_; }

 private:
  std::string path_;
  bool allowed_;
};

// From now on a request to end the run logs it, removes the files under way and ends the
// process (status 128 + the signal's number). Call from main() before any other thread
// starts; false when the requests cannot be taken.
bool EndRunOnTermination();
