/*
 * Turns a text into a QR symbol through a library loaded at run time, expands the symbol into a
 * bitmap in memory and writes that to disk. WriteQrPicture drives the chain: QrBitmapFile copies
 * the modules out, the symbol goes back to the library, and only then is the disk touched.
 */
#include "QrPicture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "CtrelmLogger.h"
#include "platform/win/Windows.h"

namespace {

constexpr int kPixelsPerModule = 4;
// At this width the picture is 708 pixels a side with 1,503,792 bytes of pixels, so the 32-bit
// header fields cannot overflow.
constexpr int kLargestSymbol = 177;  // version 40

// The library's symbol record and its two calls, found by name.
struct QrSymbol {
  // The field order and types must match the library's own record, because the pointer it returns
  // is read through this struct.
  int version;
  int width;
  unsigned char* data;
};
using EncodeString = QrSymbol* (*)(const char*, int version, int level, int hint, int caseSensitive);
using FreeSymbol = void (*)(QrSymbol*);
constexpr int kLevelH = 3;
constexpr int kHint8Bit = 2;

// Stores the low byte first, as bitmap headers need, whatever the machine's byte order.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::string QrLoginText(const char* ticket) {
  return std::string("ugbcxpemj:5596768672**ybbz=9**ywn=") + (ticket ? ticket : "");
}

std::vector<std::uint8_t> QrBitmapFile(int width, const unsigned char* modules, std::size_t moduleCount) {
  if (width < 1 || width > kLargestSymbol || !modules) return {};
  const std::size_t w = static_cast<std::size_t>(width);
  if (moduleCount < w * w) return {};
  const std::size_t side = w * kPixelsPerModule;
  // A module adds 4 pixels of 3 bytes, 12 bytes, to a row, so the four-byte row alignment of
  // bitmaps needs no padding; 3 pixels a module would break this for some widths.
  const std::size_t rowBytes = side * 3;  // always a multiple of 4
  const std::size_t dataSize = rowBytes * side;
  // All pixels start white; zeroing the header then leaves the fields not set below, compression
  // among them, at 0.
  std::vector<std::uint8_t> file(54 + dataSize, 0xFF);
  std::memset(file.data(), 0, 54);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, static_cast<std::uint32_t>(dataSize + 54));
  Put32(file, 10, 54);
  Put32(file, 14, 40);
  Put32(file, 18, static_cast<std::uint32_t>(side));
  // The negative height marks the first stored row as the top one; 21 modules give -84.
  Put32(file, 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(side)));  // top-down rows
  Put16(file, 26, 1);
  Put16(file, 28, 24);
  for (std::size_t r = 0; r < w; ++r) {
    for (std::size_t c = 0; c < w; ++c) {
      if (!(modules[r * w + c] & 1)) continue;
      // The module at row 1, column 2 fills pixel rows 4 to 7, 12 bytes in each from byte 24 of
      // the row.
      for (std::size_t y = r * kPixelsPerModule; y < (r + 1) * kPixelsPerModule; ++y)
        std::memset(&file[54 + y * rowBytes + c * kPixelsPerModule * 3], 0, kPixelsPerModule * 3);
    }
  }
  return file;
}

QrResult WriteQrPicture(const std::string& text, const std::string& nativePath) {
  HMODULE library = LoadLibraryW(L"qrcodelib.dll");
  if (!library) return QrResult::kNoLibrary;
  auto encode = reinterpret_cast<EncodeString>(GetProcAddress(library, "QRcode_encodeString"));
  auto release = reinterpret_cast<FreeSymbol>(GetProcAddress(library, "QRcode_free"));
  if (!encode) {
    CtrelmLogger::Instance()->Log(1, "Cannot load symbol create: ");
    return QrResult::kNoLibrary;
  }
  QrSymbol* symbol = encode(text.c_str(), 0, kLevelH, kHint8Bit, 1);
  if (!symbol) return QrResult::kNoSymbol;
  std::vector<std::uint8_t> file;
  try {
    const std::size_t w = symbol->width > 0 ? static_cast<std::size_t>(symbol->width) : 0;
    file = QrBitmapFile(symbol->width, symbol->data, w * w);
  } catch (const std::bad_alloc&) {
    if (release) release(symbol);
    return QrResult::kNoMemory;
  }
  // The pixels are copied by now, so the paths below need no release.
  if (release) release(symbol);
  if (file.empty()) return QrResult::kNoSymbol;
  // Written beside and renamed over: a reader never sees half a picture.
  const std::string temporary = nativePath + ".part";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return QrResult::kNotWritten;
  std::size_t done = 0;
  // A write may take only part of the bytes, so the loop goes on from there; an error leaves done
  // short, which counts as a failure below.
  while (done < file.size()) {
    const ssize_t n = ::write(fd, file.data() + done, file.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Closing can report a late write error, so it counts too before the rename.
  const bool closed = ::close(fd) == 0;
  const bool whole = done == file.size() && closed;
  if (!whole || ::rename(temporary.c_str(), nativePath.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return QrResult::kNotWritten;
  }
  return QrResult::kWritten;
}
