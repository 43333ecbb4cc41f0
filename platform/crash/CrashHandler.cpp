// The crash handler. Everything it uses is prepared by Install; inside the handler
// only async-signal-safe calls run (open, write, clock_gettime, _Fork, execve,
// waitpid, sigaction, raise, and backtrace once warmed up), since the process may
// have crashed while holding any lock, the allocator's included.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/crash/Crash.h"
#include "platform/crash/SignalSafeText.h"
#include "platform/win/Folders.h"
#include "platform/win/Time.h"

extern char** environ;

namespace plat::crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kAltStackSize = 256 * 1024;
constexpr int kMaxFrames = 64;

struct HandlerState {
  int folderFd = -1;
  std::string program;
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  std::vector<std::string> environment;
  std::vector<char*> envp;
  long utcOffset = 0;  // seconds; taken at install, as localtime() cannot run in a handler
};

std::atomic<HandlerState*> g_state{nullptr};
// The thread that reports; a second thread that crashes meanwhile waits for the end.
std::atomic<pid_t> g_reporter{0};

struct CodeName {
  int signal;  // 0: every signal
  int code;
  const char* name;
};
constexpr CodeName kCodeNames[] = {
    {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"}, {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"}, {SIGBUS, BUS_ADRALN, "BUS_ADRALN"},
    {SIGBUS, BUS_ADRERR, "BUS_ADRERR"},    {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},    {SIGFPE, FPE_INTDIV, "FPE_INTDIV"},
    {SIGFPE, FPE_INTOVF, "FPE_INTOVF"},    {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},    {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"},    {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"},    {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
    {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"},    {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"},    {0, SI_USER, "SI_USER"},
    {0, SI_TKILL, "SI_TKILL"},             {0, SI_QUEUE, "SI_QUEUE"},             {0, SI_KERNEL, "SI_KERNEL"},
};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Generic codes (sent, queued) hold for every signal; the others are small numbers
// that mean something for one signal only.
const char* CodeNameOf(int signal, int code) {
  for (const CodeName& entry : kCodeNames)
    if (entry.code == code && (entry.signal == 0 || entry.signal == signal)) return entry.name;
  return nullptr;
}

unsigned long long ProgramCounter(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (!uc) return 0;
#if defined(__x86_64__)
  return static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<unsigned long long>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

// The local time as "2024-05-01 13-45-07-123", from the offset taken at install.
void AddLocalStamp(SignalSafeText& text, const timespec& now, long utcOffset) {
  long long local = static_cast<long long>(now.tv_sec) + utcOffset;
  long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  long long ofDay = local - days * 86400;
  LONGLONG year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  text.AddPadded(static_cast<unsigned long long>(year), 4).Add("-").AddPadded(month, 2).Add("-").AddPadded(day, 2);
  text.Add(" ").AddPadded(static_cast<unsigned long long>(ofDay / 3600), 2).Add("-");
  text.AddPadded(static_cast<unsigned long long>(ofDay / 60 % 60), 2).Add("-");
  text.AddPadded(static_cast<unsigned long long>(ofDay % 60), 2).Add("-");
  text.AddPadded(static_cast<unsigned long long>(now.tv_nsec / 1'000'000), 3);
}

int CreateReportFile(const HandlerState& state, const SignalSafeText& stamp, pid_t thread) {
  SignalSafeText name;
  name.Add(stamp.c_str()).Add(".crash");
  int fd = openat(state.folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0 || errno != EEXIST) return fd;
  SignalSafeText other;
  other.Add(stamp.c_str()).Add("-").AddDecimal(thread).Add(".crash");
  return openat(state.folderFd, other.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

void WriteReport(int fd, const HandlerState& state, int signal, const siginfo_t* info, void* context, pid_t thread,
                 const SignalSafeText& stamp, const timespec& now) {
  SignalSafeText head;
  head.Add("program: ").Add(state.program.c_str()).Add("\n");
  head.Add("process: ").AddDecimal(getpid()).Add("\n");
  head.Add("thread: ").AddDecimal(thread).Add("\n");
  head.Add("signal: ").Add(SignalName(signal)).Add(" (").AddDecimal(signal).Add(")\n");
  const char* code = CodeNameOf(signal, info->si_code);
  head.Add("code: ").Add(code ? code : "").Add(code ? " (" : "(").AddDecimal(info->si_code).Add(")\n");
  head.Add("address: ").AddHex(reinterpret_cast<unsigned long long>(info->si_addr)).Add("\n");
  head.Add("pc: ").AddHex(ProgramCounter(context)).Add("\n");
  head.Add("time: ").Add(stamp.c_str()).Add("\n");
  head.Add("seconds: ").AddDecimal(now.tv_sec).Add("\n");
  head.Add("backtrace:\n");
  head.WriteTo(fd);
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  backtrace_symbols_fd(frames, count, fd);
}

void SetDefaultActions() {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

// Starts the report-mode program with the report on kReportDescriptor and waits
// until it has ended.
void RunReportMode(const HandlerState& state, int reportFd) {
  pid_t child = _Fork();  // unlike fork(), runs no atfork handlers (they take locks)
  if (child == 0) {
    SetDefaultActions();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (reportFd == kReportDescriptor) fcntl(reportFd, F_SETFD, 0);
    else if (dup2(reportFd, kReportDescriptor) < 0) _exit(127);
    close_range(kReportDescriptor + 1, ~0u, 0);
    execve(state.argv[0], state.argv.data(), state.envp.data());
    _exit(127);
  }
  if (child < 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Ends the process by the signal: its default action, delivered once the handler
// returns (a fault would also strike again when its instruction runs again).
void EndBy(int signal) {
  SetDefaultActions();
  raise(signal);
}

void OnCrash(int signal, siginfo_t* info, void* context) {
  const HandlerState* state = g_state.load();
  pid_t self = gettid();
  pid_t none = 0;
  if (!g_reporter.compare_exchange_strong(none, self)) {
    if (none != self)
      for (;;) pause();
    EndBy(signal);
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  SignalSafeText stamp;
  AddLocalStamp(stamp, now, state->utcOffset);
  int fd = CreateReportFile(*state, stamp, self);
  if (fd >= 0) {
    WriteReport(fd, *state, signal, info, context, self, stamp, now);
    RunReportMode(*state, fd);
    close(fd);
  }
  EndBy(signal);
}

// A thread's alternate signal stack, with a guard page below it so that running off
// its end faults (and ends the process) instead of writing over other memory. At the
// thread's end the stack it replaced (the sanitizer's, say) is put back.
class AltStack {
 public:
  bool Install() {
    if (mapping_) return true;
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, page + kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return false;
    mprotect(mapping, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, &previous_) != 0) {
      munmap(mapping, page + kAltStackSize);
      return false;
    }
    mapping_ = mapping;
    mapped_ = page + kAltStackSize;
    stack_ = stack.ss_sp;
    return true;
  }

  ~AltStack() {
    if (!mapping_) return;
    stack_t current{};
    sigaltstack(nullptr, &current);
    if (current.ss_sp != stack_) return;  // replaced since: no longer ours to take away
    if (previous_.ss_flags & SS_DISABLE) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    } else {
      sigaltstack(&previous_, nullptr);
    }
    munmap(mapping_, mapped_);
  }

 private:
  void* mapping_ = nullptr;  // the guard page, then the stack
  std::size_t mapped_ = 0;
  void* stack_ = nullptr;
  stack_t previous_{};
};

bool InstallAltStack() {
  thread_local AltStack stack;
  return stack.Install();
}

}  // namespace

void PrepareThread() {
  if (g_state.load()) InstallAltStack();
}

bool Install(const Options& options) {
  static std::atomic<bool> installing{false};
  if (installing.exchange(true)) return false;
  auto* state = new HandlerState;
  auto fail = [&] {
    if (state->folderFd >= 0) close(state->folderFd);
    delete state;
    installing = false;
    return false;
  };
  if (options.reportFolder.empty() || !MakeFolders(options.reportFolder)) return fail();
  state->folderFd = open(options.reportFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (state->folderFd < 0) return fail();
  state->program = ProgramFile();
  state->arguments = options.reportModeArguments;
  if (state->arguments.empty()) state->arguments = {state->program, kReportModeArgument};
  if (state->arguments.front().empty() || state->arguments.front().front() != '/') return fail();
  for (std::string& argument : state->arguments) state->argv.push_back(argument.data());
  state->argv.push_back(nullptr);
  for (char** entry = environ; entry && *entry; ++entry) state->environment.emplace_back(*entry);
  for (std::string& entry : state->environment) state->envp.push_back(entry.data());
  state->envp.push_back(nullptr);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  state->utcOffset = local.tm_gmtoff;
  // The first backtrace() loads the unwinder; that must not happen in the handler.
  void* frames[4];
  backtrace(frames, 4);
  if (!InstallAltStack()) return fail();

  g_state = state;
  struct sigaction action{};
  action.sa_sigaction = OnCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // With every crash signal blocked while the handler runs, a fault inside it gets
  // the default action at once instead of entering the handler again.
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
  return true;
}

}  // namespace plat::crash
