#include "DesktopSupport.h"

#include "platform/ui/Desktop.h"

// Asked each time: a tray or a compositor may come and go while the client runs.
bool DesktopHasTray() { return plat::ui::TrayAvailable(); }
bool DesktopComposites() { return plat::ui::CompositorRunning(); }
