/*
 * Gives a serial device a COM number that lasts between runs, by keeping the pairing in the
 * registry in both directions. StableComNumber first tries the number stored for the identity,
 * then searches upward for one that is neither in use nor recorded for another identity, and
 * writes both entries. One lock covers the whole sequence, so a second thread searches only after
 * the first has finished writing.
 */
#include <mutex>
#include <string>

#include "platform/dev/SerialPorts.h"
#include "platform/reg/Registry.h"
#include "platform/win/Error.h"
#include "platform/win/Lock.h"

namespace plat::dev {
namespace {

// Where Windows keeps its COM names, and where ours stay from one run to the next:
// "<identity>" = DWORD n, and "COM<n>" = the identity that holds the number.
constexpr const char* kKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr unsigned kFirstNumber = 3;  // COM1 and COM2 are the board's own on a PC
constexpr unsigned kLastNumber = 1024;

bool ReadNumber(HKEY key, const std::string& name, DWORD& n) {
  DWORD type = 0, size = sizeof n;
  return RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&n), &size) == ERROR_SUCCESS &&
         type == REG_DWORD;
}

bool ReadText(HKEY key, const std::string& name, std::string& text) {
  char buffer[512] = {};
  // One byte of the zeroed buffer is held back, so a value stored without its terminator still
  // ends inside it.
  DWORD type = 0, size = sizeof buffer - 1;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  text = buffer;
  return true;
}

}  // namespace

// Returns 0 when no number is left. If the key cannot be opened, the choice rests on `taken` alone
// and is not remembered.
unsigned StableComNumber(const std::string& identity, const std::set<unsigned>& taken) {
  static plat::Lock lock;
  std::lock_guard guard(lock);
  HKEY key = nullptr;
  const bool stored = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr) == ERROR_SUCCESS;
  DWORD n = 0;
  if (stored && ReadNumber(key, identity, n) && n >= 1 && n <= kLastNumber && !taken.count(n)) {
    RegCloseKey(key);
    return n;
  }
  unsigned chosen = 0;
  for (unsigned candidate = kFirstNumber; candidate <= kLastNumber && !chosen; ++candidate) {
    if (taken.count(candidate)) continue;
    std::string holder;
    // The identity's own entry does not block it. With 3 in `taken` and COM4 recorded for another
    // identity, the search moves on to 5.
    if (stored && ReadText(key, "COM" + std::to_string(candidate), holder) && holder != identity) continue;
    chosen = candidate;
  }
  if (stored && chosen) {
    const DWORD value = chosen;
    RegSetValueExA(key, identity.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegSetValueExA(key, ("COM" + std::to_string(chosen)).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(identity.c_str()), static_cast<DWORD>(identity.size() + 1));
  }
  if (key) RegCloseKey(key);
  return chosen;
}

}  // namespace plat::dev
