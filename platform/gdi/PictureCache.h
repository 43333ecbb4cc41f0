#pragma once
// Decoded pictures kept as files, so that a later start maps the pixels the decoder made
// instead of decoding the picture again (as icon and font caches do). An entry holds the
// picture's premultiplied ARGB32 pixels behind a header that names what it was made from:
// a digest of the picture's bytes and of the decoder's build (our library's and the codec
// libraries' build ids), so a changed picture or a changed program finds no entry of the
// old ones. Entries are written whole under a temporary name and renamed into place; one
// that is not exactly what its name promises (damaged, cut short, another program's,
// another user's, writable by others) is refused, removed and made again, never shown.
//
// For the program's own pictures, which are the same from start to start: pictures a
// server or a file names go through DecodeImage alone.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::gdi {

class PictureCache {
 public:
  // Entries in `folder` (made when the first entry is written), keyed by `build` too.
  PictureCache(std::string folder, std::string build);

  // As DecodeImage: a new surface, or null when the bytes are no picture we read. A
  // mapped entry's pixels are copied on write, so drawing on the surface leaves the entry
  // as it is.
  cairo_surface_t* Decode(const std::uint8_t* data, std::size_t size) const;

  // The file an entry of the picture has (whether or not it exists).
  std::string EntryPath(const std::uint8_t* data, std::size_t size) const;

  // Pictures smaller than this decode faster than a file maps: they are not kept.
  static constexpr long long kLeastPixels = 4096;
  // Entries are made again after this long (a picture or a program left behind goes).
  static constexpr long long kStaleSeconds = 30LL * 24 * 3600;

 private:
  std::string folder_;
  std::string build_;
};

// What the cache did in this process, for tests and benchmarks.
struct PictureCacheCounts {
  long mapped = 0;   // entries used
  long decoded = 0;  // pictures decoded (no entry, a small picture, or an entry refused)
  long written = 0;  // entries written
  long refused = 0;  // entries found and not trusted
};
PictureCacheCounts PictureCacheRecord();

// The build the user's cache keys entries by: the decoder's library and the libraries of
// the picture formats it reads.
const std::string& DecoderBuild();
// $XDG_CACHE_HOME/trelm/pictures (default ~/.cache/trelm/pictures).
std::string UserPictureCacheFolder();
// The program's own pictures: through the user's cache.
cairo_surface_t* DecodeOwnImage(const std::uint8_t* data, std::size_t size);

}  // namespace plat::gdi
