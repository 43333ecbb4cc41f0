// The shared clock's file as a follower reads it, one state after another: whatever lies
// there (cut short, grown, written over, torn, of any time) no look reads past the file
// or takes program time back or past its range, and a look that finds no record moves
// nothing. The input is a list of states, each a kind byte and its bytes: raw bytes; or
// a record written whole and then cut, grown or with a byte changed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "platform/win/Clock.h"
#include "platform/win/ClockFile.h"

namespace {

namespace file = plat::clock_file;

void Check(bool holds) {
  if (!holds) std::abort();
}

// The next state of the file from the input; false at its end.
bool NextState(const std::uint8_t*& at, const std::uint8_t* end, std::string& state) {
  if (at == end) return false;
  const std::uint8_t kind = *at++;
  const auto take = [&](std::size_t n) {
    n = std::min<std::size_t>(n, static_cast<std::size_t>(end - at));
    std::string bytes(reinterpret_cast<const char*>(at), n);
    at += n;
    return bytes;
  };
  if (kind % 2 == 0) {
    state = take(kind / 2);  // raw
    return true;
  }
  // A record: sequence, ended, time, then how it is changed.
  std::string fields = take(14);
  fields.resize(14, '\0');
  file::Record record;
  std::memcpy(&record.sequence, fields.data(), 4);
  record.ended = fields[4] & 1;
  std::memcpy(&record.programMs, fields.data() + 5, 8);
  const auto bytes = file::Encode(record);
  state.assign(bytes.begin(), bytes.end());
  const auto change = static_cast<unsigned char>(fields[13]);
  switch ((kind >> 1) % 4) {
    case 0: break;
    case 1: state.resize(change % file::kRecordSize); break;             // cut short
    case 2: state.append(change, static_cast<char>(change)); break;     // grown
    case 3: state[change % file::kRecordSize] ^= static_cast<char>(1 + change / file::kRecordSize); break;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Held for good: program time moves only by what the file says.
  static const int fd = [] {
    plat::HoldClock();
    return ::memfd_create("clock-file", MFD_CLOEXEC);
  }();
  if (fd < 0) return 0;
  file::Decode(data, size);
  file::Reader reader(fd);
  std::string state;
  for (const std::uint8_t* at = data; NextState(at, data + size, state);) {
    Check(::ftruncate(fd, 0) == 0);
    Check(state.empty() || ::pwrite(fd, state.data(), state.size(), 0) == static_cast<ssize_t>(state.size()));
    const std::uint64_t before = plat::ProgramMilliseconds();
    const auto look = reader.LookAgain();
    const std::uint64_t after = plat::ProgramMilliseconds();
    Check(after >= before && after <= plat::kLastProgramMs);
    if (look == file::Reader::Look::kUnreadable) Check(after == before);
  }
  return 0;
}
