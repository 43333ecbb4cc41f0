#pragma once
// What the desktop offers the client's frame: a notification area to hide into, and a
// compositor that shows per-pixel alpha (the soft shadow).
bool DesktopHasTray();
bool DesktopComposites();
