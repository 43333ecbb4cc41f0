#pragma once
// Command-line options of trelm-demo.
#include <optional>
#include <string>
#include <vector>

namespace demo {

enum class DeviceSource {
  Auto,       // a real device when one is plugged in, else the simulator and the fake service
  Real,       // a real device and the real environment only
  Simulated,  // the simulator and the fake service, even with a real device plugged in
};

struct DemoOptions {
  DeviceSource source = DeviceSource::Auto;
  std::string model = "RX488";      // serial model the simulator plays
  std::string firmware = "0bd101";  // its firmware code
  std::optional<double> speed;      // time scale; unset: TRELM_TIME_SCALE, else the mode's default
  bool keepHome = false;            // keep the private folders of a simulated run
  bool verbose = false;             // let the libraries' console output through
  bool ui = false;                  // run the real client on the display instead of the headless road
  std::string libraryFolder;        // where the run-time libraries are; empty: beside the program
};

// Reads the options; false with a message in `error` (empty for --help).
bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& options, std::string& error);
const char* DemoUsage();

}  // namespace demo
