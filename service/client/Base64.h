#pragma once
#include <string>

// Base64 with the standard alphabet and "=" fill. Texts are bytes: no code-page
// conversion happens here. Compiled into each module that uses it.

// True for ASCII letters, digits, "+" and "/".
bool IsBase64Char(unsigned char c);

// Base64 of `length` bytes (none when data is null or length is not positive), with
// "=" fill and no line breaks.
std::string Base64Encode(const char* data, int length);

// Strict decoder: reads from the start up to the first "=" or character outside the
// alphabet (a line break included); a trailing group of two or three characters gives
// one or two bytes, a single leftover character nothing.
std::string Base64Decode(const std::string& text);

// Lenient decoder: reads only the first `length` characters of `text`, skips CR and LF
// between groups, takes any other foreign character as the value 0, and adds the number
// of bytes it produced to `count`.
std::string Base64DecodeCounted(const char* text, int length, int& count);
