// The user's page buttons in the middle of a road, against a portal that fails the first
// address it is asked for, and the same button clicked again once the road rests.
#include <chrono>
#include <string>
#include <thread>

#include "VariationRun.h"

namespace variation {

void VariationRun::ClickPage(int index) {
  const Visit& v = slots_[static_cast<std::size_t>(index)].visit;
  const int n = index + 1;
  world_->ScriptPage(n, v.pageButton, v.pageFailure);
  const std::size_t before = browser_->Opened().size();
  // The window this client shows: the run may start another client before it runs.
  client_->PostToUiThread([this, &w = Main(), index, n, before, button = v.pageButton] {
    if (!w.m_LoginInfo.loggedIn) {
      timeline_.Add({Event::WorldStep, n, kPageNotAsked});
      return;
    }
    {
      std::lock_guard guard(slotsLock_);
      pageClicks_[index] = before;
    }
    timeline_.Add({Event::PageClicked, n, PageButtonName(button), 0, 0});
    w.realPages = true;
    w.OnPageButton(static_cast<UINT>(button));
  });
}

std::string VariationRun::OpenedFor(std::size_t from, int button) {
  // The road opens pages of its own meanwhile (the one an upload's answer names): the
  // click's is the button's, logged in or not; anything else is told as it came.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  std::string others;
  for (;;) {
    const std::vector<std::string> opened = browser_->Opened();
    others.clear();
    for (std::size_t i = from; i < opened.size(); ++i) {
      if (opened[i] == ServiceWorld::PageAddressOf(button) || IsFixedPageOf(opened[i], button)) return opened[i];
      others += (others.empty() ? "" : " ") + opened[i];
    }
    if (std::chrono::steady_clock::now() > limit) return others;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void VariationRun::PageAgain(int index) {
  std::size_t before = 0;
  {
    std::lock_guard guard(slotsLock_);
    const auto clicked = pageClicks_.find(index);
    if (clicked == pageClicks_.end()) return;
    before = clicked->second;
  }
  const int n = index + 1;
  const int button = slots_[static_cast<std::size_t>(index)].visit.pageButton;
  timeline_.Add({Event::PageOpened, n, OpenedFor(before, button), 0, 0});
  bool loggedIn = false;
  client_->OnUiThread([&] { loggedIn = Main().m_LoginInfo.loggedIn != 0; });
  if (!loggedIn) return;
  world_->ScriptPage(n, button, Failure::None);
  const std::size_t now = browser_->Opened().size();
  client_->OnUiThread([&] {
    timeline_.Add({Event::PageClicked, n, PageButtonName(button), 0, 1});
    Main().realPages = true;
    Main().OnPageButton(static_cast<UINT>(button));
  });
  timeline_.Add({Event::PageOpened, n, OpenedFor(now, button), 0, 1});
}

}  // namespace variation
