/*
 * Translates X keysyms to Windows virtual key codes: ranges that run in step by arithmetic, the
 * rest by a table searched in order. A keysym found in neither gives 0.
 */
#include <X11/keysym.h>

#include <array>
#include <utility>

#include "platform/ui/x11/X11Presenter.h"

namespace plat::ui::x11 {

UINT VirtualKeyOf(unsigned long ks) {
  // Both cases of a letter give the capital's code, as a virtual key names the key and not the
  // character: XK_c and XK_C both give 0x43.
  if (ks >= XK_a && ks <= XK_z) return static_cast<UINT>('A' + (ks - XK_a));
  if (ks >= XK_A && ks <= XK_Z) return static_cast<UINT>(ks);
  if (ks >= XK_0 && ks <= XK_9) return static_cast<UINT>(ks);
  if (ks >= XK_F1 && ks <= XK_F12) return static_cast<UINT>(VK_F1 + (ks - XK_F1));
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<UINT>(0x60 + (ks - XK_KP_0));  // VK_NUMPAD0..9
  // Left and right modifiers share one code. The array's size has to grow with its entries.
  static constexpr std::array<std::pair<unsigned long, UINT>, 36> kTable{{
      {XK_BackSpace, 0x08}, {XK_Tab, 0x09}, {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D}, {XK_KP_Enter, 0x0D},
      {XK_Shift_L, 0x10}, {XK_Shift_R, 0x10}, {XK_Control_L, 0x11}, {XK_Control_R, 0x11}, {XK_Alt_L, 0x12},
      {XK_Alt_R, 0x12}, {XK_Pause, 0x13}, {XK_Caps_Lock, 0x14}, {XK_Escape, 0x1B}, {XK_space, 0x20},
      {XK_Prior, 0x21}, {XK_Next, 0x22}, {XK_End, 0x23}, {XK_Home, 0x24}, {XK_Left, 0x25},
      {XK_Up, 0x26}, {XK_Right, 0x27}, {XK_Down, 0x28}, {XK_Insert, 0x2D}, {XK_Delete, 0x2E},
      {XK_KP_Decimal, 0x6E}, {XK_KP_Add, 0x6B}, {XK_KP_Subtract, 0x6D}, {XK_KP_Multiply, 0x6A},
      {XK_KP_Divide, 0x6F}, {XK_period, 0xBE}, {XK_comma, 0xBC}, {XK_minus, 0xBD}, {XK_equal, 0xBB},
      {XK_semicolon, 0xBA}, {XK_slash, 0xBF},
  }};
  for (const auto& [sym, vk] : kTable)
    if (sym == ks) return vk;
  return 0;
}

}  // namespace plat::ui::x11
