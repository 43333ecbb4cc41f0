/*
 * Checks the contact of a feedback report and builds the strings the report carries. A log file
 * goes through Read, which cuts it into lines for Store; Text then joins the slots, and ReportText
 * sets such a log text after the contact and comment. Slots outlive a Read, so a second one adds
 * to the first.
 */
#include "FeedbackReport.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "ClientUtil.h"
#include "platform/win/WallClock.h"

namespace feedback {

bool ValidateContact(int kind, const CString& contact) {
  if (contact.IsEmpty() || contact == kContactHint) return true;
  const std::wstring text(contact);
  // The text is not empty here, so npos means at least one character and digits only.
  const bool digits = text.find_first_not_of(L"0123456789") == std::wstring::npos;
  switch (kind) {
    case 0: return text.find(L'@') != std::wstring::npos && text.find(L'.') != std::wstring::npos;
    case 1: return digits;
    case 2: return digits && text.size() == 11;
    default: return false;
  }
}

void LogRing::Store(const CString& line) {
  slots[next] = line;
  next = (next + 1) % kLogSlots;
  if (count < kLogSlots) ++count;
}

void LogRing::Read(const CString& path) {
  FILE* file = _wfopen(path, L"r");
  if (!file) return;
  std::string line;
  const auto flush = [&] {
    // The merged log ends its blocks with a zero byte; the text stops there.
    const std::string text = line.c_str();
    const CString wide = CClientUtil::AnsiToCString(text.c_str());
    // A line holding either character takes no slot, so the ring keeps the newest 1000 of the
    // others.
    if (wide.IsEmpty() || (wide.Find(L'<') < 0 && wide.Find(L'&') < 0)) Store(wide);
    line.clear();
  };
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') flush();
    else if (c != '\r') line.push_back(static_cast<char>(c));
  }
  if (!line.empty()) flush();
  std::fclose(file);
}

CString LogRing::Text() const {
  CString text;
  // Once the ring is full, next points at the oldest slot: after 1003 stores it is 3, so reading
  // runs 3 to 999, then 0 to 2.
  const int start = count == kLogSlots ? next : 0;
  for (int i = 0; i < kLogSlots; ++i) text += L"<br>" + slots[(start + i) % kLogSlots];
  return text;
}

CString ReportText(const CString& contact, const CString& kindText, const CString& comment, const CString& logText) {
  CString separator = L"\u2193";
  for (int i = 0; i < 42; ++i) separator += L"\u2606";
  separator += L"\u2193";
  return separator + L"<br>" + L"联系方式:  " + contact + L"(" + kindText + L")" + L"<br>" + L"内容:  " + comment +
         L"<br>" + logText;
}

CString CatchTime() {
  const std::time_t now = plat::WallSeconds();
  std::tm tm{};
  localtime_r(&now, &tm);
  CString text;
  // tm_year counts from 1900 and tm_mon from 0.
  text.Format(L"%4d-%2d-%2d %2d:%2d:%2d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
              tm.tm_sec);
  return text;
}

CString Environment() {
  const CString name = COsInfo::GetWindowsName();
  CString text = name + L" " + (COsInfo::IsWow64() ? L"_64 " : L"_32 ");
  if (name.Find(L"8") < 0 && name.Find(L"10") < 0) {
    CString description;
    COsInfo::GetWindowsDescription(description);
    text += L"[" + description + L"]";
  }
  return text;
}

}  // namespace feedback
