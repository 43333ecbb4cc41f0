#pragma once
// The checks of the account page's fields: what a field shows when the user leaves it,
// and what refuses a request before anything is sent. Lengths of names count bytes of
// the ANSI code page, so a Chinese character counts 2.
#include <string>
#include <vector>

#include "platform/win/Windows.h"

namespace regform {

// String ids of the page's texts.
enum : UINT {
  kConnectDevice = 119, kBusy = 112, kOldPedometer = 120, kNotVerified = 148,
  kNameHint = 159, kAccountEmpty = 160, kNickEmpty = 400, kNickLength = 134, kNickShort = 402, kNickChars = 149,
  kPhoneEmpty = 150, kPasswordOrPhone = 133, kPhoneFormat = 404, kCodeEmptyScale = 146, kCodeEmpty = 307,
  kNickHint = 408, kPhoneHint = 409,
};

// Modes of the page.
enum : int { kRegister = 1, kBindByPhone = 2, kBindByPassword = 3 };

// Byte length in the ANSI code page.
int AnsiLength(const std::wstring& text);
// The longest start of `text` that the service takes whole (kAccountTextBytes in the ANSI
// code page): what an account field may hold.
std::wstring WithinAccountBytes(const std::wstring& text);
// Only letters, digits and "_" among the ASCII characters (others always pass).
bool NameCharactersOk(const std::wstring& text);

// What leaving a field does to its message label and edit.
struct FieldVerdict {
  bool error = false;   // the message is drawn red
  UINT message = 0;     // string shown under the field; 0 empties it
  UINT hint = 0;        // the edit gets this hint back, placeholder flag set
  bool operator==(const FieldVerdict&) const = default;
};
FieldVerdict NameLeft(int mode, const std::wstring& name, const std::wstring& rejected);
FieldVerdict PhoneLeft(int mode, const std::wstring& text);
// The code field's label (1172): always red, 0 empties it.
UINT CodeLeft(int deviceType, const std::wstring& code);
// Modes 1 and 2: exactly 11 characters allow a code request.
bool SendCodeAllowed(int mode, const std::wstring& phone);

// A request refused before it is sent: what the page is told, in order.
struct Refusal {
  UINT notice = 0;          // code 5 with this string first (0: none)
  UINT nameLabel = 0;       // label 1165 shows this, name error set
  UINT codeLabel = 0;       // label 1172 shows this
  bool reset = false;       // account fields reset
  bool emptyPhone = false;  // 1121 emptied
  std::vector<int> focus;   // codes 9, 10, 11 in order
  bool operator==(const Refusal&) const = default;
};
// Null refusal (notice 0, nothing else) means the request may go.
Refusal CheckSendCode(const std::wstring& name, const std::wstring& phone);
Refusal CheckSubmit(int mode, int deviceType, const std::wstring& name, const std::wstring& phone,
                    const std::wstring& code, const std::wstring& nameHint);
bool Refused(const Refusal& r);

}  // namespace regform
