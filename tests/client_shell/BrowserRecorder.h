#pragma once
// The desktop's URL opener replaced for a test: an "xdg-open" first on PATH that writes
// each address it gets to a file, so no real browser starts and the test reads what the
// client opened.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace shelltest {

class BrowserRecorder {
 public:
  explicit BrowserRecorder(const std::filesystem::path& home) : bin_(home / "opener"), log_(home / "opened.txt") {
    std::filesystem::create_directories(bin_);
    std::ofstream(bin_ / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\n";
    std::filesystem::permissions(bin_ / "xdg-open", std::filesystem::perms::owner_all);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
  }
  ~BrowserRecorder() { ::setenv("PATH", oldPath_.c_str(), 1); }

  // The addresses opened so far, one a line as the opener got them.
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Waits (real time) until `count` addresses were opened; the list then.
  std::vector<std::string> WaitFor(std::size_t count, int timeoutMs = 20000) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Opened().size() < count && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Opened();
  }

 private:
  std::filesystem::path bin_, log_;
  std::string oldPath_;
};

}  // namespace shelltest
