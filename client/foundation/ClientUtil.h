#pragma once
// The client's small shared services: text conversions, folders, pictures from the
// program's resources, the pedometer day key, string splitting, the browser, HTTP
// downloads, the IPv4 address test and the connectivity test.
//
// Narrow texts are in the ANSI code page (GBK). Every conversion goes through the
// platform's per-thread converters: nothing switches the process locale, and nothing
// is cut without the caller being told.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Windows.h"

#ifndef E_INVALIDARG
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057))
#endif

class CGdiPlusBitmap;

// Raised by CClientUtil::PedometerDayKey for a text that is not a valid date.
struct CDayKeyError {
  HRESULT hr;
};

// A 32-bit picture's pixels in memory, as PremultiplyAlpha works on them (B, G, R, A).
struct ImagePixels {
  BYTE* bits = nullptr;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int pitch = 0;  // bytes a row
};

// UTF-8 of a wide text with its terminating zero: size() is the byte count + 1.
void WideToUtf8String(const wchar_t* text, std::string& out);
// The text in the "chs" (GBK) code page, converted per thread.
std::string WideToChsString(const wchar_t* text);
// Converts with the terminator into `out`; null (and out[0] = 0 when out exists) when an
// argument is null, the code page is unknown or the result does not fit.
char* WideToMultiByteBuf(char* out, const wchar_t* text, int outSize, UINT codePage);
// ANSI conversion without terminator into at most outSize bytes; the bytes written, or
// -1 (nothing written) when the result does not fit.
int WideToAnsiBuf(char* out, const wchar_t* text, int outSize);
// A new zeroed array holding the ANSI conversion and its terminator; delete[] it.
char* CStringToAnsiArray(const wchar_t* text);

bool FolderExists(const char* path);
BOOL CreateFolder(const char* path);

// Creates a picture from a resource of the program; false when the resource is missing
// or does not decode.
bool LoadGdiplusImage(UINT id, LPCWSTR type, CGdiPlusBitmap& image);

// Connectivity. The client is online when either answers true.
bool IsInternetReachable();
bool HasDefaultRoute();
// The routing-table test on the text of /proc/net/route.
bool RouteTableHasDefault(const std::string& table);
// The probe pages: "/version.html" on the web-site host, "/pong.html" on the outside
// probe host. Both hosts are settings ("WebSiteHost", "ProbeHost" in the client's key).
std::vector<std::wstring> ProbeUrls();
// The web site's host (the setting "WebSiteHost").
std::wstring WebSiteHost();

class CClientUtil {
 public:
  // Cut to count - 1 characters and terminated; false when it was cut (or the text does
  // not convert); nothing happens for a null text or buffer.
  static bool AnsiToWideBuf(wchar_t* out, int count, const char* text);
  // OEM code page with terminator; false, nothing written, when it does not fit.
  static bool WideToOemBuf(const wchar_t* text, char* out, int outSize);
  static CString AnsiToCString(const char* text);
  static CStringA WideToAcpString(const wchar_t* text);

  static bool ContainsText(const std::vector<CString>& list, const CString& text);
  static std::vector<std::string> SplitString(const std::string& text, const std::string& separator);
  // YYYYMMDD of the pedometer day (02:00 to 02:00) of "year/month/day h:m:s"; throws
  // CDayKeyError with E_FAIL or E_INVALIDARG.
  static CStringA PedometerDayKey(const char* dateTime);
  static bool IsValidIpAddress(const char* text);

  // The running program's folder with a trailing separator.
  static CString GetProgramFolder();
  static bool LoadImageFromResource(CGdiPlusBitmap& image, UINT id, LPCWSTR type);
  static void PremultiplyAlpha(ImagePixels& image);

  // Opens an http or https address in the user's browser; nothing is reported.
  static void OpenUrlInBrowser(const char* url);
  // HTTP GET into the file: true only when the whole body arrived with status 200. The
  // body goes to a temporary file beside the target, is checked against Content-Length
  // and renamed over the target at the end; a failure leaves no file behind.
  static BOOL DownloadToFile(const wchar_t* url, const wchar_t* path);
};

class COsInfo {
 public:
  static bool IsWow64();
  // The name of the system's version as the platform reports it.
  static CString GetWindowsName();
  // The name for a major.minor version (table of the Windows releases).
  static CString WindowsNameOf(DWORD major, DWORD minor);
  // Appends a long description of the running system (distribution, kernel, machine).
  static bool GetWindowsDescription(CString& out);
};
