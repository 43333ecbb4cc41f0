#pragma once
// Unpacking the downloaded package into the download folder and checking it, all before
// the client is told to close: every entry must unpack whole and inside the folder, the
// unpacked total stays under a limit, both members are there and the download program
// carries the publisher's signature. False (after a log line) for any failure.
#include <string>

constexpr unsigned long long kMaxUnpackedBytes = 512ull * 1024 * 1024;
constexpr const wchar_t* kSetupMember = L"trelm_setup.exe";
constexpr const wchar_t* kDownloadMember = L"trelmUpdateDownload.exe";

bool UnpackAndCheckPackage(const std::wstring& downloadDir, const std::wstring& packagePath);
// The unpacking alone (every entry, stopping at the first failure); the archive code.
int UnpackPackage(const std::wstring& downloadDir, const std::wstring& packagePath);
