#pragma once
// The pieces of a feedback report: the contact check, the newest lines of the merged log
// (lines with "<" or "&" are never sent: the page reads the form unescaped), and the
// report text and environment as the abnormal-report page takes them.
#include <string>

#include "platform/win/Windows.h"

namespace feedback {

inline constexpr int kLogSlots = 1000;
inline constexpr const wchar_t* kContactHint = L"输入联系方式";
inline constexpr const wchar_t* kCommentHint = L"真诚期待您的反馈！";

// Kind 0 e-mail, 1 QQ, 2 mobile. An empty contact or the hint means none given.
bool ValidateContact(int kind, const CString& contact);

// The last 1000 stored lines of a log file in ring form.
struct LogRing {
  CString slots[kLogSlots];
  int count = 0;
  int next = 0;
  // Reads a file of the ANSI code page; a missing file leaves the ring empty.
  void Read(const CString& path);
  void Store(const CString& line);
  // "<br>" and a slot's text for each of the 1000 slots, oldest first.
  CString Text() const;
};

// The report text: separator, contact with its kind, the comment, the log text.
CString ReportText(const CString& contact, const CString& kindText, const CString& comment, const CString& logText);
// "%4d-%2d-%2d %2d:%2d:%2d" of the local time, padded with spaces.
CString CatchTime();
// The system's name, "_64 " or "_32 ", and the long description in brackets unless the
// name holds "8" or "10".
CString Environment();

}  // namespace feedback
