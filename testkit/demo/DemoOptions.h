#pragma once
// Command-line options of trelm-demo.
#include <optional>
#include <string>
#include <vector>

#include "PedometerModels.h"

namespace demo {

struct DemoOptions {
  std::vector<std::string> devices;  // device kinds to plug in, in order; empty: every kind
  std::string model = "RX488";      // serial model the simulator plays
  std::string firmware = sim::kDefaultFirmware;  // its firmware code
  std::optional<double> speed;      // time scale; unset: 1 with --ui, else TRELM_TIME_SCALE, else kDefaultTimeScale
  int timeoutSeconds = 180;         // how long a headless road may take (real time)
  bool keepHome = false;            // keep the private folders of the run
  bool verbose = false;             // let the client's console output through
  bool ui = false;                  // the client on the display; the demo waits until it is closed
  std::string client;               // the client program; empty: "trelm" beside trelm-demo
  std::string shots;                // folder of the screenshots; empty: kShotsFolder beside trelm-demo's folder
};

// Pauses at a tenth: the simulator answers at once, and the road's fixed waits shrink.
constexpr double kDefaultTimeScale = 0.1;

// The screenshots' folder, relative to the folder trelm-demo is in.
constexpr char kShotsFolder[] = "../demo-screenshots";

// Reads the options; false with a message in `error` (empty for --help).
bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& options, std::string& error);
// The usage, with the device kinds and the serial models the simulators play.
const std::string& DemoUsage();

}  // namespace demo
