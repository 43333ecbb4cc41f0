/*
 * Turns the command line into DemoOptions and builds the usage text. Both draw on the table of
 * device kinds and the simulator's models, so a kind added there is accepted and listed without a
 * change here. Parsing stops at the first bad argument and may leave the options partly filled, so
 * they count only when it returns true. The model and firmware are checked together once every
 * argument is read.
 */
#include "DemoOptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "DemoDevices.h"
#include "PedometerModels.h"

namespace demo {

const std::string& DemoUsage() {
  // The lambda runs once, on the first call; later calls return the same string.
  static const std::string usage = [] {
    std::string text =
        "usage: trelm-demo [--device KIND]... [--model MODEL] [--firmware CODE] [--speed SCALE] [--timeout SECONDS]\n"
        "                  [--keep-home] [--verbose] [--ui] [--client PROGRAM] [--shots FOLDER]\n"
        "Runs the client trelm against the device simulators and the fake service, plugs each simulated\n"
        "device in, one after another, and reports what the client did and what the service received.\n"
        "Without --ui the client shows its windows on a display of the demo's own (Xvfb), and the demo\n"
        "takes a screenshot of them when the client is up and at each device's outcome.\n"
        "  --device     a kind to plug in (default: all, in this order):\n";
    for (const DeviceKind& kind : DeviceKinds()) {
      std::string name = kind.name;
      // Pads to nine characters, or to two past a longer name: "hid" gets six spaces and "adapter"
      // two, while a name of eight letters would still keep two before its title.
      name.resize(std::max<std::size_t>(name.size() + 2, 9), ' ');  // the titles in one column
      text += "                 " + name + kind.title + "\n";
    }
    text +=
        "  --model      serial pedometer model the simulator plays (default RX488):\n"
        "                ";
    // Column already reached by the indent, which is 16 spaces here and after each line break.
    int column = 16;
    for (const char* const* name = sim::SerialModelNames(); *name; ++name) {
      // The 1 is the space before the name. With five-letter names, fourteen bring the column from
      // 16 to exactly 100, and the fifteenth starts a new line.
      if (column + std::strlen(*name) + 1 > 100) {
        text += "\n                ";
        column = 16;
      }
      text += std::string(" ") + *name;
      column += static_cast<int>(std::strlen(*name)) + 1;
    }
    text +=
        "\n"
        "  --firmware   the simulator's firmware code (default " + std::string(sim::kDefaultFirmware) + ")\n"
        "  --speed      time scale of every pause and time-out (default TRELM_TIME_SCALE, else 0.1; 1 with --ui)\n"
        "  --timeout    seconds the headless road may take (default 180)\n"
        "  --keep-home  keep the private settings, log and device folders\n"
        "  --verbose    show the client's own console output too\n"
        "  --ui         run the client on your display (DISPLAY) at real time, as a user meets it; the last\n"
        "               device stays plugged in until you end the client\n"
        "  --client     the client program (default: trelm beside trelm-demo)\n"
        "  --shots      folder for the screenshots (default: demo-screenshots beside trelm-demo's folder)\n";
    return text;
  }();
  return usage;
}

bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the argument after the option and moves i onto it, so the loop does not read the value
    // as an option: for "--model RX488" at 0 and 1, the loop goes on at 2. arg still refers to the
    // option itself, which the message needs.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--device") {
      if (!value(text)) return false;
      if (!FindDeviceKind(text)) {
        error = "unknown device kind \"" + text + "\"";
        return false;
      }
      // Repeats are kept, so naming a kind twice lists it twice, in the order given.
      options.devices.push_back(text);
    } else if (arg == "--model") {
      if (!value(options.model)) return false;
    } else if (arg == "--firmware") {
      if (!value(options.firmware)) return false;
    } else if (arg == "--speed") {
      if (!value(text)) return false;
      char* end = nullptr;
      const double scale = std::strtod(text.c_str(), &end);
      // Refuses text without a number, text with something after it such as "0.5x", and values
      // outside the range above 0 up to 100. Writing !(scale > 0) also catches NaN, for which
      // scale <= 0 would be false.
      if (end == text.c_str() || *end != '\0' || !(scale > 0) || scale > 100) {
        error = "--speed needs a positive number, not \"" + text + "\"";
        return false;
      }
      options.speed = scale;
    } else if (arg == "--timeout") {
      if (!value(text)) return false;
      char* end = nullptr;
      const long seconds = std::strtol(text.c_str(), &end, 10);
      // A number too large for long comes back from strtol as the largest long and fails the upper
      // limit, so the cast to int below cannot lose anything.
      if (end == text.c_str() || *end != '\0' || seconds <= 0 || seconds > 3600) {
        error = "--timeout needs a number of seconds from 1 to 3600, not \"" + text + "\"";
        return false;
      }
      options.timeoutSeconds = static_cast<int>(seconds);
    } else if (arg == "--client") {
      if (!value(options.client)) return false;
    } else if (arg == "--shots") {
      if (!value(options.shots)) return false;
    } else if (arg == "--keep-home") {
      options.keepHome = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--ui") {
      options.ui = true;
    } else if (arg == "--help" || arg == "-h") {
      // Help returns false as errors do; the empty message is what tells the two apart, so
      // anything the caller left in it must go.
      error.clear();
      return false;
    } else {
      error = "unknown option \"" + arg + "\"";
      return false;
    }
  }
  // Known before anything runs (and before the last run's screenshots are cleared).
  const bool serial = options.devices.empty() ||
                      std::find(options.devices.begin(), options.devices.end(), "serial") != options.devices.end();
  // Waits until the loop is done because --model, --firmware and --device may come in any order.
  // No device named means every kind, serial included; with only "--device hid" the model is not
  // checked.
  if (serial && !sim::FindSimModel(options.model, options.firmware)) {
    error = "the simulator has no serial pedometer \"" + options.model + "\" with firmware \"" + options.firmware + "\"";
    return false;
  }
  return true;
}

}  // namespace demo
