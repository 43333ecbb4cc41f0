#pragma once
// A text that the UI thread replaces while workers read it: every read is a copy taken
// under a lock, so a reader never sees the text half replaced.
#include <mutex>

#include "platform/ui/Afx.h"
#include "platform/win/Lock.h"

class CSharedText {
 public:
  CSharedText& operator=(const CString& text) {
    std::lock_guard lock(lock_);
    text_ = text;
    return *this;
  }
  CSharedText& operator=(const wchar_t* text) { return *this = CString(text); }
  CString Get() const {
    std::lock_guard lock(lock_);
    return text_;
  }
  operator CString() const { return Get(); }
  bool IsEmpty() const { return Get().IsEmpty(); }
  int GetLength() const { return Get().GetLength(); }
  void Empty() { *this = CString(); }

 private:
  mutable plat::Lock lock_;
  CString text_;
};
