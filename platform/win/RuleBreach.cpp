/*
 * Takes reports of broken threading rules and hands each, with its stacks, to one process-wide
 * handler or else to standard error. Stacks are saved as bare frame addresses and turned into text
 * later, through the symbol table and the C++ demangler. Installing, swapping and reading the
 * handler share one lock; the switch and the count are plain atomics.
 */
#include "platform/win/RuleBreach.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace plat::rules {
namespace {

std::atomic<int> g_forced{-1};  // -1: as the environment says
std::atomic<int> g_breaches{0};

// Built at first use, so a breach reported during static initialisation finds it ready.
std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}

// Shared so a breach reported while another thread swaps the handler keeps the one it took.
std::shared_ptr<BreachHandler>& Handler() {
  static std::shared_ptr<BreachHandler> handler;
  return handler;
}

// Read once, at the first call, and kept; an empty value or "0" means off.
bool EnvironmentSaysOn() {
  static const bool on = [] {
    const char* test = std::getenv("TRELM_TEST");
    return test && *test && std::string(test) != "0";
  }();
  return on;
}

// "module(mangled+0x12) [0x...]" -> "module(Demangled+0x12) [0x...]"
std::string Demangled(const char* symbol) {
  std::string line(symbol);
  const auto open = line.find('(');
  const auto plus = line.find('+', open == std::string::npos ? 0 : open);
  // A frame without a symbol, as in "module(+0x12)", has nothing to demangle and is returned
  // unchanged.
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                              std::free);
  // A plain C name such as "main" may be refused by the demangler; the line then keeps it as it
  // was.
  if (status != 0 || !name) return line;
  return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

void WriteToStandardError(const Breach& breach) {
  std::string text = "rule broken: " + breach.rule + ": " + breach.what + "\n" + breach.stack;
  if (!breach.otherStack.empty()) text += "the other party:\n" + breach.otherStack;
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool ChecksOn() {
  const int forced = g_forced.load(std::memory_order_relaxed);
  return forced >= 0 ? forced != 0 : EnvironmentSaysOn();
}

void ForceChecks(bool on) { g_forced.store(on ? 1 : 0, std::memory_order_relaxed); }

// The added one drops this function's own frame.
std::string CurrentStack(int skip) { return SavedStack::Here(skip + 1).Text(); }

SavedStack SavedStack::Here(int skip) {
  SavedStack stack;
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  // Frame 0 is this function.
  for (int i = 1 + std::max(skip, 0); i < count; ++i) stack.frames_[stack.count_++] = frames[i];
  return stack;
}

std::string SavedStack::Text() const {
  std::string text;
  if (count_ == 0) return text;
  // backtrace_symbols returns a single block holding the pointers and their strings, so one free
  // releases it all.
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames_, count_), std::free);
  if (!symbols) return text;
  for (int i = 0; i < count_; ++i) text += "  " + Demangled(symbols.get()[i]) + "\n";
  return text;
}

void Report(const char* rule, std::string what, std::string otherStack) {
  if (!ChecksOn()) return;
  g_breaches.fetch_add(1, std::memory_order_relaxed);
  // The 1 leaves out Report itself: Here gets 2 and starts at frame 3, past Here, CurrentStack and
  // Report, when each has its own frame.
  Breach breach{rule, std::move(what), CurrentStack(1), std::move(otherStack)};
  // The handler is copied under the lock but called outside it, because the mutex is not recursive
  // and a handler may itself report or install another.
  std::shared_ptr<BreachHandler> handler;
  {
    std::lock_guard<std::mutex> guard(HandlerLock());
    handler = Handler();
  }
  // WithBreachHandler can store an empty function behind a non-null pointer, so both are tested.
  if (handler && *handler) {
    (*handler)(breach);
  } else {
    WriteToStandardError(breach);
  }
}

void SetBreachHandler(BreachHandler handler) {
  std::lock_guard<std::mutex> guard(HandlerLock());
  Handler() = handler ? std::make_shared<BreachHandler>(std::move(handler)) : nullptr;
}

int BreachCount() { return g_breaches.load(std::memory_order_relaxed); }

void WithBreachHandler(const BreachHandler& handler, const std::function<void()>& body) {
  std::shared_ptr<BreachHandler> before;
  {
    std::lock_guard<std::mutex> guard(HandlerLock());
    before = Handler();
    Handler() = std::make_shared<BreachHandler>(handler);
  }
  // Runs unlocked, so that breaches inside it can reach the handler.
  body();
  std::lock_guard<std::mutex> guard(HandlerLock());
  // Also undoes a SetBreachHandler call made by the body.
  Handler() = before;
}

}  // namespace plat::rules
