/*
 * Gives the X windows of the programs their identity on the display: the atoms that name
 * properties and selections, and the name, class and process that a window manager or tray reads
 * from a window. An Atoms value is built once the display is open, and its members are then handed
 * to the setters that write properties by atom. The setters hold no state of their own; each
 * computes its value and replaces what the window had before.
 */
#include "platform/ui/x11/XAtoms.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "platform/shell/CommandLine.h"
#include "platform/win/CodePage.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace plat::ui::x11 {

Atoms::Atoms(Display* display, int screen) {
  std::string n = std::to_string(screen);
  // The selections that exist once per screen carry its number in their name: screen 0 gives
  // WM_S0, screen 1 gives WM_S1.
  std::pair<Atom Atoms::*, std::string> table[] = {
      {&Atoms::wmProtocols, "WM_PROTOCOLS"},
      {&Atoms::wmDeleteWindow, "WM_DELETE_WINDOW"},
      {&Atoms::wmState, "WM_STATE"},
      {&Atoms::wmTransientFor, "WM_TRANSIENT_FOR"},
      {&Atoms::netWmName, "_NET_WM_NAME"},
      {&Atoms::utf8String, "UTF8_STRING"},
      {&Atoms::motifWmHints, "_MOTIF_WM_HINTS"},
      {&Atoms::netWmIcon, "_NET_WM_ICON"},
      {&Atoms::netWmState, "_NET_WM_STATE"},
      {&Atoms::netWmStateSkipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR"},
      {&Atoms::netWmStateSkipPager, "_NET_WM_STATE_SKIP_PAGER"},
      {&Atoms::manager, "MANAGER"},
      {&Atoms::wmSelection, "WM_S" + n},
      {&Atoms::traySelection, "_NET_SYSTEM_TRAY_S" + n},
      {&Atoms::compositorSelection, "_NET_WM_CM_S" + n},
      {&Atoms::trayOpcode, "_NET_SYSTEM_TRAY_OPCODE"},
      {&Atoms::trayVisual, "_NET_SYSTEM_TRAY_VISUAL"},
      {&Atoms::xembedInfo, "_XEMBED_INFO"},
      {&Atoms::netWorkArea, "_NET_WORKAREA"},
      {&Atoms::netCurrentDesktop, "_NET_CURRENT_DESKTOP"},
      {&Atoms::netWmPid, "_NET_WM_PID"},
      {&Atoms::netWmWindowOpacity, "_NET_WM_WINDOW_OPACITY"},
      {&Atoms::netWmWindowType, "_NET_WM_WINDOW_TYPE"},
      {&Atoms::netWmWindowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&Atoms::netWmWindowTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
      {&Atoms::netClientListStacking, "_NET_CLIENT_LIST_STACKING"},
  };
  constexpr int kCount = sizeof table / sizeof table[0];
  std::array<char*, kCount> names{};
  std::array<Atom, kCount> atoms{};
  // These pointers lead into the table's own strings, so the table must outlive the call below.
  // One index ties name, atom and member together in the three arrays.
  for (int i = 0; i < kCount; ++i) names[i] = table[i].second.data();
  // False asks the server to create the names it doesn't know yet, so an atom is usable even when
  // no other program has used it.
  XInternAtoms(display, names.data(), kCount, False, atoms.data());
  for (int i = 0; i < kCount; ++i) this->*table[i].first = atoms[i];
}

void SetWindowName(Display* display, const Atoms& atoms, ::Window window, const std::wstring& name) {
  std::string utf8 = plat::WideToUtf8(name);
  XChangeProperty(display, window, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  // WM_NAME is Latin-1 when typed STRING: anything else goes as compound text, which
  // older tools and window managers decode.
  char* list[] = {utf8.data()};
  XTextProperty text{};
  // A negative result is an error; a positive one counts characters that could not be converted,
  // and the text is still usable then. So only negative results skip WM_NAME.
  const int unconverted = Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &text);
  if (unconverted >= 0 && text.value) XSetWMName(display, window, &text);
  if (text.value) XFree(text.value);
}

void SetWindowClass(Display* display, ::Window window) {
  // The instance is the program; the class is the desktop entry's, so the client and its
  // helpers group under one icon. A program the client started by its Windows name
  // ("DriverAid.exe") is named as its file is.
  const char* program = program_invocation_short_name;
  std::string instance =
      program && *program ? WideToUtf8(std::wstring(WithoutExeSuffix(Utf8ToWide(program)))) : kWindowClass;
  std::string cls = kWindowClass;
  // XClassHint wants writable char pointers, hence the local strings, which need to live only
  // until XSetClassHint returns.
  XClassHint hint{instance.data(), cls.data()};
  XSetClassHint(display, window, &hint);
}

void SetWindowProcess(Display* display, const Atoms& atoms, ::Window window) {
  // Xlib reads format 32 data as an array of long, even where a long has 64 bits. Passing the
  // address of a plain pid_t would make it read past the value.
  long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  char host[HOST_NAME_MAX + 1] = {};
  // The zeroed buffer is one byte longer than the size passed, so a truncated name still ends in a
  // null.
  if (gethostname(host, sizeof host - 1) != 0 || !*host) return;
  char* list[] = {host};
  XTextProperty text{};
  if (XStringListToTextProperty(list, 1, &text) && text.value) XSetWMClientMachine(display, window, &text);
  if (text.value) XFree(text.value);
}

}  // namespace plat::ui::x11
