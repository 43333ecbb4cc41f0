#pragma once
// What a paste makes of the bytes another program answered it with: a UTF-8 type read
// as UTF-8 up to its last whole character, STRING as ISO Latin-1 (ICCCM), anything else
// as nothing; at most kMostPasted bytes of it.
#include <cstddef>
#include <string>

namespace plat::ui::x11 {

inline constexpr std::size_t kMostPasted = 4u << 20;

enum class SelectionEncoding {
  kUtf8,    // UTF8_STRING, TEXT, text/plain;charset=utf-8
  kLatin1,  // STRING
  kOther,
};

std::wstring SelectionText(SelectionEncoding encoding, std::string bytes);

}  // namespace plat::ui::x11
