/*
 * Holds the client's small helpers for text conversion, folders, dates, addresses and pictures.
 * The text conversions rest on the plat converters or on WideCharToMultiByte, and differ mainly in
 * who owns the result and what happens when it does not fit: the versions that fill a caller's
 * buffer report failure, while the ones returning a string or a new array size it to the text. The
 * functions share no state, so they can be called in any order.
 */
#include "ClientUtil.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "GdiPlusBitmap.h"
#include "platform/shell/ShellApi.h"

namespace {

// The bytes `text` needs in a code page with its terminator, or 0 when it cannot be
// converted.
int NeededBytes(UINT codePage, const wchar_t* text) {
  // The length -1 makes the count include the terminator; a null buffer of size 0 asks for the
  // size only.
  return WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
}

}  // namespace

void WideToUtf8String(const wchar_t* text, std::string& out) {
  out = plat::WideToUtf8(text ? text : L"");
  out.push_back('\0');
}

std::string WideToChsString(const wchar_t* text) {
  // The "chs" locale's multibyte code page is GBK; the per-thread converter gives the
  // same bytes without touching the process locale.
  return plat::WideToGbk(text ? text : L"");
}

char* WideToMultiByteBuf(char* out, const wchar_t* text, int outSize, UINT codePage) {
  if (!out || outSize <= 0) return nullptr;
  out[0] = 0;
  if (!text) return nullptr;
  if (WideCharToMultiByte(codePage, 0, text, -1, out, outSize, nullptr, nullptr) == 0) {
    // A failed conversion may already have written part of the text, so the buffer is emptied
    // again.
    out[0] = 0;
    return nullptr;
  }
  return out;
}

int WideToAnsiBuf(char* out, const wchar_t* text, int outSize) {
  if (!out || !text || outSize <= 0) return -1;
  std::string gbk = plat::WideToGbk(text);
  // An exact fit is accepted because no terminator is written: two Chinese characters of 2 bytes
  // each fit an outSize of 4. Callers must take the length from the result.
  if (gbk.size() > static_cast<size_t>(outSize)) return -1;
  std::memcpy(out, gbk.data(), gbk.size());
  return static_cast<int>(gbk.size());
}

char* CStringToAnsiArray(const wchar_t* text) {
  std::string gbk = plat::WideToGbk(text ? text : L"");
  // The parentheses zero the array, so the two spare bytes end the text.
  char* copy = new char[gbk.size() + 2]();
  std::memcpy(copy, gbk.data(), gbk.size());
  return copy;
}

