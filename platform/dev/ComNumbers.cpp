#include <map>
#include <mutex>

#include "platform/dev/SerialPorts.h"

namespace plat::dev {

unsigned StableComNumber(const std::string& identity, const std::set<unsigned>& taken) {
  static std::mutex lock;
  static std::map<std::string, unsigned> numbers;
  std::lock_guard guard(lock);
  if (auto it = numbers.find(identity); it != numbers.end()) return it->second;
  std::set<unsigned> used = taken;
  for (const auto& [id, n] : numbers) used.insert(n);
  unsigned n = 3;
  while (used.count(n)) ++n;
  numbers[identity] = n;
  return n;
}

}  // namespace plat::dev
