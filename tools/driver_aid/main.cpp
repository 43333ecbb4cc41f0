// DriverAid: gives the user access to the devices (the project's access installer
// installs its udev rules) or opens the driver folder for a manual install. It reads
// no arguments.
#include "DriverAidApp.h"

CDriverAidApp theApp;

int main() { return AfxWinMain(); }
