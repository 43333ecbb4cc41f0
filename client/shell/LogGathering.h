#pragma once
// The client's rolling log files, gathered for the service. A gathering sets the files
// aside under names of their own (the log goes on in fresh files meanwhile), reads them,
// and stays open until the service has answered: what the service accepted is cut from
// the files; anything else goes back under the files' names, followed by what was logged
// meanwhile, for the next gathering. A gathering that never ended (the program quit
// during the upload) leaves files with the log's prefix, which the next one finds.
//
// The merged log takes each gathering's lines once: the gathering remembers which heads
// of the files it gave back the merged log already holds, and a later gathering leaves
// those heads out of what it hands for the merged log while it sends them again.
//
// Log uploads follow each other, so one gathering is open at a time; the lock keeps a
// caller on another thread (a test) apart all the same.
#include <cstddef>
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
  // A part of the gathered text.
  struct Span {
    std::size_t from = 0, size = 0;
  };

  // Sets the rolling files of `folder` (names beginning "trelm.newlog.", any case) aside
  // and appends their lines to `lines`, in name order. `held` gets the parts of `lines`
  // the merged log already holds (from a gathering given back), in order. A gathering
  // still open is given back first.
  Outcome Gather(const std::filesystem::path& folder, std::string& lines, std::vector<Span>& held);
  // `text` without the parts `held` (in order, not overlapping).
  static std::string Without(const std::string& text, const std::vector<Span>& held);
  // The merged log took the lines handed for it.
  void Merged();
  // The service accepted the lines: they are cut from the files.
  void Delivered();
  // They were not delivered: the files go back, their lines kept for the next gathering.
  void GiveBack();

 private:
  // A rolling log file of the gathering.
  struct File {
    std::filesystem::path name;   // where the search found it
    std::filesystem::path aside;  // empty when it could not be set aside
    long taken = 0;               // how much of it was read
    std::size_t hash = 0;         // of what was read
  };
  // A head of a file given back that the merged log holds.
  struct MergedHead {
    std::filesystem::path name;
    long bytes = 0;
    std::size_t hash = 0;
  };

  void GiveBackLocked();

  std::mutex lock_;
  std::vector<File> files_;  // the open gathering's
  bool merged_ = false;      // the merged log took the open gathering's lines
  std::vector<MergedHead> heads_;
};
