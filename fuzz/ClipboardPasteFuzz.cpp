// What a paste brings in from another program: the bytes it answered with, of each kind a
// paste takes, made into the text an edit takes and the text a number edit takes. Read
// as UTF-8, a text that is UTF-8 comes through as it was; read as Latin-1, byte for byte;
// an edit of one line takes no line end, one of several ends each line with "\r\n", and
// neither takes a control character other than a tab; a number edit takes only what
// keeps it to its digits, points and length.
#include <cstdlib>

#include "FuzzInput.h"
#include "NumEdit.h"
#include "platform/ui/EditState.h"
#include "platform/ui/x11/SelectionText.h"

namespace {

using plat::ui::x11::SelectionEncoding;

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Control(wchar_t c) { return c < 0x20 || c == 0x7F; }

void CheckEditText(const std::wstring& text, bool multiLine) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r') Check(multiLine && i + 1 < text.size() && text[i + 1] == L'\n');
    else if (c == L'\n') Check(multiLine && i > 0 && text[i - 1] == L'\r');
    else Check(!Control(c) || c == L'\t');
  }
}

// A number edit's text and selection before the paste, picked by the input.
struct NumberEdit {
  const wchar_t* text;
  int selStart, selEnd;
};
constexpr NumberEdit kNumberEdits[] = {{L"", 0, 0}, {L"0", 1, 1}, {L"12.5", 0, 4}, {L"12.5", 2, 3}, {L"123456", 6, 6}, {L"1.", 2, 2}};

void CheckNumberEdit(const std::wstring& pasted, const NumberEdit& edit) {
  const std::wstring line = pasted.substr(0, pasted.find_first_of(L"\r\n"));  // as the number edit takes it
  constexpr int kMaxLength = 6;
  if (!CNumEdit::AcceptsPaste(edit.text, edit.selStart, edit.selEnd, line, kMaxLength)) return;
  std::wstring after(edit.text);
  after.replace(static_cast<std::size_t>(edit.selStart), static_cast<std::size_t>(edit.selEnd - edit.selStart), line);
  for (wchar_t c : after) Check((c >= L'0' && c <= L'9') || c == L'.');
  Check(after.size() <= std::max<std::size_t>(kMaxLength, std::wcslen(edit.text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  const std::string bytes = in.Text();
  const auto encoding = static_cast<SelectionEncoding>(in.pick % 3);
  const std::wstring text = plat::ui::x11::SelectionText(encoding, bytes);
  switch (encoding) {
    case SelectionEncoding::kUtf8: {
      bool whole = false;
      plat::Utf8ToWide(bytes, &whole);
      if (whole) Check(plat::WideToUtf8(text) == bytes);
      Check(text.size() <= bytes.size());
      break;
    }
    case SelectionEncoding::kLatin1:
      Check(text.size() == bytes.size());
      for (std::size_t i = 0; i < text.size(); ++i) Check(text[i] == static_cast<unsigned char>(bytes[i]));
      break;
    case SelectionEncoding::kOther: Check(text.empty()); break;
  }
  for (bool multiLine : {false, true}) CheckEditText(plat::ui::edit::PastedText(text, multiLine), multiLine);
  CheckNumberEdit(text, kNumberEdits[(in.pick / 3) % std::size(kNumberEdits)]);
  return 0;
}
