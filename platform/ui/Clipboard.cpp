#include "platform/ui/Clipboard.h"
#include "platform/win/Lock.h"

#include <array>
#include <mutex>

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

}  // namespace

void SetStore(std::unique_ptr<Store> store) {
  std::lock_guard g(StoreLock());
  Current() = std::move(store);
}

void Put(Selection which, const std::wstring& text) { InUse()->Put(which, text); }
std::wstring Get(Selection which) { return InUse()->Get(which); }
bool Held(Selection which) { return InUse()->Held(which); }

}  // namespace plat::ui::clipboard
