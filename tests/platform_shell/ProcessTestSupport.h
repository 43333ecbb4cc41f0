#pragma once
// A private folder for the process tests, what the probe program reports, and the
// children of the test process as /proc shows them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

namespace process_test {

namespace fs = std::filesystem;

// Empty when the file cannot be read: a /proc file of a process that ends while it is
// read fails with ESRCH, which libstdc++'s file buffer throws.
inline std::string ReadWhole(const std::string& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

using testing_support::Eventually;

// State letter and parent of a process, from /proc/<pid>/stat; 0 when it is gone.
inline char StateOf(pid_t pid, pid_t* parent = nullptr) {
  std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  char state = 0;
  long ppid = 0;
  fields >> state >> ppid;
  if (parent) *parent = static_cast<pid_t>(ppid);
  return state;
}

// Children of this process that have ended and were not reaped.
inline std::vector<pid_t> ZombieChildren() {
  std::vector<pid_t> zombies;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    pid_t pid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
    pid_t parent = 0;
    if (pid > 0 && StateOf(pid, &parent) == 'Z' && parent == getpid()) zombies.push_back(pid);
  }
  return zombies;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    setenv("TRELM_PROBE_REPORT", report_.c_str(), 1);
  }
  void TearDown() override { unsetenv("TRELM_PROBE_REPORT"); }

  // The probe's report once it is there; empty when it never came.
  std::string Report() const {
    Eventually([&] { return fs::exists(report_); });
    return ReadWhole(report_);
  }

  // A copy of the probe program at dir_/<relative>, runnable.
  std::string ProbeCopy(const std::string& relative) const {
    fs::path path = fs::path(dir_) / relative;
    fs::create_directories(path.parent_path());
    fs::copy_file(PROCESS_PROBE, path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  testing_support::TempFolder folder_{"trelm-process"};
  const std::string dir_ = folder_.path();
  const std::string report_ = dir_ + "/report";
};

}  // namespace process_test
