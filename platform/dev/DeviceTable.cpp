/*
 * Publishes simulated devices to other processes as small key=value text files in one folder, and
 * reads them back. A registration writes its file under a temporary name, renames it into view and
 * deletes it when it ends; its only state is that file's path. The owner's process id stored in
 * the file decides whether an entry still counts. No lock is taken: the rename keeps half-written
 * files out of sight, and both listing and cleaning delete the entries of dead owners.
 */
#include "platform/dev/DeviceTable.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plat::dev {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSuffix = ".dev";

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means it does but
// belongs to another user. The id must be positive because kill takes 0 and negative numbers as
// process groups.
bool ProcessAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

std::string Serialise(const TableEntry& e, std::uint64_t order) {
  std::ostringstream out;
  out << "kind=" << (e.kind == TableKind::Serial ? "serial" : "hid") << '\n'
      << "owner=" << ::getpid() << '\n'
      << "order=" << order << '\n'
      << "path=" << e.path << '\n'
      << "name=" << e.friendlyName << '\n'
      << "com=" << e.comNumber << '\n'
      << "vid=" << e.vendorId << '\n'
      << "pid=" << e.productId << '\n';
  return out.str();
}

struct Parsed {
  TableEntry entry;
  long owner = 0;
  std::uint64_t order = 0;
  bool valid = false;
};

// Lines without '=' and unknown keys are skipped. Only the first '=' splits, so a path may contain
// one. A missing owner stays 0, which ProcessAlive calls dead.
Parsed Parse(const fs::path& file) {
  Parsed p;
  std::ifstream in(file);
  std::string line;
  bool haveKind = false;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    unsigned long number = std::strtoul(value.c_str(), nullptr, 10);
    if (key == "kind") {
      haveKind = value == "serial" || value == "hid";
      p.entry.kind = value == "hid" ? TableKind::Hid : TableKind::Serial;
    } else if (key == "owner") {
      p.owner = static_cast<long>(number);
    } else if (key == "order") {
      p.order = std::strtoull(value.c_str(), nullptr, 10);
    } else if (key == "path") {
      p.entry.path = value;
    } else if (key == "name") {
      p.entry.friendlyName = value;
    } else if (key == "com") {
      p.entry.comNumber = static_cast<unsigned>(number);
    } else if (key == "vid") {
      p.entry.vendorId = static_cast<std::uint16_t>(number);
    } else if (key == "pid") {
      p.entry.productId = static_cast<std::uint16_t>(number);
    }
  }
  p.valid = haveKind && !p.entry.path.empty();
  return p;
}

std::uint64_t NextOrder() {
  // Time-based so entries of several processes keep their registration order.
  static std::atomic<std::uint64_t> last{0};
  std::uint64_t now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count());
  std::uint64_t prev = last.load();
  while (true) {
    // Rises strictly within the process even when the clock stands still or steps back: with last
    // at 1000 and the clock at 990, the result is 1001. A failed exchange loads the newer value
    // into prev, and the maximum is taken again.
    std::uint64_t next = std::max(now, prev + 1);
    if (last.compare_exchange_weak(prev, next)) return next;
  }
}

}  // namespace

std::string DeviceTableFolder() {
  if (const char* dir = std::getenv("TRELM_DEVICE_TABLE"); dir && *dir) return dir;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
    return std::string(run) + "/trelm-devices";
  return "/tmp/trelm-devices-" + std::to_string(::getuid());
}

DeviceRegistration::DeviceRegistration(const TableEntry& entry) {
  fs::path folder = DeviceTableFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  ::chmod(folder.c_str(), 0700);
  std::uint64_t order = NextOrder();
  std::string base = std::to_string(::getpid()) + "-" + std::to_string(order);
  // Readers look only at names ending in kSuffix, so the entry comes into view with the rename or
  // not at all.
  fs::path tmp = folder / (base + ".tmp");
  fs::path final = folder / (base + kSuffix);
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << Serialise(entry, order);
    if (!out) return;
  }
  if (::rename(tmp.c_str(), final.c_str()) == 0) file_ = final.string();
}

DeviceRegistration::~DeviceRegistration() { Unregister(); }

DeviceRegistration::DeviceRegistration(DeviceRegistration&& other) noexcept : file_(std::move(other.file_)) {
  // A moved-from string may still hold its text; uncleared, the other object's destructor could
  // unlink the file this one now owns.
  other.file_.clear();
}

DeviceRegistration& DeviceRegistration::operator=(DeviceRegistration&& other) noexcept {
  if (this != &other) {
    Unregister();
    file_ = std::move(other.file_);
    other.file_.clear();
  }
  return *this;
}

void DeviceRegistration::Unregister() {
  if (file_.empty()) return;
  ::unlink(file_.c_str());
  file_.clear();
}

std::vector<TableEntry> ListTableEntries(TableKind kind) {
  std::vector<Parsed> found;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(DeviceTableFolder(), ec)) {
    if (item.path().extension() != kSuffix) continue;
    Parsed p = Parse(item.path());
    if (!p.valid) continue;
    if (!ProcessAlive(p.owner)) {
      std::error_code ignored;
      fs::remove(item.path(), ignored);  // left behind by a simulator that died
      continue;
    }
    // The kind is checked only after the owner, so listing one kind also clears dead entries of
    // the other.
    if (p.entry.kind == kind) found.push_back(std::move(p));
  }
  std::sort(found.begin(), found.end(), [](const Parsed& a, const Parsed& b) { return a.order < b.order; });
  std::vector<TableEntry> entries;
  for (auto& p : found) entries.push_back(std::move(p.entry));
  return entries;
}

bool RemoveDeadTableEntries() {
  bool removed = false;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(DeviceTableFolder(), ec)) {
    if (item.path().extension() != kSuffix) continue;
    // An entry's name starts with its owner's process id; the entry itself has the last word.
    if (ProcessAlive(std::strtol(item.path().filename().c_str(), nullptr, 10))) continue;
    // strtol stops at the dash, so 4711-1000.dev is looked up as process 4711. A name without a
    // leading number gives 0 and comes here too, where the stored owner decides.
    const Parsed p = Parse(item.path());
    if (!p.valid || ProcessAlive(p.owner)) continue;
    std::error_code ignored;
    // remove stands left of the ||, so it runs for each dead entry even once removed is true. It
    // answers false when another process was quicker.
    removed = fs::remove(item.path(), ignored) || removed;
  }
  return removed;
}

}  // namespace plat::dev
