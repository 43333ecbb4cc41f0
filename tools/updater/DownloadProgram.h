#pragma once
// The download program that arrives in the package: other running copies, and its start.
#include <string>

constexpr const char* kDownloadProgramName = "trelmUpdateDownload.exe";

// Walks the running processes in process-id order; of two or more named exactly
// "trelmUpdateDownload.exe" the second met is killed and waited for. False when the
// process list cannot be read.
bool EndSecondDownloadProgram();

// Starts the program directly (no shell, no arguments but its path, no inherited
// descriptors beyond the standard three), in the updater's folder and environment,
// without waiting. 0, or the error number of the failed start.
int StartDownloadProgram(const std::string& nativePath);
