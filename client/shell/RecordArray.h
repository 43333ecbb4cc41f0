#pragma once
// A fixed number of records made at their first use. The main window keeps room for a
// whole device's read of every kind; a run that reads no device of a kind never touches
// that room, so a start does not write (and page in) hundreds of kilobytes it may never
// need. Records never made read as cleared ones: `Clear` gives a record that state.
#include <algorithm>
#include <cstddef>
#include <memory>

template <class T>
void ClearRecord(T& record) {
  record = T{};
}

template <class T, std::size_t N, void (*Clear)(T&) = ClearRecord<T>>
class RecordArray {
 public:
  RecordArray() = default;
  RecordArray(const RecordArray& other) { *this = other; }
  RecordArray& operator=(const RecordArray& other) {
    if (this == &other) return *this;
    if (!other.records_) Reset();
    else std::copy(other.begin(), other.end(), begin());
    return *this;
  }

  // Made and cleared at the first use, from whichever thread uses the block first (a
  // block is handed between threads by message, never shared at once).
  T* data() { return Made(); }
  const T* data() const { return Made(); }
  operator T*() { return Made(); }
  operator const T*() const { return Made(); }
  T& operator[](std::size_t i) { return Made()[i]; }
  const T& operator[](std::size_t i) const { return Made()[i]; }
  T* begin() { return Made(); }
  T* end() { return Made() + N; }
  const T* begin() const { return Made(); }
  const T* end() const { return Made() + N; }
  static constexpr std::size_t size() { return N; }

  // Every record cleared; records never made stay so.
  void Reset() {
    if (records_)
      for (std::size_t i = 0; i < N; ++i) Clear(records_[i]);
  }

 private:
  T* Made() const {
    if (!records_) {
      records_.reset(new T[N]);
      for (std::size_t i = 0; i < N; ++i) Clear(records_[i]);
    }
    return records_.get();
  }

  mutable std::unique_ptr<T[]> records_;
};
