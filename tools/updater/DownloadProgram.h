#pragma once
// The download program that arrives in the package: other running copies, and its start.
#include <string>

#include "platform/win/Types.h"

constexpr const char* kDownloadProgramName = "trelmUpdateDownload.exe";

// Walks the running processes in snapshot order; of two or more named exactly
// "trelmUpdateDownload.exe" the second met is terminated with exit code 1 and waited
// for. False when the process list cannot be read.
bool EndSecondDownloadProgram();

// Starts the program (a Windows-shaped path) directly: no shell, no arguments but its
// path, no inherited descriptors beyond the standard three, in the updater's folder
// and environment, without waiting or keeping its handles. 0, or the system's error
// code of the failed start.
DWORD StartDownloadProgram(const std::wstring& program);
