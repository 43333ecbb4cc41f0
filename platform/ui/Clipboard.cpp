#include "platform/ui/Clipboard.h"
#include "platform/win/Lock.h"

#include <pthread.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace plat::ui::clipboard {
namespace {

// The process's own selections, for a program without a display.
class LocalStore : public Store {
 public:
  void Put(Selection which, const std::wstring& text) override {
    std::lock_guard g(lock_);
    texts_[Index(which)] = text;
  }
  std::wstring Get(Selection which) override {
    std::lock_guard g(lock_);
    return texts_[Index(which)];
  }
  bool Held(Selection which) override {
    std::lock_guard g(lock_);
    return !texts_[Index(which)].empty();
  }

 private:
  static size_t Index(Selection which) { return which == Selection::kClipboard ? 0 : 1; }
  plat::Lock lock_;
  std::array<std::wstring, 2> texts_;
};

plat::Lock& StoreLock() {
  static plat::Lock m;
  return m;
}

// Lives as long as the process: a display's store serves other programs from a thread
// of its own.
std::shared_ptr<Store>& Current() {
  static auto* store = new std::shared_ptr<Store>(std::make_shared<LocalStore>());
  return *store;
}

std::shared_ptr<Store> InUse() {
  std::lock_guard g(StoreLock());
  return Current();
}

// The pastes asked for and the texts that came, and the one thread that asks for them
// (started with the first paste, for the rest of the process).
struct Pastes {
  plat::Lock lock;
  plat::Condition asked;
  std::deque<std::pair<HWND, Selection>> waiting;   // under lock
  std::map<HWND, std::deque<std::wstring>> came;    // under lock
  int underWay = 0;                                 // under lock: asked, not yet posted
  std::uint64_t askedAll = 0;                       // under lock: every paste asked so far
  bool asking = false;                              // under lock
};
Pastes& AllPastes() {
  static auto* pastes = new Pastes;
  return *pastes;
}

void AskInTurn() {
  pthread_setname_np(pthread_self(), "trelm-paste");
  Pastes& p = AllPastes();
  for (;;) {
    std::pair<HWND, Selection> paste;
    {
      std::unique_lock g(p.lock);
      p.asked.wait(g, [&] { return !p.waiting.empty(); });
      paste = p.waiting.front();
      p.waiting.pop_front();
    }
    std::wstring text = InUse()->Get(paste.second);
    {
      std::lock_guard g(p.lock);
      p.came[paste.first].push_back(std::move(text));
    }
    const bool posted = PostMessageW(paste.first, kPastedMessage, 0, 0);
    std::lock_guard g(p.lock);
    if (!posted) p.came.erase(paste.first);  // the window has gone meanwhile
    --p.underWay;
  }
}

}  // namespace

void AskPaste(HWND window, Selection which) {
  Pastes& p = AllPastes();
  std::lock_guard g(p.lock);
  p.waiting.emplace_back(window, which);
  ++p.underWay;
  ++p.askedAll;
  if (!p.asking) {
    std::thread(AskInTurn).detach();
    p.asking = true;
  }
  p.asked.notify_one();
}

std::optional<std::wstring> TakePasted(HWND window) {
  Pastes& p = AllPastes();
  std::lock_guard g(p.lock);
  auto it = p.came.find(window);
  if (it == p.came.end()) return std::nullopt;
  std::wstring text = std::move(it->second.front());
  it->second.pop_front();
  if (it->second.empty()) p.came.erase(it);
  return text;
}

bool PastesUnderWay() {
  Pastes& p = AllPastes();
  std::lock_guard g(p.lock);
  return p.underWay > 0;
}

std::uint64_t PastesAsked() {
  Pastes& p = AllPastes();
  std::lock_guard g(p.lock);
  return p.askedAll;
}

void SetStore(std::unique_ptr<Store> store) {
  std::lock_guard g(StoreLock());
  Current() = std::move(store);
}

void Put(Selection which, const std::wstring& text) { InUse()->Put(which, text); }
std::wstring Get(Selection which) { return InUse()->Get(which); }
bool Held(Selection which) { return InUse()->Held(which); }

}  // namespace plat::ui::clipboard
