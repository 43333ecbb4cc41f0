#pragma once
// The icon a desktop shows for a top-level window: in its task-bar entry, the window
// switcher, the window list and its frame. Every size the window's icon holds goes to
// _NET_WM_ICON, where task bars and switchers pick the size they draw.
#include <vector>

#include "platform/ui/Window.h"
#include "platform/ui/x11/XAtoms.h"

namespace plat::ui::x11 {

// The icons a top-level window shows (big first): its own, else its class's, else those
// of the window that owns it, so a dialog shows its program's icon as its owner does.
// Under UiLock.
std::vector<HICON> ShownIcons(const plat::ui::Window& window);

// _NET_WM_ICON of an X window: each size of the icons once (the first icon's where two
// hold one size), none when they hold no picture.
void SetWindowIcon(Display* display, const Atoms& atoms, ::Window window, const std::vector<HICON>& icons);

}  // namespace plat::ui::x11
