#pragma once
// Walking the blocks of a GIF file without decoding it: enough to split an animation
// into its frames. Every length is checked against the data; a block that would end
// beyond it ends the walk.
#include <cstddef>
#include <cstdint>

namespace gif {

enum class Block { Unknown = 0, Application, Comment, GraphicControl, PlainText, Image, Trailer };

constexpr std::size_t kHeaderSize = 13;  // signature, version, logical screen descriptor

Block BlockAt(const std::uint8_t* data, std::size_t size, std::size_t offset);
// Whole length of the block at `offset` with its sub-blocks; 0 when it is unknown or
// does not fit in the data.
std::size_t BlockLength(const std::uint8_t* data, std::size_t size, std::size_t offset);
// Length of a sub-block chain with its terminator; 0 when it runs past the data.
std::size_t SubBlocksLength(const std::uint8_t* data, std::size_t size, std::size_t offset);
// Bytes of a colour table announced by a packed byte (bit 7 set, n = low three bits).
std::size_t ColourTableSize(std::uint8_t packed);

// One frame: from its graphic control extension (or image) to the end of its image.
struct Frame {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t control = 0;  // offset of the graphic control extension, 0 when none
  std::size_t image = 0;    // offset of the image descriptor or plain text extension
  int delay = -1;           // hundredths of a second, -1 without a control extension
  int disposal = 0;
  int left = 0, top = 0, width = 0, height = 0;
};

// The frame at or after `offset`, passing application and comment extensions; false at
// the trailer, at unknown data or where a block does not fit.
bool NextFrame(const std::uint8_t* data, std::size_t size, std::size_t offset, Frame& frame);

// Where the first block starts: after the header and the global colour table; 0 when
// the data is shorter than that.
std::size_t FirstBlock(const std::uint8_t* data, std::size_t size);

}  // namespace gif
