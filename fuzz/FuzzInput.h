#pragma once
// What the fuzz targets share: the input split into a choice and the bytes a device,
// server or file would send, and those bytes laid into a receive buffer the way the
// operations hold them (zeroed, of the operation's own size).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "GixRecords.h"
#include "platform/win/CodePage.h"

namespace fuzz {

// The first byte picks what is exercised; the rest is the data.
struct Input {
  Input(const std::uint8_t* data, std::size_t size)
      : pick(size > 0 ? data[0] : 0), bytes(size > 0 ? data + 1 : data), length(size > 0 ? size - 1 : 0) {}
  std::uint8_t pick;
  const std::uint8_t* bytes;
  std::size_t length;
  std::string Text() const { return std::string(reinterpret_cast<const char*>(bytes), length); }
  // A wide text as an edit control may hold it: the bytes read as UTF-8, anything that
  // is none replaced by U+FFFD.
  static std::wstring Wide(const std::string& bytes) { return plat::Utf8ToWide(bytes); }
  // The data cut at the `n` first separators `sep` into n + 1 texts (missing ones empty).
  std::vector<std::string> Fields(char sep, int n) const {
    std::vector<std::string> out;
    std::string text = Text();
    for (int i = 0; i < n; ++i) {
      const std::size_t at = text.find(sep);
      out.push_back(text.substr(0, at));
      text = at == std::string::npos ? std::string() : text.substr(at + 1);
    }
    out.push_back(text);
    return out;
  }
};

// A receive buffer of `capacity` bytes holding what arrived, and how much did.
class ReceiveBuffer {
 public:
  ReceiveBuffer(const Input& in, std::size_t capacity) : bytes_(capacity, 0) {
    fill_ = static_cast<int>(std::min(in.length, capacity));
    if (fill_ > 0) std::memcpy(bytes_.data(), in.bytes, static_cast<std::size_t>(fill_));
  }
  unsigned char* data() { return bytes_.data(); }
  int& fill() { return fill_; }
  int capacity() const { return static_cast<int>(bytes_.size()); }

 private:
  std::vector<unsigned char> bytes_;
  int fill_ = 0;
};

// The client's readers throw on a member of the wrong kind, and its calls turn that into
// a failed request: so do the targets, false for an exception.
template <class Read>
bool Guarded(Read read) {
  try {
    return read();
  } catch (const std::exception&) {
    return false;
  }
}

// A property of the code under test did not hold: the run ends as a finding.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// A text field that must hold its terminator within its size.
template <std::size_t N>
void ExpectTerminated(const char (&field)[N]) {
  if (!std::memchr(field, 0, N)) Fail("a text without its terminator");
}

// Texts of the sizes the client gives a device library's identity and clock readers.
struct DeviceTexts {
  MachineInfo info{};
  char date[64] = {}, time[64] = {};
};

}  // namespace fuzz
