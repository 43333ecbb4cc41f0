#pragma once
// The client's rolling log files, gathered for the service. A gathering sets the ring's
// files aside under names of their own (the log goes on in fresh files meanwhile), puts
// everything set aside, oldest first, into one file waiting for the service, and stays
// open until the service has answered. What the service took is recorded first, in a
// journal beside the files; then the block joins the merged log and the waiting file
// goes. A program ended at any moment leaves files and a journal that the next start
// (or gathering) finds: a delivery the service took is finished without sending its
// lines again, and lines it never took wait for the next gathering.
//
// The files set aside hold at most `bound` bytes together (the ring's size): however
// many gatherings are cut short or refused, the oldest lines beyond it are dropped, and
// their count is logged.
//
// Log uploads follow each other, so one gathering is open at a time; the lock keeps a
// caller on another thread (a test) apart all the same.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

// The merged log, in the same folder: every block the service took, each once.
inline constexpr wchar_t kMergedLogName[] = L"trelmNewAllLog.txt";

class CLogGathering {
 public:
  enum class Outcome {
    Nothing,   // no log file in the folder
    Gathered,  // the lines waiting for the service were appended
    Failed,    // a file could not be read: everything stays for the next gathering
  };

  // Sets the ring's files of `folder` (names beginning "trelm.newlog.", any case) aside
  // and appends the lines waiting for the service to `lines`, oldest first. A gathering
  // still open is given back first.
  Outcome Gather(const std::filesystem::path& folder, std::string& lines, std::uintmax_t bound);
  // The service took the lines: recorded, then `block` is appended to `mergedLog` (with
  // its terminating zero) and the lines leave the files.
  void Delivered(const std::filesystem::path& mergedLog, const std::string& block);
  // They were not delivered: they wait for the next gathering.
  void GiveBack();

  // Finishes what a program ended mid-way left in `folder` (a delivery the service took,
  // a gathering's setting aside). The next start calls it; Gather does too. A journal it
  // cannot take (damaged, or naming files that are not the gathering's) is set aside with
  // a log line, and nothing it says is done.
  static void Recover(const std::filesystem::path& folder);

  // For tests: the program ends right after this step of a delivery, leaving the rest to
  // the next start.
  enum class Step { None, Recorded, HalfMerged, Merged };
  void EndsAfter(Step step) { endsAfter_ = step; }

 private:
  std::mutex lock_;
  std::filesystem::path folder_;
  // The file waiting for the service, as the gathering read it; empty when none is open.
  std::filesystem::path waiting_;
  std::uintmax_t waitingSize_ = 0;
  std::uintmax_t waitingId_ = 0;
  Step endsAfter_ = Step::None;
};

// Appends `block` and its terminating zero to the merged log whole, or leaves it as it
// was; false then.
bool AppendToMergedLog(const std::filesystem::path& mergedLog, const std::string& block);
