#pragma once
// The display's CLIPBOARD and PRIMARY selections as the store of the edits' clipboard
// (platform/ui/Clipboard.h), as ICCCM has them: a text put there is owned by a hidden
// window of a connection of its own, which one thread alone uses; it answers other
// programs' requests (TARGETS, UTF8_STRING, STRING, TEXT, TIMESTAMP). A paste asks the
// owner the server names at the paste to convert (UTF-8 first, Latin-1 else), takes large
// answers in increments (INCR), and gives up after a few seconds however the owner
// trickles; the pasting thread serves what other threads send it meanwhile, and its wait
// ends within a second of that bound whatever the selection thread is doing. The thread
// waits on its connection only when Xlib holds no event for it.
namespace plat::ui::x11 {

// From now on the clipboard is the display's named so (null: $DISPLAY); false when the
// display cannot be opened. Later calls change nothing.
bool InstallSelections(const char* display);

}  // namespace plat::ui::x11
