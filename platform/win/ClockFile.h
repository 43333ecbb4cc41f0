#pragma once
// The file a published program clock lives in (SharedClock.h): one record at its start,
// written whole by the publisher at each publication and read whole by its followers with
// pread, never through a mapping, so a file cut short, grown or written over by anyone
// gives a follower a record it cannot read, never a fault. The record carries a check of
// its own, so a read torn by a publication under way is not taken either.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace plat::clock_file {

inline constexpr std::size_t kRecordSize = 32;

struct Record {
  std::uint32_t sequence = 0;  // moves at every publication: the word followers wait on
  bool ended = false;          // the publisher has ended
  std::uint64_t programMs = 0;
};

// Where the word followers wait on lies in the file.
inline constexpr std::size_t kSequenceOffset = 0;

using Bytes = std::array<unsigned char, kRecordSize>;
Bytes Encode(const Record& record);
// The record at the start of these bytes; none when they are too few, of another layout,
// or do not pass the check.
std::optional<Record> Decode(const unsigned char* bytes, std::size_t size);

// A follower's looks at the file: each reads the record and moves this process's clock by
// how far the published time went beyond the furthest seen before, so a file never takes
// program time back; the clock keeps to its range (StepClock). The first readable record
// is where counting starts.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}

  enum class Look {
    kUnreadable,  // no record there now (cut short, foreign, torn)
    kPublished,
    kEnded,  // the publisher said it has ended
  };
  Look LookAgain();
  // The sequence of the last readable record.
  std::uint32_t Sequence() const { return sequence_; }

 private:
  int fd_;
  std::optional<std::uint64_t> furthest_;
  std::uint32_t sequence_ = 0;
};

}  // namespace plat::clock_file
