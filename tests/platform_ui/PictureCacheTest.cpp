// The cache of decoded pictures: an entry gives back exactly the decoder's pixels, a
// drawing on them never reaches the entry, and an entry that is not what its name
// promises is refused and made again.
#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/PictureCache.h"
#include "tests/platform_ui/PictureFiles.h"
#include "tests/support/TempFolder.h"

namespace picturecachetest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using plat::gdi::PictureCache;

// Premultiplied words row by row; empty for no picture.
std::vector<std::uint32_t> Pixels(cairo_surface_t* s) {
  std::vector<std::uint32_t> out;
  if (!s) return out;
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    out.insert(out.end(), row, row + w);
  }
  return out;
}

// What the decoder makes of the bytes, without a cache.
std::vector<std::uint32_t> Decoded(const Bytes& file) {
  cairo_surface_t* s = plat::gdi::DecodeImage(file.data(), file.size());
  std::vector<std::uint32_t> pixels = Pixels(s);
  if (s) cairo_surface_destroy(s);
  return pixels;
}

std::vector<std::uint32_t> ThroughCache(const PictureCache& cache, const Bytes& file) {
  cairo_surface_t* s = cache.Decode(file.data(), file.size());
  std::vector<std::uint32_t> pixels = Pixels(s);
  if (s) cairo_surface_destroy(s);
  return pixels;
}

// A picture with every kind of alpha: opaque, clear and half-covered pixels.
Bytes TranslucentPng(int w, int h, int seed) {
  picture_files::PngLayout layout{w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}};
  for (int y = 0; y < h; ++y) {
    layout.rows.emplace_back();
    for (int x = 0; x < w; ++x)
      layout.rows.back().insert(layout.rows.back().end(),
                                {static_cast<std::uint8_t>(x * 3 + seed), static_cast<std::uint8_t>(y * 5),
                                 static_cast<std::uint8_t>((x + y) * 7), static_cast<std::uint8_t>((x * y + seed) % 256)});
  }
  return picture_files::Png(layout);
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int Entries(const std::string& folder, bool temporary = false) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    n += temporary ? name.find(".pix.") != std::string::npos : e.path().extension() == ".pix";
  }
  return n;
}

class PictureCaching : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.made()); }
  std::string Folder() const { return folder_.path() + "/pictures"; }
  testing_support::TempFolder folder_{"trelm-picture-cache"};
};

// Decoded once, mapped after: the same pixels as the decoder's for every kind of picture
// the program keeps, and a drawing on a mapped picture stays in that picture.
TEST_F(PictureCaching, MapsWhatTheDecoderMade) {
  const PictureCache cache(Folder(), "build-1");
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"translucent png", TranslucentPng(90, 70, 1)},
      {"jpeg", picture_files::Jpeg(120, 80, 30, 160, 220)},
      {"gif on a larger screen", picture_files::Gif(110, 60, 70, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint32_t> expected = Decoded(c.file);
    ASSERT_FALSE(expected.empty());
    const auto before = plat::gdi::PictureCacheRecord();
    EXPECT_EQ(ThroughCache(cache, c.file), expected);
    EXPECT_TRUE(fs::exists(cache.EntryPath(c.file.data(), c.file.size())));
    auto after = plat::gdi::PictureCacheRecord();
    EXPECT_EQ(after.decoded - before.decoded, 1);
    EXPECT_EQ(after.written - before.written, 1);

    cairo_surface_t* mapped = cache.Decode(c.file.data(), c.file.size());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(Pixels(mapped), expected);
    EXPECT_EQ(plat::gdi::PictureCacheRecord().mapped - after.mapped, 1);
    EXPECT_EQ(plat::gdi::PictureCacheRecord().decoded, after.decoded);
    cairo_t* cr = cairo_create(mapped);
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    EXPECT_NE(Pixels(mapped), expected);
    cairo_surface_destroy(mapped);
    EXPECT_EQ(ThroughCache(cache, c.file), expected);
  }
  EXPECT_EQ(Entries(Folder(), true), 0) << "a writer left a temporary file";
}

