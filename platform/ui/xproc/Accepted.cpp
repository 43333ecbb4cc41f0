#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/ui/xproc/CrossProcess.h"

namespace plat::ui::xproc {

namespace {

// The codes of the client message other programs send: 1525 update downloaded,
// 1528 show yourself, 1539 come to the front, 1541 driver installation started.
constexpr std::array<WPARAM, 4> kClientCodes{1525, 1528, 1539, 1541};

}  // namespace

bool Accepted(uid_t peerUid, UINT msg, WPARAM wp, LPARAM lp) {
  if (peerUid != geteuid()) return false;
  if (msg == kClientMessage)
    return lp == 0 && std::find(kClientCodes.begin(), kClientCodes.end(), wp) != kClientCodes.end();
  // The client closes the driver helper's window when it exits.
  if (msg == WM_CLOSE) return wp == 0 && lp == 0;
  return false;
}

bool AcceptedShow(int cmd) { return cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE; }

}  // namespace plat::ui::xproc
