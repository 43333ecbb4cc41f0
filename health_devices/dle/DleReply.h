#pragma once
#include <vector>

// Frames of the DLE-framed serial protocol that the glucose meter, the blood-pressure
// monitor and the devices behind the order class speak: 10 02 cmd len payload chk 10 03,
// where a 0x10 inside cmd, len or payload is sent twice and the check byte (cmd + len +
// payload, modulo 256) is sent as it is.
namespace health::dle {

// Writes the frame of `cmd` with the n payload bytes into out (at most 2 * n + 9 bytes);
// returns its length.
int WriteFrame(unsigned char cmd, const unsigned char* payload, int n, unsigned char* out);

// The time-zone request of the meter protocol, command `cmd`: a fixed setting and the
// zone byte (the zone from 0 to 12, 0xF0 | -zone below 0); 13 bytes into out. False, and
// nothing written, for a zone outside -12 to 12.
bool WriteZoneFrame(unsigned char cmd, int zone, unsigned char* out);

// How a library takes the replies it gathers. A refused reply is left in the buffer as it
// arrived, so the bytes still to come append to it unharmed.
struct ReplyRule {
  // The end test. Strict: the frame ends 10 03 and its stuffed bytes pair up, so a reply
  // cut inside its data (after a data byte 03, or inside a doubled 0x10) is not yet whole.
  // Loose, as the order class keeps it: the last byte is 03 or the last but one 10, and the
  // bytes that the length byte announces are in.
  bool strictEnd;
  // A stray byte in front of the frame (byte 0 not 0x10, byte 1 0x10) is dropped, logged.
  bool dropStrayByte;
  // A payload of at most four bytes is counted as it was sent, not de-stuffed.
  bool shortPayloadAsSent;
  // The reply commands taken (frame[2]), besides any reply with two payload bytes.
  bool (*accepts)(const unsigned char* frame);
  // A taken reply is left as it arrived, for a later look, instead of de-stuffed in place.
  bool keepAsArrived = false;
};

// A whole reply that the rule takes: unless the rule keeps it as it arrived, it is left
// de-stuffed in place (a stray byte dropped), the bytes after it zeroed.
bool CheckReply(unsigned char* buf, int len, const ReplyRule& rule);

// A whole record reply (the rule's end test and repair) whose command the rule takes; the
// frame's bytes 0 to len - 4, every doubled 0x10 taken once, go to `bytes` once it is whole.
bool CheckRecordReply(unsigned char* buf, int len, const ReplyRule& rule, std::vector<int>& bytes);

// Index where the frame starts: 1 when a stray byte precedes the 10 (byte 0 is not 0x10
// and byte 1 is), else 0.
int FrameStart(const unsigned char* buf, int len);

// Logs a reply that does not start with 0x10: its size and each byte.
void LogStrayStart(const unsigned char* buf, int len);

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
