#include "platform/gdi/PictureCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/LargeSurface.h"
#include "platform/win/Folders.h"
#include "platform/win/Lock.h"
#include "platform/win/ModuleBuild.h"

namespace plat::gdi {
namespace {

using Digest = std::array<std::uint8_t, 32>;

// An entry: this header, then the rows of pixels without padding.
struct EntryHeader {
  char magic[8];
  std::uint32_t version;
  std::uint32_t byteOrder;  // kByteOrder as the writing machine stores it
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t stride;
  std::uint32_t reserved;
  Digest key;
  Digest checksum;  // of the pixels
  std::uint8_t padding[32];
};
static_assert(sizeof(EntryHeader) == 128, "the pixels start 16-byte aligned");

constexpr char kEntryMagic[8] = {'T', 'R', 'E', 'L', 'M', 'P', 'I', 'X'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kByteOrder = 0x01020304;
constexpr char kSuffix[] = ".pix";
// A temporary file left by a writer that did not finish.
constexpr long long kAbandonedSeconds = 3600;
// The largest picture DecodeImage makes.
constexpr long long kMostEntryPixels = 16LL * 1024 * 1024;

struct Counters {
  std::atomic<long> mapped{0}, decoded{0}, written{0}, refused{0};
};
Counters& Record() {
  static Counters counters;
  return counters;
}

std::string Hex(const Digest& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : key) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

// 256 bits over the bytes, from four lanes that start at `seed`: each multiplies and
// rotates in one 8-byte word after another, a step that is one-to-one in the word, so a
// changed word always changes its lane; at the end every lane mixes in all the others.
// Fast beside mapping the pages; it tells damage and distinct pictures apart, which is
// all an entry of our own pictures asks of it.
Digest Sum(const std::uint8_t* data, std::size_t size, const Digest& seed) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  std::uint64_t lanes[4];
  std::memcpy(lanes, seed.data(), sizeof lanes);
  std::size_t at = 0;
  for (; at + 32 <= size; at += 32)
    for (int i = 0; i < 4; ++i) {
      std::uint64_t word;
      std::memcpy(&word, data + at + 8 * i, 8);
      const std::uint64_t mixed = (lanes[i] ^ word) * kOdd;
      lanes[i] = (mixed << 31) | (mixed >> 33);
    }
  std::uint8_t tail[32] = {};
  std::memcpy(tail, data + at, size - at);
  tail[31] = static_cast<std::uint8_t>(size - at);
  for (int i = 0; i < 4; ++i) {
    std::uint64_t word;
    std::memcpy(&word, tail + 8 * i, 8);
    lanes[i] = ((lanes[i] ^ word) * kOdd) ^ size;
  }
  auto mix = [](std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    return x ^ (x >> 33);
  };
  Digest out;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t v = mix(lanes[i] + mix(lanes[(i + 1) % 4] ^ mix(lanes[(i + 2) % 4] + lanes[(i + 3) % 4])));
    std::memcpy(out.data() + 8 * i, &v, 8);
  }
  return out;
}

// An entry's name: the picture's bytes summed from where the decoder's build left off.
Digest KeyOf(const std::string& build, const std::uint8_t* data, std::size_t size) {
  const Digest start{};
  return Sum(data, size, Sum(reinterpret_cast<const std::uint8_t*>(build.data()), build.size(), start));
}

enum class EntryFound { Nothing, Refused, Surface };

// The entry at `path` as a surface over its mapped pixels, when it is what its name
// promises.
EntryFound MapEntry(const std::string& path, const Digest& key, cairo_surface_t** out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? EntryFound::Nothing : EntryFound::Refused;
  struct stat info{};
  const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                    !(info.st_mode & (S_IWGRP | S_IWOTH));
  const auto size = static_cast<std::size_t>(info.st_size);
  if (!ours || size < sizeof(EntryHeader) || size > sizeof(EntryHeader) + static_cast<std::size_t>(kMostEntryPixels) * 4) {
    ::close(fd);
    return EntryFound::Refused;
  }
  // Read only while the pages come in at once: populating a writable private mapping
  // would copy every page.
  void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (base == MAP_FAILED) return EntryFound::Refused;
  EntryHeader h;
  std::memcpy(&h, base, sizeof h);
  const auto* pixels = static_cast<const std::uint8_t*>(base) + sizeof h;
  const long long w = h.width, ht = h.height;
  const bool sound = std::memcmp(h.magic, kEntryMagic, sizeof kEntryMagic) == 0 && h.version == kVersion &&
                     h.byteOrder == kByteOrder && h.key == key && w > 0 && ht > 0 && w * ht <= kMostEntryPixels &&
                     h.stride == static_cast<std::uint32_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, h.width)) &&
                     size == sizeof h + static_cast<std::size_t>(h.stride) * h.height &&
                     h.checksum == Sum(pixels, size - sizeof h, Digest{});
  cairo_surface_t* surface = nullptr;
  if (sound && ::mprotect(base, size, PROT_READ | PROT_WRITE) == 0) {
    surface = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(pixels), CAIRO_FORMAT_ARGB32,
                                                  static_cast<int>(h.width), static_cast<int>(h.height),
                                                  static_cast<int>(h.stride));
    if (!UnmapWithSurface(surface, base, size)) {
      cairo_surface_destroy(surface);
      surface = nullptr;
    }
  }
  if (!surface) {
    ::munmap(base, size);
    return EntryFound::Refused;
  }
  *out = surface;
  return EntryFound::Surface;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Entries not made again for a long time, and what writers left unfinished.
