#pragma once
// The login QR code as a picture: the text encoded by the QR-code library (loaded at run
// time) and written as an uncompressed 24-bit bitmap file, 4 x 4 pixels a module, rows
// top-down, no quiet zone.
#include <cstdint>
#include <string>
#include <vector>

// The text the phone application reads: the fixed prefix and the login ticket.
std::string QrLoginText(const char* ticket);

// The file bytes for a symbol of `width` modules (width x width module bytes; a dark
// module has its lowest bit set). Empty for a width outside 1..177 or too few modules.
std::vector<std::uint8_t> QrBitmapFile(int width, const unsigned char* modules, std::size_t moduleCount);

enum class QrResult { kWritten, kNoLibrary, kNoSymbol, kNoMemory, kNotWritten };
// Encodes the text with the library (version 0, level H, 8-bit, case-sensitive) and
// writes the bitmap file at the native path.
QrResult WriteQrPicture(const std::string& text, const std::string& nativePath);
