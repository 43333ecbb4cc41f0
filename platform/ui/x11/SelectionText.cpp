/*
 * Turns pasted bytes into wide text, cutting them to the size limit first and decoding after, so a
 * UTF-8 character split by the cut is dropped whole.
 */
#include "platform/ui/x11/SelectionText.h"

#include "platform/win/CodePage.h"

namespace plat::ui::x11 {
namespace {

// The longest head of a UTF-8 text that ends on a whole character.
std::string WholeCharacters(std::string bytes) {
  size_t end = bytes.size(), back = 0;
  while (back < 4 && back < end && (static_cast<unsigned char>(bytes[end - 1 - back]) & 0xC0) == 0x80) ++back;
  if (back < end) {
    const auto lead = static_cast<unsigned char>(bytes[end - 1 - back]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // For a text ending in E2 82, back is 1 and the lead byte needs 3 bytes; only 2 are there, so
    // both go.
    if (need > back + 1) bytes.resize(end - 1 - back);
  }
  return bytes;
}

}  // namespace

std::wstring SelectionText(SelectionEncoding encoding, std::string bytes) {
  if (bytes.size() > kMostPasted) bytes.resize(kMostPasted);
  switch (encoding) {
    case SelectionEncoding::kLatin1: {
      std::wstring text;
      text.reserve(bytes.size());
      // Through unsigned char, so that 0xE9 becomes U+00E9 and is not sign-extended.
      for (char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
      return text;
    }
    case SelectionEncoding::kUtf8: return plat::Utf8ToWide(WholeCharacters(std::move(bytes)));
    case SelectionEncoding::kOther: break;
  }
  return {};
}

}  // namespace plat::ui::x11
