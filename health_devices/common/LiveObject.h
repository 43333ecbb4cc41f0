#pragma once
#include <new>

// The one live operations object of a library: a create replaces it (the previous one is
// deleted first, whatever the outcome), a release deletes it. Not locked: the client calls
// one library from one thread at a time.
template <typename Interface>
class LiveObject {
 public:
  // Deletes the live object, then makes the new one with `make` (null: none is made).
  template <typename Make>
  Interface* Replace(Make make) {
    Release();
    object_ = make();
    return object_;
  }

  void Release() {
    delete object_;
    object_ = nullptr;
  }

  Interface* Get() const { return object_; }

  // The object of class T, or null when memory runs out.
  template <typename T>
  static Interface* Make() {
    return new (std::nothrow) T;
  }

 private:
  Interface* object_ = nullptr;
};
