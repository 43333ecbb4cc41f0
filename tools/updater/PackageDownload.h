#pragma once
// Where the package comes from and how it is fetched.
#include <string>

constexpr const wchar_t* kPackageName = L"trelmUpdatePackage.zip";
constexpr size_t kUrlDirBytes = 260;

// The directory (up to and including its last '/') of the last line of folder +
// "\UpdateUrl", in the ANSI code page, into a zero-filled 260-byte buffer. False when the
// file cannot be opened, or when the directory would not fit the buffer (a cut address
// would fetch from elsewhere).
bool ReadUpdateUrlBase(char* buffer, const std::wstring& folder);

// The address used when "UpdateUrl" cannot be read.
std::wstring DefaultPackageAddress();

// An HTTP GET of the address into the target file: 1 when the whole body was stored,
// else 0 (a body shorter than its Content-Length leaves the partial file).
int DownloadPackageFile(const std::wstring& address, const std::wstring& target);