// Whatever stands under an entry's name that is not the entry it names is not shown: the
// picture is decoded again and its entry written anew.
TEST_F(PictureCaching, RefusesAnEntryThatIsNotWhatItsNameSays) {
  const PictureCache cache(Folder(), "build-1");
  const Bytes picture = TranslucentPng(80, 60, 2), other = TranslucentPng(80, 60, 3);
  const std::vector<std::uint32_t> expected = Decoded(picture);
  const std::string entry = cache.EntryPath(picture.data(), picture.size());
  const std::string otherEntry = cache.EntryPath(other.data(), other.size());
  ThroughCache(cache, other);
  const auto flip = [](std::size_t at) {
    return [at](const std::string& path) {
      Bytes bytes = ReadBytes(path);
      bytes[at] ^= 0x01;
      WriteBytes(path, bytes);
    };
  };
  const struct {
    const char* name;
    std::function<void(const std::string&)> spoil;
  } cases[] = {
      {"cut short", [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }},
      {"empty", [](const std::string& path) { fs::resize_file(path, 0); }},
      {"a pixel changed", flip(4000)},
      {"the last pixel changed", [](const std::string& path) {
         Bytes bytes = ReadBytes(path);
         bytes.back() ^= 0x80;
         WriteBytes(path, bytes);
       }},
      {"another format", flip(0)},
      {"a wider picture in the header", flip(16)},
      {"another picture's entry", [&](const std::string& path) { fs::copy_file(otherEntry, path, fs::copy_options::overwrite_existing); }},
      {"writable by others", [](const std::string& path) { ::chmod(path.c_str(), 0666); }},
      {"a link to an entry", [&](const std::string& path) {
         fs::copy_file(path, path + ".kept");
         fs::remove(path);
         fs::create_symlink(path + ".kept", path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThroughCache(cache, picture);
    ASSERT_TRUE(fs::exists(entry));
    c.spoil(entry);
    const auto before = plat::gdi::PictureCacheRecord();
    EXPECT_EQ(ThroughCache(cache, picture), expected);
    const auto after = plat::gdi::PictureCacheRecord();
    EXPECT_EQ(after.refused - before.refused, 1);
    EXPECT_EQ(after.mapped, before.mapped);
    EXPECT_EQ(after.written - before.written, 1);
    // Made again, and trusted again.
    EXPECT_FALSE(fs::is_symlink(entry));
    EXPECT_EQ(ThroughCache(cache, picture), expected);
    EXPECT_EQ(plat::gdi::PictureCacheRecord().mapped - after.mapped, 1);
    fs::remove(entry + ".kept");
  }
}

// A changed picture and a changed program each have entries of their own: neither ever
// shows what the other left.
TEST_F(PictureCaching, KeysEntriesByPictureAndBuild) {
  const PictureCache first(Folder(), "build-1"), second(Folder(), "build-2");
  const Bytes picture = TranslucentPng(64, 64, 4), changed = TranslucentPng(64, 64, 5);
  ThroughCache(first, picture);
  EXPECT_NE(first.EntryPath(changed.data(), changed.size()), first.EntryPath(picture.data(), picture.size()));
  EXPECT_EQ(ThroughCache(first, changed), Decoded(changed));
  EXPECT_NE(second.EntryPath(picture.data(), picture.size()), first.EntryPath(picture.data(), picture.size()));
  const auto before = plat::gdi::PictureCacheRecord();
  EXPECT_EQ(ThroughCache(second, picture), Decoded(picture));
  EXPECT_EQ(plat::gdi::PictureCacheRecord().mapped, before.mapped) << "the other build's entry was used";
  // The other build's entry put under this build's name is refused.
  const std::string mine = second.EntryPath(picture.data(), picture.size());
  fs::copy_file(first.EntryPath(picture.data(), picture.size()), mine, fs::copy_options::overwrite_existing);
  EXPECT_EQ(ThroughCache(second, picture), Decoded(picture));
  EXPECT_EQ(plat::gdi::PictureCacheRecord().refused - before.refused, 1);
}

// What is not kept: small pictures, bytes that are no picture, and anything where no
// folder can be made; the pictures come all the same.
TEST_F(PictureCaching, DecodesWhatItDoesNotKeep) {
  const Bytes small = TranslucentPng(50, 50, 6), large = TranslucentPng(70, 70, 6);
  const Bytes notAPicture(5000, 0x42);
  const PictureCache cache(Folder(), "build-1");
  EXPECT_EQ(ThroughCache(cache, small), Decoded(small));
  EXPECT_FALSE(fs::exists(cache.EntryPath(small.data(), small.size())));
  EXPECT_TRUE(ThroughCache(cache, notAPicture).empty());
  EXPECT_FALSE(fs::exists(cache.EntryPath(notAPicture.data(), notAPicture.size())));
  WriteBytes(folder_.path() + "/file", Bytes{1});
  for (const std::string& folder : {folder_.path() + "/file/pictures", std::string()}) {
    SCOPED_TRACE(folder);
    const PictureCache nowhere(folder, "build-1");
    const auto before = plat::gdi::PictureCacheRecord();
    EXPECT_EQ(ThroughCache(nowhere, large), Decoded(large));
    EXPECT_EQ(plat::gdi::PictureCacheRecord().written, before.written);
  }
}

// Writers at once (two program starts) leave one whole entry and no temporary file;
// writing also clears away entries left long ago and what an ended writer left.
TEST_F(PictureCaching, WritersAtOnceAndWhatIsLeftBehind) {
  const Bytes picture = TranslucentPng(120, 90, 7);
  const std::vector<std::uint32_t> expected = Decoded(picture);
  fs::create_directories(Folder());
  const std::string old = Folder() + "/" + std::string(64, 'a') + ".pix";
  const std::string abandoned = Folder() + "/" + std::string(64, 'b') + ".pix.Xy12Zq";
  const std::string recent = Folder() + "/" + std::string(64, 'c') + ".pix";
  for (const std::string& path : {old, abandoned, recent}) WriteBytes(path, Bytes(200, 1));
  const auto age = [](const std::string& path, long long seconds) {
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  age(old, PictureCache::kStaleSeconds + 3600);
  age(abandoned, 2 * 3600);
  age(recent, 3600);

  std::atomic<bool> go{false};
  std::vector<std::vector<std::uint32_t>> seen(4);
  std::vector<std::thread> starts;
  for (auto& pixels : seen)
    starts.emplace_back([&, out = &pixels] {
      while (!go) std::this_thread::yield();
      *out = ThroughCache(PictureCache(Folder(), "build-1"), picture);
    });
  go = true;
  for (auto& t : starts) t.join();
  for (const auto& pixels : seen) EXPECT_EQ(pixels, expected);
  EXPECT_EQ(Entries(Folder(), true), 0);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(recent));
  const auto before = plat::gdi::PictureCacheRecord();
  EXPECT_EQ(ThroughCache(PictureCache(Folder(), "build-1"), picture), expected);
  EXPECT_EQ(plat::gdi::PictureCacheRecord().mapped - before.mapped, 1);
}

// The JPEG and GIF decoders' libraries are loaded at their first call, on whichever thread
// makes it: pictures decoded on several worker threads at once, first in their process as
// the start's pictures may be, come out whole and alike.
bool Near(std::uint32_t word, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  auto close = [](std::uint32_t got, std::uint32_t want) { return std::abs(int(got) - int(want)) <= 8; };
  return (word >> 24) == 0xFF && close((word >> 16) & 0xFF, r) && close((word >> 8) & 0xFF, g) && close(word & 0xFF, b);
}

TEST(LazyDecoders, PicturesDecodeOnWorkerThreadsThatMakeTheFirstCalls) {
  const std::vector<std::uint8_t> jpeg = picture_files::Jpeg(24, 16, 200, 30, 40);
  const std::vector<std::uint8_t> gif = picture_files::Gif(6, 5, 3, 2);
  constexpr int kWorkers = 4;
  std::vector<std::vector<std::uint32_t>> jpegs(kWorkers), gifs(kWorkers);
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i)
    workers.emplace_back([&, i] {
      // Half start with each kind, so both libraries are bound while the other is.
      if (i % 2) gifs[i] = Decoded(gif);
      jpegs[i] = Decoded(jpeg);
      if (i % 2 == 0) gifs[i] = Decoded(gif);
    });
  for (std::thread& t : workers) t.join();

  ASSERT_EQ(jpegs[0].size(), 24u * 16u);
  for (std::uint32_t word : jpegs[0]) ASSERT_TRUE(Near(word, 200, 30, 40)) << std::hex << word;
  ASSERT_EQ(gifs[0].size(), 6u * 5u);
  EXPECT_EQ(std::count(gifs[0].begin(), gifs[0].end(), 0xFFFF0000u), 3 * 2) << "the frame's pixels are red";
  for (int i = 1; i < kWorkers; ++i) {
    EXPECT_EQ(jpegs[i], jpegs[0]) << "worker " << i;
    EXPECT_EQ(gifs[i], gifs[0]) << "worker " << i;
  }
}

}  // namespace picturecachetest
