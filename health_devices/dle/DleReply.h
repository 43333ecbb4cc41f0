#pragma once
#include <vector>

// Replies of the DLE-framed serial protocol: 10 02 cmd len payload chk 10 03, where a 0x10
// inside cmd, len or payload is sent twice and the check byte is sent as it is.
namespace health::dle {

// Index where the frame starts: 1 when a stray byte precedes the 10 (byte 0 is not 0x10
// and byte 1 is), else 0.
int FrameStart(const unsigned char* buf, int len);

// True when the bytes end like a frame: 10 03 at the end, and the stuffed bytes between
// the header and the check byte pair up. A reply cut inside its data (after a data byte
// 03, or inside a doubled 0x10) is not yet whole.
bool Ended(const unsigned char* buf, int len);

// Number of bytes that [from, to) holds once de-stuffed (a 0x10 is dropped and the byte
// after it kept).
int DestuffedSize(const unsigned char* buf, int from, int to);

// De-stuffs the frame in place from byte 2 to the check byte and moves the check byte and
// the end bytes down behind it; returns the new length. Nothing past `len` is touched.
int Compact(unsigned char* buf, int len);

// Removes a stray leading byte in place (see FrameStart); returns the new length.
int DropStrayByte(unsigned char* buf, int len);

// The frame's bytes 0 to len - 4 with every doubled 0x10 taken once, as integers.
void DestuffedBytes(const unsigned char* buf, int len, std::vector<int>& out);

// True when the check byte of the frame in `buf` is the sum of the de-stuffed command,
// length and payload in `destuffed` (DestuffedBytes of the same frame).
bool CheckByteMatches(const std::vector<int>& destuffed, const unsigned char* buf, int len);

}  // namespace health::dle
