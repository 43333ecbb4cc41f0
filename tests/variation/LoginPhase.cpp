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

// What the road shows over the login dialog: a dialog opened in its modal loop must end
// before the login dialog can.
bool VariationRun::AnswerAboveLogin() { return AnswerOthers() | AnswerFirmwareOffer(); }

// A user still logged in logs out first: the link asks "确认退出登录？" and the user, who
// means to log in again, answers yes, whatever the road's own answers are.
bool VariationRun::LogOutToLogInAgain() {
  auto linkSays = [this] {
    std::wstring link;
    client_->OnUiThread([&] { link = static_cast<const wchar_t*>(Main().LoginLinkText()); });
    return link;
  };
  if (linkSays() == L"登录") return true;
  timeline_.Add({Event::WorldStep, 0, "the user clicks 退出 to log in again and answers yes"});
  // The user's click acts on the UI thread, where its question stands until answered; the
  // user clicks again only once it has acted (a busy client ignores the link).
  auto clickDone = std::make_shared<std::atomic<bool>>(true);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  auto clickAt = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < limit) {
    if (linkSays() == L"登录") return true;
    for (HWND notice : roadtest::OpenNoticesNow()) {
      const HWND label = at::FindControl(notice, 1015);
      if (!label || at::Text(label) != L"确认退出登录？") continue;
      at::WaitIdle(notice);
      if (const HWND yes = at::FindControl(notice, 1037)) PostMessageW(yes, BM_CLICK, 0, 0);
      at::WaitForWindowGone(notice, 20000);
    }
    if (*clickDone && std::chrono::steady_clock::now() >= clickAt) {
      *clickDone = false;
      clickAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      client_->PostToUiThread([this, clickDone] {
        const CTRL_STATE state = Main().m_ZolviControl.m_eState;
        if (state == CTRL_IDLE || state == CTRL_READY || state == CTRL_NO_USER) Main().OnLoginLinkClicked();
        *clickDone = true;
      });
    }
    AnswerAboveLogin();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Broke("the user could not log out to log in again");
  return false;
}

