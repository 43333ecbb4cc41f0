#include "DemoOptions.h"

#include <cstdlib>

namespace demo {

const char* DemoUsage() {
  return "usage: trelm-demo [--real | --sim] [--model MODEL] [--firmware CODE] [--speed SCALE] [--keep-home]\n"
         "                  [--verbose] [--ui]\n"
         "  --real       use a plugged-in pedometer and the real service (no device: exit 1)\n"
         "  --sim        use the pedometer simulator and the fake service even if a device is plugged in\n"
         "  --model      serial pedometer model the simulator plays (default RX488)\n"
         "  --firmware   the simulator's firmware code (default 0bd101)\n"
         "  --speed      time scale of every pause and time-out (default TRELM_TIME_SCALE, else 0.05\n"
         "               with the simulator and 1 with a real device)\n"
         "  --keep-home  keep the private settings, log and device folders of a simulated run\n"
         "  --verbose    show the libraries' own console output too\n"
         "  --ui         start the client program on the display (DISPLAY) in the same world, and wait\n"
         "               until it is closed\n";
}

bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--real") {
      options.source = DeviceSource::Real;
    } else if (arg == "--sim") {
      options.source = DeviceSource::Simulated;
    } else if (arg == "--model") {
      if (!value(options.model)) return false;
    } else if (arg == "--firmware") {
      if (!value(options.firmware)) return false;
    } else if (arg == "--speed") {
      if (!value(text)) return false;
      char* end = nullptr;
      const double scale = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0' || !(scale > 0) || scale > 100) {
        error = "--speed needs a positive number, not \"" + text + "\"";
        return false;
      }
      options.speed = scale;
    } else if (arg == "--keep-home") {
      options.keepHome = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--ui") {
      options.ui = true;
    } else if (arg == "--help" || arg == "-h") {
      error.clear();
      return false;
    } else {
      error = "unknown option \"" + arg + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace demo
