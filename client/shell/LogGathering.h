#pragma once
// The client's rolling log files, gathered for the service. A gathering sets the files
// aside under names of their own (the log goes on in fresh files meanwhile), reads them,
// and stays open until the service has answered: what the service took is cut from the
// files; anything else goes back under the files' names, followed by what was logged
// meanwhile, for the next gathering. A gathering that never ended (the program quit
// during the upload) leaves files with the log's prefix, which the next one finds.
//
// Log uploads follow each other, so one gathering is open at a time; the lock keeps a
// caller on another thread (a test) apart all the same.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class CLogGathering {
 public:
  enum class Outcome {
    Nothing,   // no rolling file in the folder
    Gathered,  // the files' lines were appended
    Failed,    // a file could not be read: everything went back
  };

  // Sets the rolling files of `folder` (names beginning "trelm.newlog.", any case) aside
  // and appends their lines to `lines`, in name order. A gathering still open is given
  // back first.
  Outcome Gather(const std::filesystem::path& folder, std::string& lines);
  // The service took the lines: they are cut from the files.
  void Delivered();
  // They were not delivered: the files go back, their lines kept for the next gathering.
  void GiveBack();

 private:
  // A rolling log file of the open gathering.
  struct File {
    std::filesystem::path name;   // where the search found it
    std::filesystem::path aside;  // empty when it could not be set aside
    long taken = 0;               // how much of it was read
  };

  void GiveBackLocked();

  std::mutex lock_;
  std::vector<File> files_;
};
