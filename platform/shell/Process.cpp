/*
 * Implements the Win32 process calls on top of spawned children and pidfds. CreateProcessW and
 * WinExec build a StartRequest with Prepare, while the native entry points fill one themselves;
 * both then go through Start, which spawns the child, wraps it in a ProcessObject and registers
 * that with the watch. The watch later reaps the child and signals the object, so closing a handle
 * does not affect the process. OpenProcess builds the same kind of object for a process it did not
 * start.
 */
#include "platform/shell/Process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shell/CommandLine.h"
#include "platform/shell/Pidfd.h"
#include "platform/shell/ProcessObject.h"
#include "platform/shell/ProcessWatch.h"
#include "platform/shell/Spawn.h"
#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Folders.h"

namespace plat {
namespace {

// The main thread of a started process: it ends with the process.
class MainThreadObject : public KernelObject {
 public:
  explicit MainThreadObject(std::shared_ptr<ProcessObject> process) : process_(std::move(process)) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD threadId) const override { return process_->IsSignaled(threadId); }

 private:
  // Shared ownership keeps the process object and its pidfd alive when the thread handle is the
  // last one open.
  const std::shared_ptr<ProcessObject> process_;
};

// An empty folder leaves the child in this process's current folder, as SpawnProgram adds a chdir
// only for a non-empty one.
struct StartRequest {
  std::string file;
  std::vector<std::string> arguments;
  std::string folder;
};

// Program and argument list of a CreateProcess or WinExec call.
bool Prepare(LPCWSTR applicationName, LPCWSTR commandLine, StartRequest* request) {
  std::vector<std::wstring> arguments = SplitCommandLine(commandLine ? commandLine : L"");
  // With a command line of a.exe "b c" and no application name, the program is a.exe and the list
  // is {a.exe, b c}. A given application name picks the file, but the child's first argument still
  // comes from the command line.
  std::wstring program = applicationName ? std::wstring(applicationName) : arguments.empty() ? L"" : arguments.front();
  // SpawnProgram refuses an empty argument list with EINVAL, so the name itself becomes the first
  // argument.
  if (arguments.empty() && applicationName) arguments.push_back(applicationName);
  request->file = ProgramFileFor(program);
  if (request->file.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  for (const std::wstring& argument : arguments) request->arguments.push_back(WideToUtf8(argument));
  return true;
}

// Starts the program and hands the process to the watch, which reaps it when it ends.
std::shared_ptr<ProcessObject> Start(const StartRequest& request) {
  SpawnedProcess spawned;
  if (int error = SpawnProgram(request.file, request.arguments, request.folder, &spawned)) {
    SetLastError(ErrorFromErrno(error));
    return nullptr;
  }
  // The object owns the pidfd from here and closes it when destroyed, so the failure path below
  // must not close it.
  auto process = std::make_shared<ProcessObject>(spawned.pidfd, spawned.pid, ProcessObject::Origin::Started,
                                                 PROCESS_ALL_ACCESS);
  if (!WatchProcess(process)) {
    // Nobody would reap it: end it here rather than leave a zombie behind.
    pidfd_send_signal(spawned.pidfd, SIGKILL, nullptr, 0);
    while (waitpid(spawned.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return process;
}

bool FolderExists(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

BOOL StartDetached(const std::string& file, const std::vector<std::string>& arguments) {
  // The returned pointer is dropped at once; the watch's own reference keeps the object until the
  // child is reaped.
  return Start(StartRequest{file, arguments, {}}) ? TRUE : FALSE;
}

HANDLE StartFollowed(const std::string& file, const std::vector<std::string>& arguments) {
  auto process = Start(StartRequest{file, arguments, {}});
  return process ? NewHandle(process) : nullptr;
}

}  // namespace plat

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation) {
  if (!processInformation || (!applicationName && !commandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (environment || (creationFlags & CREATE_SUSPENDED) || (startupInfo && (startupInfo->dwFlags & STARTF_USESTDHANDLES))) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  plat::StartRequest request;
  if (!plat::Prepare(applicationName, commandLine, &request)) return FALSE;
  if (currentDirectory) {
    request.folder = plat::NativePath(currentDirectory);
    // Checked up front because a failed chdir in the child would come back from the spawn as
    // ENOENT, the same error as for a missing program.
    if (!plat::FolderExists(request.folder)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
  }
  auto process = plat::Start(request);
  if (!process) return FALSE;
  processInformation->hProcess = plat::NewHandle(process);
  processInformation->hThread = plat::NewHandle(std::make_shared<plat::MainThreadObject>(process));
  processInformation->dwProcessId = static_cast<DWORD>(process->pid());
  processInformation->dwThreadId = static_cast<DWORD>(process->pid());
  return TRUE;
}

UINT WinExec(LPCSTR commandLine, UINT) {
  if (!commandLine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  plat::StartRequest request;
  std::wstring wide = plat::GbkToWide(commandLine);
  if (!plat::Prepare(nullptr, wide.c_str(), &request) || !plat::Start(request)) {
    // ERROR_BAD_EXE_FORMAT is 193, which a caller would take for success, so it becomes 11.
    // ERROR_ACCESS_DENIED (5) becomes 0 and stays readable through GetLastError.
    DWORD error = GetLastError();
    // Small codes would read as success above 31.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? error
           : error == ERROR_BAD_EXE_FORMAT                                 ? ERROR_BAD_FORMAT
                                                                           : 0;
  }
  return 33;
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
  int pidfd = processId ? pidfd_open(static_cast<pid_t>(processId), 0) : -1;
  if (pidfd < 0) {
    // errno is meaningful only when pidfd_open ran, so id 0 is tested first. An id such as
    // 0xFFFFFFFF turns into -1 and gives EINVAL.
    SetLastError(processId == 0 || errno == ESRCH || errno == EINVAL ? ERROR_INVALID_PARAMETER : plat::ErrorFromErrno(errno));
    return nullptr;
  }
  // Signal 0 asks only whether this user may signal the process at all.
  if ((desiredAccess & PROCESS_TERMINATE) && pidfd_send_signal(pidfd, 0, nullptr, 0) != 0 && errno == EPERM) {
    // No object owns the pidfd yet, so it is closed by hand. A process that has just ended gives
    // ESRCH instead and is still opened.
    close(pidfd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto process = std::make_shared<plat::ProcessObject>(pidfd, static_cast<pid_t>(processId),
                                                      plat::ProcessObject::Origin::Opened, desiredAccess);
  if (!plat::WatchProcess(process)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The watch keeps just a weak reference to an opened process, so the object goes, and its
  // watching ends, with the last reference held elsewhere.
  return plat::NewHandle(process);
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
  auto process = plat::HandleObjectOrFail<plat::ProcessObject>(handle);
  if (!process) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!process->Allows(PROCESS_QUERY_INFORMATION) && !process->Allows(PROCESS_QUERY_LIMITED_INFORMATION)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return process->ExitCode(exitCode);
}

BOOL TerminateProcess(HANDLE handle, UINT exitCode) {
  auto process = plat::HandleObjectOrFail<plat::ProcessObject>(handle);
  return process ? process->Terminate(exitCode) : FALSE;
}
