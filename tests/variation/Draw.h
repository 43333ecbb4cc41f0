#pragma once
// The numbers a plan is drawn from: SplitMix64, the same from a seed on every machine and
// library.
#include <cstddef>
#include <cstdint>

namespace variation {

class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1.
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  bool Percent(int p) { return Below(100) < p; }
  template <class T, std::size_t N>
  const T& Of(const T (&table)[N]) {
    return table[Below(static_cast<int>(N))];
  }

 private:
  std::uint64_t state_;
};

}  // namespace variation
