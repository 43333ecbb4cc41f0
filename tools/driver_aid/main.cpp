// DriverAid: gives the user access to the devices (the project's access installer
// installs its udev rules) or opens the driver folder for a manual install. It takes no
// arguments.
#include "DriverAidApp.h"
#include "ProgramArguments.h"

CDriverAidApp theApp;

namespace {

constexpr char kUsage[] =
    "usage: DriverAid\n"
    "The driver helper: gives the user at the seat access to the walking and health devices\n"
    "(its automatic install runs the installers of the driver folder) or opens the driver\n"
    "folder for a manual install. It shows its window on the display (DISPLAY). It takes no\n"
    "arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int code = ArgumentsExit("DriverAid", kUsage, argc, argv); code >= 0) return code;
  return AfxWinMain();
}
