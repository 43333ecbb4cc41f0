/*
 * Packs a clock record into a fixed 32-byte form, reads it back, and lets a follower turn
 * successive readings into steps of its own process's clock. Encode fills the fields and adds a
 * checksum; Decode accepts the bytes only if size, magic, zero word, flags and checksum all hold.
 * Reader::LookAgain reads from the descriptor, decodes, and hands forward movement to StepClock.
 */
#include "platform/win/ClockFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/win/Clock.h"

namespace plat::clock_file {
namespace {

// The layout: sequence, magic, flags, a zero word, program time, and the check of the
// 24 bytes before it, each in the machine's byte order (publisher and followers share it).
constexpr std::uint32_t kMagic = 0x324b4354;  // "TCK2"
constexpr std::uint32_t kEndedFlag = 1;
constexpr std::size_t kMagicOffset = 4, kFlagsOffset = 8, kZeroOffset = 12, kTimeOffset = 16, kCheckOffset = 24;

template <class T>
void Put(Bytes& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <class T>
T Take(const unsigned char* bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes + at, sizeof value);
  return value;
}

// FNV-1a: enough to tell a torn or foreign record from a written one.
std::uint64_t Check(const unsigned char* bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i < kCheckOffset; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3u;
  return hash;
}

}  // namespace

Bytes Encode(const Record& record) {
  Bytes bytes{};
  Put(bytes, kSequenceOffset, record.sequence);
  Put(bytes, kMagicOffset, kMagic);
  Put(bytes, kFlagsOffset, record.ended ? kEndedFlag : 0u);
  Put(bytes, kZeroOffset, std::uint32_t{0});
  Put(bytes, kTimeOffset, record.programMs);
  // Must come last: the check covers bytes 0 to 23, so a field changed after it would make Decode
  // refuse the record.
  Put(bytes, kCheckOffset, Check(bytes.data()));
  return bytes;
}

std::optional<Record> Decode(const unsigned char* bytes, std::size_t size) {
  if (size < kRecordSize) return std::nullopt;
  if (Take<std::uint32_t>(bytes, kMagicOffset) != kMagic || Take<std::uint32_t>(bytes, kZeroOffset) != 0) return std::nullopt;
  const auto flags = Take<std::uint32_t>(bytes, kFlagsOffset);
  if ((flags & ~kEndedFlag) != 0 || Take<std::uint64_t>(bytes, kCheckOffset) != Check(bytes)) return std::nullopt;
  Record record;
  record.sequence = Take<std::uint32_t>(bytes, kSequenceOffset);
  record.ended = (flags & kEndedFlag) != 0;
  record.programMs = Take<std::uint64_t>(bytes, kTimeOffset);
  return record;
}

Reader::Look Reader::LookAgain() {
  Bytes bytes{};
  ssize_t got;
  do got = ::pread(fd_, bytes.data(), bytes.size(), 0);
  while (got < 0 && errno == EINTR);
  const auto record = got > 0 ? Decode(bytes.data(), static_cast<std::size_t>(got)) : std::nullopt;
  // An unreadable look changes neither sequence_ nor furthest_, so the next readable one steps
  // over the whole gap.
  if (!record) return Look::kUnreadable;
  sequence_ = record->sequence;
  if (!furthest_) {
    furthest_ = record->programMs;
  } else if (record->programMs > *furthest_) {
    // Readings of 1000, 1500, 1200 and 1600 give no step, 500, no step and 100.
    const std::uint64_t step = record->programMs - *furthest_;
    furthest_ = record->programMs;
    // Capped because a larger step would turn negative in the cast, and StepClock ignores steps of
    // zero or less.
    StepClock(static_cast<std::int64_t>(std::min<std::uint64_t>(step, std::numeric_limits<std::int64_t>::max())));
  }
  return record->ended ? Look::kEnded : Look::kPublished;
}

}  // namespace plat::clock_file
