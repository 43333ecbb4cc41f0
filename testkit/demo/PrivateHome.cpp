#include "PrivateHome.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace demo {

PrivateHome::~PrivateHome() {
  if (!home_.empty() && !keepHome_) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
}

bool PrivateHome::MakeHome(std::string& error) {
  char path[] = "/tmp/trelm-demo-XXXXXX";
  if (!::mkdtemp(path)) {
    error = "cannot make a private folder under /tmp";
    return false;
  }
  home_ = path;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) ::setenv(name, path, 1);
  // The device table then lives in the private runtime folder.
  ::unsetenv("TRELM_DEVICE_TABLE");
  return true;
}

std::string PrivateHome::ClientLog() const {
  // After each upload the client moves its rolling log into the merged one and empties
  // it: the whole log is the merged file, then the lines set aside for the service (their
  // names count up), then the rolling files.
  const std::filesystem::path folder = home_ + "/Trelm_New";
  std::vector<std::filesystem::path> files{folder / "trelmNewAllLog.txt"};
  std::vector<std::filesystem::path> rolling;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    if (entry.path().filename().string().rfind("trelm.NewLog.", 0) == 0) rolling.push_back(entry.path());
  auto setAside = [](const std::filesystem::path& p) { return p.filename().string().rfind("trelm.NewLog.w", 0) == 0; };
  std::sort(rolling.begin(), rolling.end(), [&](const auto& a, const auto& b) {
    return std::make_pair(!setAside(a), a) < std::make_pair(!setAside(b), b);
  });
  files.insert(files.end(), rolling.begin(), rolling.end());
  std::string text;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream part;
    part << in.rdbuf();
    text += part.str();
  }
  // The merged blocks end in a NUL each.
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  return text;
}

}  // namespace demo
