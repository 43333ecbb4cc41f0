/*
 * Finds the block boundaries of a GIF and groups the blocks into frames, reading lengths and a few
 * header fields but no pixel data. A walk starts at FirstBlock and passes each frame's end as the
 * next offset to NextFrame. That classifies each block with BlockAt and steps over it by
 * BlockLength. No real block or chain has length 0, so 0 serves as the failure value.
 */
#include "GifBlocks.h"

namespace gif {
namespace {

// GIF numbers are little-endian: the bytes F4 01 give 244 + 256 = 500.
int Word(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

}  // namespace

Block BlockAt(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  if (offset >= size) return Block::Unknown;
  std::uint8_t b = data[offset];
  if (b == 0x2C) return Block::Image;
  if (b == 0x3B) return Block::Trailer;
  if (b != 0x21 || offset + 1 >= size) return Block::Unknown;
  switch (data[offset + 1]) {
    case 0xFF: return Block::Application;
    case 0xFE: return Block::Comment;
    case 0xF9: return Block::GraphicControl;
    case 0x01: return Block::PlainText;
    default: return Block::Unknown;
  }
}

// Three bytes for each of 2^(n+1) colours: n = 0 gives 6 bytes, n = 7 gives 768.
std::size_t ColourTableSize(std::uint8_t packed) { return (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0; }

// Each sub-block is a count byte and that many data bytes: 02 AA BB 00 steps from 0 to 3, finds
// the terminator and returns 4.
std::size_t SubBlocksLength(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  std::size_t at = offset;
  while (at < size) {
    std::size_t n = data[at];
    if (n == 0) return at + 1 - offset;
    at += n + 1;
  }
  return 0;
}

std::size_t BlockLength(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  // Fixed part, then the sub-blocks that follow it (if any).
  std::size_t fixed = 0;
  bool chain = true;
  switch (BlockAt(data, size, offset)) {
    case Block::Application: fixed = 14; break;
    case Block::Comment: fixed = 2; break;
    // These 8 bytes already include the terminator, so no chain is measured after them.
    case Block::GraphicControl: fixed = 8; chain = false; break;
    case Block::PlainText: fixed = 15; break;
    case Block::Trailer: fixed = 1; chain = false; break;
    case Block::Image:
      // The packed byte at offset + 9 must lie inside the data before the colour table size is
      // taken from it.
      if (offset + 10 > size) return 0;
      fixed = 11 + ColourTableSize(data[offset + 9]);  // descriptor, local table, LZW code size
      break;
    default: return 0;
  }
  if (offset + fixed > size) return 0;
  if (!chain) return fixed;
  std::size_t rest = SubBlocksLength(data, size, offset + fixed);
  return rest ? fixed + rest : 0;
}

std::size_t FirstBlock(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  std::size_t first = kHeaderSize + ColourTableSize(data[10]);
  return first <= size ? first : 0;
}

bool NextFrame(const std::uint8_t* data, std::size_t size, std::size_t offset, Frame& frame) {
  frame = Frame{};
  for (std::size_t at = offset;;) {
    Block kind = BlockAt(data, size, at);
    std::size_t length = BlockLength(data, size, at);
    // On false the frame may already hold a control extension's fields; use it only after true.
    if (length == 0 || kind == Block::Trailer) return false;
    switch (kind) {
      case Block::Application:
      case Block::Comment:
        break;
      case Block::GraphicControl:
        // A second control extension before the image replaces the first.
        frame.control = at;
        frame.start = at;
        frame.disposal = (data[at + 3] >> 2) & 7;
        frame.delay = Word(data + at + 4);
        break;
      case Block::Image:
      case Block::PlainText:
        // Offset 0 can mean "no control" because blocks start after the header.
        if (!frame.control) frame.start = at;
        frame.image = at;
        frame.end = at + length;
        if (kind == Block::Image) {
          frame.left = Word(data + at + 1);
          frame.top = Word(data + at + 3);
          frame.width = Word(data + at + 5);
          frame.height = Word(data + at + 7);
        } else {
          frame.left = Word(data + at + 3);
          frame.top = Word(data + at + 5);
          frame.width = Word(data + at + 7);
          frame.height = Word(data + at + 9);
        }
        return true;
      default: return false;
    }
    at += length;
  }
}

}  // namespace gif
