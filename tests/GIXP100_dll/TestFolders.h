#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <string>

// Points every folder the code under test may touch (application data, settings,
// device table) at a fresh folder of this test process.
inline std::string UseTestFolders() {
  static const std::string root = [] {
    char path[] = "/tmp/trelm-test-XXXXXX";
    std::string made = ::mkdtemp(path) ? path : "/tmp";
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) ::setenv(name, made.c_str(), 1);
    ::unsetenv("TRELM_DEVICE_TABLE");
    ::mkdir((made + "/Trelm_New").c_str(), 0700);  // the client makes its log folder at start-up
    return made;
  }();
  return root;
}
