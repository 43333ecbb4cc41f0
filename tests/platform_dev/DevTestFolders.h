#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <string>

// Settings store and device table of this test process only.
inline const std::string& DevTestFolder() {
  static const std::string root = [] {
    char path[] = "/tmp/trelm-dev-XXXXXX";
    std::string made = ::mkdtemp(path) ? path : "/tmp";
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) ::setenv(name, made.c_str(), 1);
    ::unsetenv("TRELM_DEVICE_TABLE");
    return made;
  }();
  return root;
}