void RemoveStale(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    const std::size_t suffix = name.find(kSuffix);
    if (suffix == std::string::npos) continue;
    const bool entry = suffix + std::strlen(kSuffix) == name.size();
    struct stat info{};
    const std::string path = folder + "/" + name;
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (now - info.st_mtime > (entry ? PictureCache::kStaleSeconds : kAbandonedSeconds)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

void WriteEntry(const std::string& folder, const std::string& path, const Digest& key, cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  EntryHeader h{};
  std::memcpy(h.magic, kEntryMagic, sizeof kEntryMagic);
  h.version = kVersion;
  h.byteOrder = kByteOrder;
  h.width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
  h.height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
  h.stride = static_cast<std::uint32_t>(cairo_image_surface_get_stride(surface));
  h.key = key;
  if (h.stride != static_cast<std::uint32_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, h.width))) return;
  const std::uint8_t* pixels = cairo_image_surface_get_data(surface);
  const std::size_t bytes = static_cast<std::size_t>(h.stride) * h.height;
  h.checksum = Sum(pixels, bytes, Digest{});
  if (!MakeFolders(folder)) return;
  // Once a process for each folder: a start that writes many entries lists it once.
  static plat::Lock lock;
  static std::set<std::string> swept;
  bool first;
  {
    std::lock_guard g(lock);
    first = swept.insert(folder).second;
  }
  if (first) RemoveStale(folder);
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return;
  const bool whole = WriteAll(fd, &h, sizeof h) && WriteAll(fd, pixels, bytes);
  if (::close(fd) == 0 && whole && ::rename(temporary.c_str(), path.c_str()) == 0) {
    ++Record().written;
    return;
  }
  ::unlink(temporary.c_str());
}

// Removes a refused entry, unless a writer has put a new one in its place meanwhile.
void RemoveRefused(const std::string& path, const struct stat& refused) {
  struct stat now{};
  if (::lstat(path.c_str(), &now) == 0 && now.st_dev == refused.st_dev && now.st_ino == refused.st_ino)
    ::unlink(path.c_str());
}

}  // namespace

PictureCache::PictureCache(std::string folder, std::string build) : folder_(std::move(folder)), build_(std::move(build)) {}

std::string PictureCache::EntryPath(const std::uint8_t* data, std::size_t size) const {
  return folder_ + "/" + Hex(KeyOf(build_, data, size)) + kSuffix;
}

cairo_surface_t* PictureCache::Decode(const std::uint8_t* data, std::size_t size) const {
  if (!data || size == 0) return nullptr;
  if (folder_.empty()) {
    ++Record().decoded;
    return DecodeImage(data, size);
  }
  const Digest key = KeyOf(build_, data, size);
  const std::string path = folder_ + "/" + Hex(key) + kSuffix;
  struct stat before{};
  const bool present = ::lstat(path.c_str(), &before) == 0;
  cairo_surface_t* surface = nullptr;
  const EntryFound found = present ? MapEntry(path, key, &surface) : EntryFound::Nothing;
  if (found == EntryFound::Surface) {
    ++Record().mapped;
    return surface;
  }
  if (found == EntryFound::Refused) {
    ++Record().refused;
    RemoveRefused(path, before);
  }
  ++Record().decoded;
  surface = DecodeImage(data, size);
  if (surface && static_cast<long long>(cairo_image_surface_get_width(surface)) *
                         cairo_image_surface_get_height(surface) >=
                     kLeastPixels)
    WriteEntry(folder_, path, key, surface);
  return surface;
}

PictureCacheCounts PictureCacheRecord() {
  const Counters& c = Record();
  return PictureCacheCounts{c.mapped.load(), c.decoded.load(), c.written.load(), c.refused.load()};
}

const std::string& DecoderBuild() {
  static const int here = 0;
  static const std::string build = ModuleBuild(&here) + ";" + ModuleBuild(reinterpret_cast<const void*>(&png_read_info)) +
                                   ";" + ModuleBuild(reinterpret_cast<const void*>(&jpeg_read_header)) + ";" +
                                   ModuleBuild(reinterpret_cast<const void*>(&DGifOpen));
  return build;
}

std::string UserPictureCacheFolder() { return CacheFolder() + "/trelm/pictures"; }

cairo_surface_t* DecodeOwnImage(const std::uint8_t* data, std::size_t size) {
  return PictureCache(UserPictureCacheFolder(), DecoderBuild()).Decode(data, size);
}

}  // namespace plat::gdi