bool FolderExists(const char* path) {
  if (!path || !*path) return false;
  size_t n = std::strlen(path);
  // A search for "x\" finds nothing, so a trailing separator never names a folder.
  if (path[n - 1] == '\\' || path[n - 1] == '/') return false;
  DWORD a = GetFileAttributesA(path);
  // A plain file has attributes too, so the directory bit decides.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BOOL CreateFolder(const char* path) { return path ? CreateDirectoryA(path, nullptr) : FALSE; }

bool CClientUtil::AnsiToWideBuf(wchar_t* out, int count, const char* text) {
  if (!out || !text || count <= 0) return false;
  bool ok = true;
  std::wstring wide = plat::GbkToWide(text, &ok);
  // One place is kept for the terminator: count 4 and "hello" store "hel", and the result is false
  // because 3 is not 5.
  size_t keep = std::min(wide.size(), static_cast<size_t>(count - 1));
  std::wmemcpy(out, wide.data(), keep);
  out[keep] = 0;
  return ok && keep == wide.size();
}

bool CClientUtil::WideToOemBuf(const wchar_t* text, char* out, int outSize) {
  if (!text || !out || outSize <= 0) return false;
  // Measured first, so that a text that is too long leaves the buffer untouched.
  int need = NeededBytes(CP_OEMCP, text);
  if (need <= 0 || need > outSize) return false;
  return WideCharToMultiByte(CP_OEMCP, 0, text, -1, out, outSize, nullptr, nullptr) > 0;
}

CString CClientUtil::AnsiToCString(const char* text) {
  // The whole text: nothing here needs a fixed buffer, so nothing is cut.
  return text ? CString(plat::GbkToWide(text).c_str()) : CString();
}

CStringA CClientUtil::WideToAcpString(const wchar_t* text) {
  return text ? CStringA(plat::WideToGbk(text).c_str()) : CStringA();
}

bool CClientUtil::ContainsText(const std::vector<CString>& list, const CString& text) {
  for (const CString& entry : list)
    if (entry == text) return true;
  return false;
}

// Empty pieces at the front or in the middle are kept, but an empty last piece is dropped: "a,,b,"
// gives "a", "" and "b". An empty separator would match without moving start forward and loop for
// ever, so it is handled apart and gives the text whole.
std::vector<std::string> CClientUtil::SplitString(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

// Starts from midnight of the given date and steps back a day for hours 0 and 1: "2024/3/1
// 1:30:00" gives "20240229". A text without three date numbers, or with one out of range, raises
// E_FAIL; a year above 3000 or a failed time conversion raises E_INVALIDARG.
CStringA CClientUtil::PedometerDayKey(const char* dateTime) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!dateTime || std::sscanf(dateTime, "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) < 3)
    throw CDayKeyError{E_FAIL};
  if (y < 1900 || mo < 1 || mo > 12 || d < 1 || d > 31) throw CDayKeyError{E_FAIL};
  if (y > 3000) throw CDayKeyError{E_INVALIDARG};
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) throw CDayKeyError{E_INVALIDARG};
  // A pedometer day starts at 02:00: the first two hours belong to the day before.
  if (h == 0 || h == 1) t -= 86400;
  std::tm local{};
  if (!localtime_r(&t, &local)) throw CDayKeyError{E_INVALIDARG};
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  // Takes year, month and day by position, which leaves out the dashes and the time.
  std::string key = std::string(text, 4) + std::string(text + 5, 2) + std::string(text + 8, 2);
  return CStringA(key.c_str());
}

bool CClientUtil::IsValidIpAddress(const char* text) {
  if (!text) return false;
  in_addr_t a = inet_addr(text);
  if (a == 0 || a == INADDR_NONE) return false;
  std::vector<int> parts;
  const char* p = text;
  parts.push_back(std::atoi(p));
  while ((p = std::strchr(p, '.')) != nullptr) {
    ++p;
    parts.push_back(std::atoi(p));
  }
  if (parts.size() != 4 || parts.front() == 0 || parts.back() == 0) return false;
  for (int v : parts)
    if (v == 255) return false;
  return true;
}

CString CClientUtil::GetProgramFolder() {
  std::string folder = plat::ProgramFolder();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return CString(plat::Utf8ToWide(folder).c_str());
}

bool CClientUtil::LoadImageFromResource(CGdiPlusBitmap& image, UINT id, LPCWSTR type) {
  image.Empty();
  return image.Load(id, type);
}

// Works in place and must run once per picture, since a second pass would darken it again. A
// picture that is not 32-bit is left unchanged.
void CClientUtil::PremultiplyAlpha(ImagePixels& image) {
  if (image.bitsPerPixel != 32 || !image.bits || image.width <= 0 || image.height <= 0) return;
  for (int y = 0; y < image.height; ++y) {
    // Each row starts from the pitch, which may be larger than width * 4.
    BYTE* px = image.bits + static_cast<size_t>(y) * image.pitch;
    for (int x = 0; x < image.width; ++x, px += 4) {
      unsigned a = px[3];
      if (a == 255) continue;
      // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      // At alpha 0 the colour becomes 0.
      for (int c = 0; c < 3; ++c) px[c] = static_cast<BYTE>((px[c] * a + 127) / 255);
    }
  }
}

void CClientUtil::OpenUrlInBrowser(const char* url) {
  if (!url || !*url) return;
  // The desktop's handler opens the page; only http and https addresses are passed on.
  plat::OpenUrlInBrowser(plat::GbkToUtf8(url));
}

bool LoadGdiplusImage(UINT id, LPCWSTR type, CGdiPlusBitmap& image) { return image.Load(id, type); }
