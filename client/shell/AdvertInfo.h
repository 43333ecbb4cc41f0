#pragma once
// One advert of the start page's carousel as the portal lists it and the cache file
// keeps it, and the set of cached adverts a reload hands to the UI thread.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Types.h"

struct AdvertInfo {
  char name[64] = {};
  char url[256] = {};
  char timestamp[64] = {};
  char address[256] = {};
};

// The adverts' names the carousel shows: this prefix and a number 1 to 10.
inline constexpr const char* kAdvertNamePrefix = "PC2_INDEX_TOP_S";
inline constexpr int kAdvertSlots = 10;

// The name a picture is stored under in the pictures folder: the text after the last
// "/" of its address, reduced to a plain file name (no separator, no drive, not "." or
// ".."). Empty when nothing usable is left; such a picture is never fetched or loaded.
std::string AdvertPictureName(const char* address);

class XmlDocument;
// The four fields of the "advertlist" element the document stands in, in any order.
void ReadAdvertFields(XmlDocument& doc, AdvertInfo& record);

// A text into a fixed narrow field, cut at a character boundary to fit.
void CopyAdvertField(char* field, std::size_t size, const std::string& gbk);

// The cached adverts after a load: slot k holds the advert named with k + 1; the
// pictures that loaded, packed, with the slot each belongs to.
struct AdvertSet {
  AdvertSet() = default;
  AdvertSet(const AdvertSet&) = delete;
  AdvertSet& operator=(const AdvertSet&) = delete;
  ~AdvertSet();
  std::array<std::unique_ptr<AdvertInfo>, kAdvertSlots> slots;
  std::vector<HBITMAP> pictures;
  std::vector<int> pictureSlots;
};
