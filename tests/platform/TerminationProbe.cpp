// A program that takes termination requests and never ends by itself, while one of its
// threads runs groups of device orders one after another; the termination tests end it.
// Each line it prints says what happened, in order:
//   ready, asked <cause> <signal>, group begins, group ends, group refused,
//   forced <grace|second> <groups under way>, last step
//
//   termination_probe [--stuck-step] [--display-gone] [--display-gone-after] [--long-group]
//     --stuck-step          a last step that never returns comes after the one that prints
//     --display-gone        the program itself reports its display gone once it is ready
//     --display-gone-after  ... once it has been asked to end (a logout's two requests)
//     --long-group          a group lasts until 4 s after the forced end has begun (a
//                           device that answers each order late)
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/dev/OrderAbort.h"
#include "platform/win/Termination.h"

namespace {

// One line, whole, whatever thread prints it.
void Say(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
}

std::atomic<bool> g_asked{false}, g_forced{false};

}  // namespace

int main(int argc, char** argv) {
  bool stuckStep = false, displayGone = false, displayGoneAfter = false, longGroup = false;
  for (int i = 1; i < argc; ++i) {
    stuckStep = stuckStep || std::strcmp(argv[i], "--stuck-step") == 0;
    displayGone = displayGone || std::strcmp(argv[i], "--display-gone") == 0;
    displayGoneAfter = displayGoneAfter || std::strcmp(argv[i], "--display-gone-after") == 0;
    longGroup = longGroup || std::strcmp(argv[i], "--long-group") == 0;
  }
  plat::OnTerminationRequest([] {
    const char* cause = plat::TerminationCause() == plat::EndCause::kDisplayGone ? "display" : "signal";
    Say(std::string("asked ") + cause + " " + std::to_string(plat::TerminationSignal()));
    g_asked = true;
  });
  plat::OnForcedEnd([](plat::ForcedBy by) {
    Say(std::string("forced ") + (by == plat::ForcedBy::kGraceOver ? "grace " : "second ") +
        std::to_string(plat::dev::GroupsUnderWay()));
    g_forced = true;
  });
  plat::AtForcedEnd([] { Say("last step"); });
  if (stuckStep)
    plat::AtForcedEnd([] {
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    });
  std::thread([longGroup] {
    for (;;) {
      const plat::dev::OrderGroup group;
      if (!group.Runs()) {
        Say("group refused");
        return;
      }
      Say("group begins");
      // The group's orders: a moment of the device's, or answers that come late.
      if (longGroup) {
        while (!g_forced) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::seconds(4));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
      Say("group ends");
    }
  }).detach();
  if (displayGoneAfter)
    std::thread([] {
      while (!g_asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      plat::RequestTermination();
    }).detach();
  Say("ready");
  if (displayGone) plat::RequestTermination();
  for (;;) pause();
}