HWND VariationRun::OpenLoginDialog() {
  // The link does nothing while the client reads or uploads, and a road may begin between
  // the user's look and the click: the user clicks again once the client lets it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < limit) {
    if (!LogOutToLogInAgain()) return nullptr;
    // -1 until the click has come; then whether the client took it.
    auto taken = std::make_shared<std::atomic<int>>(-1);
    client_->PostToUiThread([this, taken] {
      const CTRL_STATE state = Main().m_ZolviControl.m_eState;
      const bool free = (state == CTRL_IDLE || state == CTRL_READY || state == CTRL_NO_USER) &&
                        std::wstring(static_cast<const wchar_t*>(Main().LoginLinkText())) == L"登录";
      *taken = free ? 1 : 0;
      if (!free) return;
      Main().useRealLoginDialog = true;
      Main().OnLoginLinkClicked();
      Main().useRealLoginDialog = false;
    });
    while (*taken < 0 && std::chrono::steady_clock::now() < limit) {
      AnswerAboveLogin();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (*taken == 1) {
      const HWND dialog = at::WaitForWindow(L"登录", 20000);
      if (!dialog) Broke("the login dialog did not show");
      return dialog;
    }
    // Ignored: what the road shows is answered until it lets the user click.
    const auto look = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < look) {
      AnswerAboveLogin();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  Broke("the client never let the user click the login link");
  return nullptr;
}

void VariationRun::LogInByQrCode() { LogInThroughDialog(*plan_.login, 0, Planned::LoginFails); }

void VariationRun::LogInThroughDialog(const LoginFailure& login, int device, Planned kind) {
  // Set on the server's thread as the portal's confirmation goes.
  auto confirmed = std::make_shared<std::atomic<bool>>(false);
  world_->ScriptLogin(login, "tok-road&" + std::to_string(roadtest::kUserId) + "&张三",
                      [confirmed] { *confirmed = true; }, device, kind);
  // A try whose ticket failed leaves the expired picture: the user closes the dialog and
  // tries once more, and that one is confirmed. A dialog that went by itself took a login,
  // or was closed by the client (a device's going closes every dialog): the user opens it
  // again.
  for (int attempt = 0; attempt < 3 && !*confirmed; ++attempt) {
    const HWND dialog = OpenLoginDialog();
    if (!dialog) return;
    const int scripted = scriptedLogins_;
    timeline_.Add({Event::WorldStep, device, kLoginDialogOpen});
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
      // A notice, page or firmware offer of the road shows meanwhile: the user answers it.
      AnswerAboveLogin();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (there) {
      for (int look = 0; look < 20 && AnswerAboveLogin(); ++look) {
      }
      timeline_.Add({Event::WorldStep, 0, "the user closes the login dialog"});
      at::Click(at::FindControl(dialog, kLoginClose));
      // A notice the road opens meanwhile stands over the dialog's modal loop, which ends
      // only once the notice is answered.
      const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool gone = false;
      while (!gone && std::chrono::steady_clock::now() < closing) {
        AnswerAboveLogin();
        gone = at::WaitForWindowGone(dialog, 100) == nullptr;
      }
      if (!gone) {
        Broke("the login dialog did not go when closed");
        return;
      }
    }
    at::WaitIdle(client_->MainHwnd());
    // A road that asked for a login meanwhile had the script log the user in: the name
    // shown is that login's, not this dialog's.
    if (scriptedLogins_ != scripted && !*confirmed) continue;
    std::wstring shown;
    client_->OnUiThread([&] { shown = static_cast<const wchar_t*>(Main().UserNameText()); });
    timeline_.Add({Event::LoginShown, 0, plat::WideToUtf8(shown), 0, *confirmed ? 1 : 0});
  }
}

void VariationRun::QuitInLoginDialog() {
  const bool held = plan_.loginQuit == LoginQuit::PollHeld;
  auto arrived = std::make_shared<std::atomic<bool>>(false);
  auto released = std::make_shared<std::atomic<bool>>(false);
  // The portal's held confirmation goes however this ends (it names another user).
  const std::shared_ptr<void> release(nullptr, [released](void*) { *released = true; });
  world_->HoldLoginPoll(held, "tok-quit&" + std::to_string(roadtest::kUserId + 1) + "&李四",
                        [arrived] { *arrived = true; }, [released] { return released->load(); });
  const std::size_t tickets = env_.Portal().Requests(fake::PortalPage::QrSid).size();
  const HWND dialog = OpenLoginDialog();
  if (!dialog) return;
  // Its poll held by the portal, or its ticket shown and the poll in its pause.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < limit &&
         !(held ? arrived->load() : env_.Portal().Requests(fake::PortalPage::QrSid).size() > tickets))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (held && !*arrived) Broke("the login dialog's poll never came");
  if (!held) at::WaitIdle(dialog);
  timeline_.Add({Event::Fired, 0,
                 held ? "the user ends the client while the login dialog's poll is held"
                      : "the user ends the client while the login dialog waits between polls",
                 0, static_cast<long long>(Planned::QuitInLogin)});
  // Started again: nobody logged in; the user logs in as the run begins.
  RestartClient(false);
  *released = true;
  std::wstring shown;
  client_->OnUiThread([&] { shown = static_cast<const wchar_t*>(Main().UserNameText()); });
  timeline_.Add({Event::LoginShown, 0, plat::WideToUtf8(shown), 0, 0});
  if (plan_.login) return;  // by the QR code
  LogIn();
  timeline_.Add({Event::WorldStep, 0, kLoggedInByScript});
}

bool VariationRun::QueueLateReLogins() {
  std::lock_guard guard(slotsLock_);
  bool queued = false;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (s.visit.reLoginOrder < 0 || s.reLoginQueued || !s.plugged || s.pulled || s.retry) continue;
    reLoginDue_.push_back(static_cast<int>(i));
    s.reLoginQueued = true;
    queued = true;
  }
  return queued;
}

bool VariationRun::LogInAgainIfDue() {
  int index = -1;
  {
    std::lock_guard guard(slotsLock_);
    if (reLoginDue_.empty()) return false;
    index = reLoginDue_.front();
  }
  // The login link does nothing while the client reads or uploads: the user clicks it
  // once the client lets it.
  bool free = false;
  client_->OnUiThread([&] {
    const CTRL_STATE state = Main().m_ZolviControl.m_eState;
    free = !Main().LogUploadBusy() && (state == CTRL_IDLE || state == CTRL_READY || state == CTRL_NO_USER);
  });
  // Nor does it while a notice or page stands over the main window.
  if (!free || OthersOpen()) return false;
  {
    std::lock_guard guard(slotsLock_);
    reLoginDue_.erase(reLoginDue_.begin());
  }
  timeline_.Add({Event::WorldStep, index + 1, "the user clicks the login link to log in again"});
  LogInThroughDialog(slots_[static_cast<std::size_t>(index)].visit.reLogin, index + 1, Planned::ReLoginFails);
  return true;
}

}  // namespace variation
