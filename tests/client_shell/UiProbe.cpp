#include "UiProbe.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "ShellTestSupport.h"
#include "platform/win/Clock.h"
#include "testkit/sim/common/DeviceActivity.h"

namespace shelltest {
namespace {

// Real time a thread that keeps still without answering must have kept still: far longer
// than a loaded machine keeps a thread from a lock or a message another thread owes it.
constexpr int kStillSlices = 50;
constexpr auto kSlice = std::chrono::milliseconds(100);

}  // namespace

UiProbe::UiProbe(ClientWindows& client, std::function<void(const std::string&)> late,
                 std::function<std::string()> lastLogged)
    : client_(client), late_(std::move(late)), lastLogged_(std::move(lastLogged)) {
  client_.OnUiThread([this] { uiTask_ = static_cast<int>(::syscall(SYS_gettid)); });
  thread_ = std::thread([this] { Run(); });
}

UiProbe::~UiProbe() {
  stop_ = true;
  thread_.join();
}

void UiProbe::Run() {
  while (!stop_) {
    AskOnce();
    // Real time between questions: the road runs on meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool UiProbe::UiThreadRuns() const {
  std::ifstream stat("/proc/self/task/" + std::to_string(uiTask_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // "tid (name) S ...": the state follows the name's closing parenthesis.
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'R';
}

void UiProbe::AskOnce() {
  auto answered = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::future<void> done;
  std::uint64_t asked = 0;
  std::string logged;
  {
    plat::ClockHold hold;
    asked = plat::ProgramMilliseconds();
    done = client_.PostToUiThread([answered] { *answered = plat::ProgramMilliseconds(); });
    ++asked_;
    // However long the machine keeps the UI thread from running, program time stands
    // still meanwhile: the answer is late only by what the thread waits for on purpose.
    if (done.wait_for(std::chrono::seconds(1)) == std::future_status::ready) return;
    const auto quietBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!sim::DevicesQuiet() && std::chrono::steady_clock::now() < quietBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Only over its own hold (and a paced clock's): a test that holds the clock to look
    // at something transient moves it itself.
    plat::StepClockIfHolds(sim::PacedClock::Pacing() ? 2 : 1, kAnswerWithinMs);
    ++overdue_;
    int still = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (done.wait_for(kSlice) != std::future_status::ready) {
      still = UiThreadRuns() ? 0 : still + 1;
      if (still >= kStillSlices || std::chrono::steady_clock::now() > limit) break;
    }
    if (done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return;
    logged = lastLogged_ ? lastLogged_() : std::string();
  }
  // Late: how late, once the clock runs again.
  done.wait_for(std::chrono::minutes(3));
  const std::uint64_t at = *answered;
  late_((at ? "answered after " + std::to_string(at - asked) + " ms of program time"
             : std::string("not answered within minutes")) +
         "; the client had logged last: " + logged);
}

}  // namespace shelltest
