#pragma once
// How long a test is willing to wait for something that will come: real time, and
// generous, since the suite runs on loaded machines too. What the code under test times
// (its own time-outs, notices that close themselves) stays on the program clock; a
// limit never does, or a program clock scaled to run fast would cut the test's patience
// by the same factor.
#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// Polls `condition` until it holds; false when it did not within `seconds` of real time.
inline bool Eventually(const std::function<bool()>& condition, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace testing_support
