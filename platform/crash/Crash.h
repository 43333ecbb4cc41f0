#pragma once
// What stands in for an unhandled-exception filter and a minidump: a handler for the
// signals that end a program by a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT)
// writes a report file and starts the program again in report mode, which hands the
// report on. The crashed process waits for that program and then ends by its signal.
//
//   int main() {
//     std::string logs = ...;                            // the log folder (native path)
//     if (auto report = plat::crash::TakeInheritedReport(logs)) return RunReportMode(*report);
//     plat::crash::Install({logs});
//     ...
//   }
//
// Report mode is reachable only from the handler: the report arrives on an inherited
// descriptor, and a start with the marker argument alone reads nothing.
#include <optional>
#include <string>
#include <vector>

namespace plat::crash {

// The argument that marks a start in report mode, and the descriptor the report file
// arrives on (open for reading, offset 0).
inline constexpr const char* kReportModeArgument = "--crash-report";
inline constexpr int kReportDescriptor = 3;

struct Options {
  // Where reports are written (native path; made when missing).
  std::string reportFolder;
  // The report-mode program's argument list, the first its absolute path. Empty:
  // this program (plat::ProgramFile()) and kReportModeArgument.
  std::vector<std::string> reportModeArguments;
};

// Installs the handlers on an alternate signal stack of the calling thread (call it
// early, from the main thread: threads started later through CreateThread get one of
// their own), with everything the handler needs prepared now: the folder opened, the
// report-mode program's arguments and this moment's environment copied, the local
// time's offset from UTC taken, and backtrace() warmed up. False, with nothing
// installed, when the folder cannot be made or opened, the stack cannot be set up, or
// handlers were installed already.
//
// The report, named after the local time as "2024-05-01 13-45-07-123.crash" (a
// "-<thread id>" before ".crash" should that name exist), is text lines:
//   program: <path>   process: <pid>   thread: <thread id>
//   signal: SIGSEGV (11)   code: SEGV_MAPERR (1)   address: 0x...   pc: 0x...
//   time: 2024-05-01 13-45-07-123   seconds: <since 1970, UTC>
//   backtrace:   then one line per frame: module(function+offset)[address]
bool Install(const Options& options);

// Gives the calling thread its own alternate signal stack once handlers are installed,
// so that a stack overflow on it is reported too; a no-op before. The platform's
// thread start calls it; the stack is released when the thread ends.
void PrepareThread();

struct Report {
  std::string path;  // the report file
  std::string text;
};

// In report mode (the marker among this process's arguments and, on
// kReportDescriptor, a regular file inside `reportFolder`): the report, the
// descriptor closed after reading. Nothing otherwise, and the descriptor is not touched.
std::optional<Report> TakeInheritedReport(const std::string& reportFolder);

}  // namespace plat::crash
