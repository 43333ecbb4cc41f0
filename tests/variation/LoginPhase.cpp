// The run's login through the client's own QR login dialog, against a portal that fails
// one of its calls as the plan says.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "VariationRun.h"
#include "ZolviLogInDlg.h"
#include "platform/ui/Automation.h"
#include "platform/win/CodePage.h"

namespace variation {

namespace {
namespace at = plat::ui::automation;
constexpr int kLoginClose = 1036;
}  // namespace

void VariationRun::LogInByQrCode() {
  // Set on the server's thread as the portal's confirmation goes.
  auto confirmed = std::make_shared<std::atomic<bool>>(false);
  world_->ScriptLogin(*plan_.login, "tok-road&" + std::to_string(roadtest::kUserId) + "&张三",
                      [confirmed] { *confirmed = true; });
  // A try whose ticket failed leaves the expired picture: the user closes the dialog and
  // tries once more, and that one is confirmed. A dialog that went by itself took a login.
  bool closedByUser = true;
  for (int attempt = 0; attempt < 2 && closedByUser && !*confirmed; ++attempt) {
    client_->PostToUiThread([this] {
      Main().useRealLoginDialog = true;
      Main().OnLoginLinkClicked();
      Main().useRealLoginDialog = false;
    });
    const HWND dialog = at::WaitForWindow(L"登录", 20000);
    if (!dialog) {
      Broke("the login dialog did not show");
      return;
    }
    // Until the dialog goes by itself (a confirmed login) or shows the expired picture.
    bool there = true, expired = false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < limit) {
      client_->OnUiThread([&] {
        auto* login = dynamic_cast<CZolviLogInDlg*>(CWnd::FromHandlePermanent(dialog));
        there = login != nullptr;
        expired = there && login->m_bExpired.load() != 0;
      });
      if (!there || expired) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    closedByUser = there;
    if (there) {
      timeline_.Add({Event::WorldStep, 0, "the user closes the login dialog"});
      at::Click(at::FindControl(dialog, kLoginClose));
      if (at::WaitForWindowGone(dialog, 30000)) {
        Broke("the login dialog did not go when closed");
        return;
      }
    }
    at::WaitIdle(client_->MainHwnd());
    std::wstring shown;
    client_->OnUiThread([&] { shown = static_cast<const wchar_t*>(Main().UserNameText()); });
    timeline_.Add({Event::LoginShown, 0, plat::WideToUtf8(shown), 0, *confirmed ? 1 : 0});
  }
}

}  // namespace variation
