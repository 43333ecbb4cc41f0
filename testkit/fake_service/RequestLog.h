#pragma once
// The record of requests that the fake service and its routes keep for tests to read.
// Tests keep everything; the standalone command keeps only the latest, so a long demo
// neither grows nor copies an ever longer list. Not locked: its owner holds its lock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace fake {

template <class Record>
class RequestLog {
 public:
  // How many of the latest requests are kept; 0 keeps all.
  void SetLimit(std::size_t limit) {
    limit_ = limit;
    Trim();
  }
  void Add(Record record) {
    kept_.push_back(std::move(record));
    ++count_;
    Trim();
  }
  void Clear() {
    kept_.clear();
    count_ = 0;
  }
  // Requests since the last Clear, kept or not.
  std::uint64_t Count() const { return count_; }
  std::vector<Record> All() const { return std::vector<Record>(kept_.begin(), kept_.end()); }
  // The kept requests from number `first` on (numbers count from 0 at the last Clear).
  std::vector<Record> Since(std::uint64_t first) const {
    const std::uint64_t oldest = count_ - kept_.size();
    const std::size_t skip = first > oldest ? static_cast<std::size_t>(first - oldest) : 0;
    if (skip >= kept_.size()) return {};
    return std::vector<Record>(kept_.begin() + static_cast<std::ptrdiff_t>(skip), kept_.end());
  }

 private:
  void Trim() {
    while (limit_ > 0 && kept_.size() > limit_) kept_.pop_front();
  }

  std::deque<Record> kept_;
  std::uint64_t count_ = 0;
  std::size_t limit_ = 0;
};

}  // namespace fake
