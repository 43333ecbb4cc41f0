/*
 * Judges the account page's fields purely from the texts passed in; nothing is shown or stored
 * here. The functions for leaving a field pick a message and perhaps a hint. The two checks before
 * a request return at the first failing rule, so a Refusal describes one problem: the name is
 * judged before the phone, and the phone before the code. Name limits are measured in ANSI bytes
 * through AnsiLength, phone limits in wide characters.
 */
#include "RegisterFormRules.h"

#include "ServiceRecords.h"
#include "platform/win/CodePage.h"

namespace regform {

int AnsiLength(const std::wstring& text) { return static_cast<int>(plat::WideToGbk(text).size()); }

std::wstring WithinAccountBytes(const std::wstring& text) {
  std::size_t bytes = 0, kept = 0;
  // Counting stops before the character that would pass the limit, so a two-byte character is
  // dropped whole and not split. Were the limit 5, three Chinese characters would count 2, 4, 6
  // and the first two would be kept.
  for (; kept < text.size(); ++kept) {
    bytes += plat::WideToGbk(text.substr(kept, 1)).size();
    if (bytes > kAccountTextBytes) break;
  }
  return text.substr(0, kept);
}

bool NameCharactersOk(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c >= 0x80) continue;
    const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
    if (!ok) return false;
  }
  return true;
}

FieldVerdict NameLeft(int mode, const std::wstring& name, const std::wstring& rejected) {
  const int length = AnsiLength(name);
  if (mode == kRegister) {
    if (length == 0) return {true, kNickEmpty, kNickHint};
    if (length < 3 || length > 15) return {true, kNickLength, 0};
    if (!NameCharactersOk(name) || (!rejected.empty() && name == rejected)) return {true, kNickChars, 0};
    return {};
  }
  if (name.empty()) return {true, kAccountEmpty, kNameHint};
  return {};
}

FieldVerdict PhoneLeft(int mode, const std::wstring& text) {
  if (text.empty()) {
    if (mode == kRegister) return {true, kPhoneEmpty, kPhoneHint};
    return {true, kPasswordOrPhone, 0};
  }
  // In mode 3 the field may hold a password, so the 11-character rule does not apply.
  if (mode != kBindByPassword && text.size() != 11) return {true, kPhoneFormat, 0};
  return {};
}

UINT CodeLeft(int deviceType, const std::wstring& code) {
  if (!code.empty()) return 0;
  return deviceType == 6 ? kCodeEmptyScale : kCodeEmpty;
}

bool SendCodeAllowed(int mode, const std::wstring& phone) { return mode != kBindByPassword && phone.size() == 11; }

// The comparison covers all fields, so a Refusal without any text, such as {0, 0, 0, true, false,
// {9}}, still refuses.
bool Refused(const Refusal& r) { return !(r == Refusal{}); }

Refusal CheckSendCode(const std::wstring& name, const std::wstring& phone) {
  const int length = AnsiLength(name);
  if (length == 0) return {kNickEmpty, 0, 0, true, false, {9}};
  if (length < 3) return {kNickShort, 0, 0, true, false, {9}};
  if (!NameCharactersOk(name)) return {0, 0, 0, true, false, {9}};
  if (phone.empty()) return {kPhoneEmpty, 0, 0, false, true, {10}};
  if (phone.size() != 11) return {kPhoneFormat, 0, 0, false, true, {10}};
  return {};
}

Refusal CheckSubmit(int mode, int deviceType, const std::wstring& name, const std::wstring& phone,
                    const std::wstring& code, const std::wstring& nameHint) {
  const int length = AnsiLength(name);
  if (length == 0) return {0, 0, 0, true, false, {9}};
  if (mode == kRegister) {
    if (length > 15 || length < 3 || !NameCharactersOk(name)) return {0, 0, 0, true, false, {9}};
  } else if (name == nameHint) {
    // The edit still holds its placeholder hint, which counts as no account name.
    return {0, kAccountEmpty, 0, true, false, {9}};
  }
  if (mode != kBindByPassword) {
    if (phone.size() != 11) return {0, 0, 0, false, false, {10, 9, 10}};
  } else if (phone.empty()) {
    return {0, 0, 0, false, true, {10, 9, 10}};
  }
  // Binding passes without a code; just a registration needs one.
  if (mode == kRegister && code.empty()) return {0, 0, deviceType == 6 ? kCodeEmptyScale : kCodeEmpty, false, false, {11}};
  return {};
}

}  // namespace regform
