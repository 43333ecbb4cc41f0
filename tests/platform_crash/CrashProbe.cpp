// Started by the crash tests. With "check" or the report-mode marker as its argument it
// takes the inherited report as a program's main would and writes, to
// $TRELM_CRASH_RECEIVED, "none" or "report", the report's path and its text, then
// whether descriptor 3 is still open. Otherwise it installs the crash handler with the
// report folder $TRELM_CRASH_FOLDER and crashes the way its argument names.
//
// The crashing functions are kept from the sanitizers, which would otherwise report
// the fault themselves instead of letting it happen.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "platform/crash/Crash.h"
#include "platform/win/Thread.h"
#include "platform/win/Wait.h"

namespace {

#define CRASHING __attribute__((noinline, no_sanitize("undefined"), no_sanitize_address))

CRASHING void WriteNull() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

// The stack runs out long before the depth reaches its limit.
CRASHING int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == std::numeric_limits<int>::max()) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

// Both sides unknown to the compiler, which would otherwise replace 1 / x by a compare.
CRASHING void DivideByZero() {
  volatile int numerator = 1, zero = 0;
  volatile int result = numerator / zero;
  (void)result;
}

// Reading a shared mapping beyond the end of its (empty) file.
CRASHING void ReadPastFileEnd() {
  int fd = memfd_create("crash-probe", 0);
  auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
  (void)page[0];
}

CRASHING void IllegalInstruction() { __builtin_trap(); }

DWORD EndQuietly(void*) { return 0; }

DWORD CrashOnThread(void* how) {
  if (std::strcmp(static_cast<const char*>(how), "overflow") == 0) Recurse(0);
  WriteNull();
  return 0;
}

// Two threads that fault at nearly the same moment.
std::atomic<int> g_ready{0};
DWORD CrashTogether(void*) {
  ++g_ready;
  while (g_ready.load() < 2) {
  }
  WriteNull();
  return 0;
}

void RunOnThreads(LPTHREAD_START_ROUTINE body, void* argument, int count) {
  HANDLE threads[2];
  for (int i = 0; i < count; ++i) threads[i] = CreateThread(nullptr, 0, body, argument, 0, nullptr);
  WaitForMultipleObjects(static_cast<DWORD>(count), threads, TRUE, INFINITE);
}

int Receive(const char* folder) {
  auto report = plat::crash::TakeInheritedReport(folder ? folder : "");
  bool stillOpen = fcntl(plat::crash::kReportDescriptor, F_GETFD) != -1;
  const char* received = std::getenv("TRELM_CRASH_RECEIVED");
  if (!received) return 1;
  std::ofstream out(std::string(received) + ".tmp", std::ios::binary);
  out << (report ? "report\n" + report->path + "\n" + report->text : std::string("none\n"));
  out << (stillOpen ? "\nfd3:open\n" : "\nfd3:closed\n");
  out.close();
  return std::rename((std::string(received) + ".tmp").c_str(), received) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = std::getenv("TRELM_CRASH_FOLDER");
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "check" || mode == plat::crash::kReportModeArgument) return Receive(folder);
  if (!folder || !plat::crash::Install({folder, {}})) return 2;
  if (mode == "null") WriteNull();
  if (mode == "abort") std::abort();
  if (mode == "overflow") Recurse(0);
  if (mode == "divide") DivideByZero();
  if (mode == "bus") ReadPastFileEnd();
  if (mode == "ill") IllegalInstruction();
  if (mode == "after-thread") {
    // A thread that had its own signal stack has ended and given it back.
    RunOnThreads(EndQuietly, nullptr, 1);
    WriteNull();
  }
  if (mode == "thread") RunOnThreads(CrashOnThread, const_cast<char*>("null"), 1);
  if (mode == "thread-overflow") RunOnThreads(CrashOnThread, const_cast<char*>("overflow"), 1);
  if (mode == "two-threads") RunOnThreads(CrashTogether, nullptr, 2);
  return 0;
}
