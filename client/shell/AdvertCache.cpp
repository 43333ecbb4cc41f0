// The advert cache: the file "TheLinks.xml" with one entry per advert and the pictures
// in "CommercialPictures", both in the user's data folder. Reading the cache touches only
// files, so the reload after the portal's answer runs on the worker; the carousel that
// the UI thread paints and turns is replaced on the UI thread (ApplyAdverts).
#include <algorithm>
#include <cstring>

#include "CtrelmLogger.h"
#include "Trelm_NewDlg.h"
#include "XmlDocument.h"
#include "platform/win/CodePage.h"
#include "platform/win/Files.h"
#include "platform/win/FindFile.h"

namespace {

constexpr UINT_PTR kTimerAdvert = 3;
constexpr int kDownloadAttempts = 3;
// Left, top, right, bottom: each arrow is a 35 by 35 square (52 - 17, 149 - 114).
constexpr RECT kLeftArrow{17, 114, 52, 149};
constexpr RECT kRightArrow{748, 114, 783, 149};

// The four children of an "advertlist" element, in the order the file keeps them.
constexpr const wchar_t* kTags[] = {L"name", L"url", L"timestamp", L"address"};

// The order here must match kTags and kFieldSizes, which are read with the same index; i has to be
// 0 to 3.
char* FieldOf(AdvertInfo& a, int i) {
  char* fields[] = {a.name, a.url, a.timestamp, a.address};
  return fields[i];
}
const char* FieldOf(const AdvertInfo& a, int i) { return FieldOf(const_cast<AdvertInfo&>(a), i); }
// Whole array sizes, so the terminating zero is included: a 64-byte name holds at most 63 bytes of
// text.
constexpr std::size_t kFieldSizes[] = {sizeof AdvertInfo{}.name, sizeof AdvertInfo{}.url,
                                       sizeof AdvertInfo{}.timestamp, sizeof AdvertInfo{}.address};

std::wstring Wide(const char* gbk) { return plat::GbkToWide(gbk ? gbk : ""); }

}  // namespace

std::string AdvertPictureName(const char* address) {
  std::string name = address ? address : "";
  // What follows the last separator of either kind or a drive's colon: a plain name.
  const std::size_t cut = name.find_last_of("/\\:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  if (name == "." || name == ".." || name.size() > 255) return {};
  return name;
}

// The size must be at least 1, or size - 1 wraps around. Clearing the whole field first supplies
// the terminator, since at most size - 1 bytes are copied.
void CopyAdvertField(char* field, std::size_t size, const std::string& gbk) {
  std::memset(field, 0, size);
  std::size_t n = std::min(gbk.size(), size - 1);
  // A double-byte character is never cut in half: lead bytes before the cut are counted.
  std::size_t i = 0;
  // With size 3, n is 2: for "a" followed by a double-byte character, i becomes 1, the lead byte
  // there has no room for its second half, and only "a" is copied.
  while (i < n) {
    const bool lead = static_cast<unsigned char>(gbk[i]) >= 0x81;
    if (lead && i + 1 >= n) break;
    i += lead ? 2 : 1;
  }
  std::memcpy(field, gbk.data(), std::min(i, n));
}

// Deletes only the bitmaps still held here; ApplyAdverts takes out the ones it shows.
AdvertSet::~AdvertSet() {
  for (HBITMAP b : pictures)
    if (b) DeleteObject(b);
}

// The search starts over for each tag, which is what allows the children to come in any order. A
// missing child leaves its field as it was.
void ReadAdvertFields(XmlDocument& doc, AdvertInfo& record) {
  for (int i = 0; i < 4; ++i) {
    doc.ResetChildPos();
    if (doc.FindChildElem(kTags[i]))
      CopyAdvertField(FieldOf(record, i), kFieldSizes[i], plat::WideToGbk(doc.GetChildData()));
  }
  doc.ResetChildPos();
}

bool CTrelm_NewDlg::LinksFileExists() const {
  if (m_strLinksFile.IsEmpty()) return false;
  return GetFileAttributesW(Wide(m_strLinksFile).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Mode 0 updates the entry with the record's name, 1 appends a new entry, and 2 removes the entry
// and its picture. Each call loads the file afresh, and does nothing when it is missing, cannot be
// loaded or has no "request" element.
void CTrelm_NewDlg::EditLinksFile(const AdvertInfo& record, int mode) {
  if (!LinksFileExists()) return;
  const std::wstring file = Wide(m_strLinksFile);
  XmlDocument doc;
  if (!doc.Load(file.c_str())) return;
  if (!doc.FindElem(L"request")) return;
  const std::wstring name = Wide(record.name);
  // Reports a missing name apart from an empty one, and resets the child position on both sides so
  // that neither this search nor the caller's next one starts midway.
  auto nameOf = [&doc](bool* present) {
    doc.ResetChildPos();
    *present = doc.FindChildElem(L"name");
    std::wstring text = *present ? doc.GetChildData() : std::wstring();
    if (text.size() > 64) text.resize(64);
    doc.ResetChildPos();
    return text;
  };
  switch (mode) {
    case 0:
      doc.IntoElem();
      while (doc.FindElem(L"advertlist")) {
        bool present = false;
        const std::wstring cached = nameOf(&present);
        if (present && cached != name) continue;
        // Starts at 1 because the name is the key and stays as it is. Children the entry lacks are
        // skipped, not added.
        for (int i = 1; i < 4; ++i) {
          doc.ResetChildPos();
          if (!doc.FindChildElem(kTags[i])) continue;
          doc.SetDataAt(doc.GetChildPos(), Wide(FieldOf(record, i)).c_str());
          doc.Save(file.c_str());
        }
        return;
      }
      return;
    case 1:
      doc.IntoElem();
      while (doc.FindElem()) {
      }
      doc.AddElem(L"advertlist");
      for (int i = 0; i < 4; ++i) doc.AddChildElem(kTags[i], Wide(FieldOf(record, i)).c_str());
      doc.OutOfElem();
      doc.Save(file.c_str());
      return;
    case 2:
      // Works from the "request" level, unlike the other modes, because the entry has to be the
      // current child for RemoveChildElem. It is entered only to read its name.
      while (doc.FindChildElem(L"advertlist")) {
        doc.IntoElem();
        bool present = false;
        // The call on the left sets present before the right side reads it. An entry without a
        // name therefore never matches a record whose name is empty.
        const bool same = nameOf(&present) == name && present;
        doc.OutOfElem();
        if (!same) continue;
        doc.RemoveChildElem();
        const std::string picture = AdvertPictureName(record.address);
        // With an empty name the path would point at the pictures folder itself.
        if (!picture.empty()) {
          const std::wstring path = static_cast<const wchar_t*>(m_strPicturesDir + L"\\" + Wide(picture.c_str()).c_str());
          if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileW(path.c_str());
        }
        doc.Save(file.c_str());
        return;
      }
      return;
    default:
      return;
  }
}

// Gives no result: after three failed attempts the file is simply absent, and ReadAdvertCache then
// leaves that advert without a picture.
void CTrelm_NewDlg::DownloadAdvertPicture(const AdvertInfo& record) {
  if (m_strPicturesDir.IsEmpty()) return;
  const std::string name = AdvertPictureName(record.address);
  if (name.empty()) return;
  if (GetFileAttributesW(m_strPicturesDir) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(m_strPicturesDir, nullptr))
    return;
  const std::wstring address = Wide(record.address);
  const std::wstring target = static_cast<const wchar_t*>(m_strPicturesDir + L"\\" + Wide(name.c_str()).c_str());
  for (int attempt = 0; attempt < kDownloadAttempts; ++attempt)
    if (CClientUtil::DownloadToFile(address.c_str(), target.c_str())) return;
}

// Appends to the list without clearing it, so the recursive calls gather into one vector. False
// means this folder could not be searched; a subfolder that fails is passed over.
bool CTrelm_NewDlg::ListFolderFiles(const CString& folder, std::vector<CString>& files) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(folder + L"\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const CString name = found.cFileName;
    // Following these two entries would make the recursion re-enter the same folder or climb to
    // its parent.
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListFolderFiles(folder + L"\\" + name, files);
    else
      files.push_back(folder + L"\\" + name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

// Reads the entries, sorts them into slots by name, fetches missing pictures and then loads them.
// The result is never null; it is empty when there is no readable cache.
std::unique_ptr<AdvertSet> CTrelm_NewDlg::ReadAdvertCache() {
  auto set = std::make_unique<AdvertSet>();
  std::vector<std::unique_ptr<AdvertInfo>> read;
  bool cacheRead = false;
  if (LinksFileExists()) {
    XmlDocument doc;
    if (doc.Load(Wide(m_strLinksFile).c_str()) && doc.FindElem(L"request")) {
      cacheRead = true;
      // The limit counts entries as read, before those with other names are dropped below.
      while (read.size() < kAdvertSlots && doc.FindChildElem(L"advertlist")) {
        auto record = std::make_unique<AdvertInfo>();
        doc.IntoElem();
        ReadAdvertFields(doc, *record);
        doc.OutOfElem();
        read.push_back(std::move(record));
      }
    }
  }
  if (!cacheRead) {
    // A file that is there but cannot be loaded, or lacks "request", is deleted so that it is not
    // met again on the next load.
    if (LinksFileExists()) DeleteFileW(Wide(m_strLinksFile).c_str());
    return set;
  }

  // Entries without the carousel's prefix leave both the list and the file. EditLinksFile opens
  // its own document; the one used for reading is already gone.
  std::erase_if(read, [this](const std::unique_ptr<AdvertInfo>& r) {
    if (std::strstr(r->name, kAdvertNamePrefix)) return false;
    EditLinksFile(*r, 2);
    return true;
  });
  // The number in the name decides the slot, not the order in the file: "PC2_INDEX_TOP_S3" goes to
  // slots[2].
  for (int k = 1; k <= kAdvertSlots; ++k) {
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%s%d", kAdvertNamePrefix, k);
    for (auto& r : read) {
      if (r && std::strcmp(r->name, wanted) == 0) {
        // The move leaves a null behind in the list, hence the check of r above. Of two entries
        // with the same name the first wins.
        set->slots[static_cast<std::size_t>(k - 1)] = std::move(r);
        break;
      }
    }
  }

  for (auto& slot : set->slots) {
    if (!slot || !slot->address[0]) continue;
    const std::string name = AdvertPictureName(slot->address);
    if (name.empty()) continue;
    const CString path = m_strPicturesDir + L"\\" + Wide(name.c_str()).c_str();
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) DownloadAdvertPicture(*slot);
  }
  // Listed only after the downloads, so that pictures fetched just now are found.
  std::vector<CString> files;
  ListFolderFiles(m_strPicturesDir, files);
  for (int k = 0; k < kAdvertSlots; ++k) {
    const auto& slot = set->slots[static_cast<std::size_t>(k)];
    if (!slot || !slot->address[0]) continue;
    const std::string name = AdvertPictureName(slot->address);
    if (name.empty()) {
      Log().Log(3, "广告图片地址不可用：%s", slot->address);
      continue;
    }
    // The picture's own file: its whole name, so "1.png" never takes "11.png".
    const CString wanted = Wide(name.c_str()).c_str();
    const auto file = std::find_if(files.begin(), files.end(), [&wanted](const CString& f) {
      return f.GetLength() > wanted.GetLength() && f.Right(wanted.GetLength() + 1) == L"\\" + wanted;
    });
    if (file == files.end()) continue;
    CImage picture;
    if (FAILED(picture.Load(*file)) || picture.IsNull()) {
      Log().Log(3, "广告图片无法显示：%s", name.c_str());
      continue;
    }
    // Detach passes the bitmap to the set; otherwise CImage would delete it at the end of this
    // turn. Both vectors must grow together: with pictures for slots 0 and 3 only, pictureSlots is
    // {0, 3}.
    set->pictures.push_back(picture.Detach());
    set->pictureSlots.push_back(k);
  }
  return set;
}

bool CTrelm_NewDlg::ApplyAdverts(std::unique_ptr<AdvertSet> set) {
  g_iAdvertFirst = 0;
  g_iAdvertCount = 0;
  g_iAdvertCurrent = 1;
  m_bDefaultAdvert = 0;
  ReleaseAdvertPictures();
  // These are raw pointers into the old set's slots, so they are cleared before the assignment
  // below destroys that set.
  m_vecShownAdverts.clear();
  m_adverts = std::move(set);
  const std::size_t shown = std::min<std::size_t>(m_adverts->pictures.size(), kAdvertSlots);
  for (std::size_t i = 0; i < shown; ++i) {
    // The shown bitmaps count from 1, the set's from 0. The handle changes owner here and is
    // nulled in the set so that it is not deleted twice.
    m_hAdvert[i + 1] = m_adverts->pictures[i];
    m_adverts->pictures[i] = nullptr;
    m_vecShownAdverts.push_back(m_adverts->slots[static_cast<std::size_t>(m_adverts->pictureSlots[i])].get());
    g_iAdvertFirst = 1;
    ++g_iAdvertCount;
  }
  m_adverts->pictures.clear();
  // Without adverts the header picture itself stands in, drawn from the skin's copy
  // (PaintHeader) rather than decoded a second time.
  if (g_iAdvertFirst == 0 && g_iAdvertCount == 0 && !m_imgHeader.IsNull()) {
    g_iAdvertCount = 1;
    g_iAdvertFirst = 1;
    m_bDefaultAdvert = 1;
  }
  // Reached with zero only when there is neither an advert picture nor a header picture.
  if (g_iAdvertCount == 0) return false;
  // A single picture has nothing to turn to, so the arrows get empty areas and the timer stops.
  if (g_iAdvertCount == 1) {
    m_rcLeftArrow.SetRectEmpty();
    m_rcRightArrow.SetRectEmpty();
    if (m_hWnd) KillTimer(kTimerAdvert);
    m_bAdvertTimer = false;
    RedrawCaption();
    return true;
  }
  // Turns every 5 seconds. Setting the same timer id again replaces the running timer, so repeated
  // reloads do not add up.
  if (m_hWnd) SetTimer(kTimerAdvert, 5000, nullptr);
  m_bAdvertTimer = true;
  m_rcLeftArrow = kLeftArrow;
  m_rcRightArrow = kRightArrow;
  RedrawCaption();
  return true;
}

bool CTrelm_NewDlg::LoadAdverts() { return ApplyAdverts(ReadAdvertCache()); }

// The current number counts from 1 over the shown adverts, not the slots: 2 means
// m_vecShownAdverts[1], whichever slot that came from. A number out of range keeps the link found
// last.
CString CTrelm_NewDlg::CurrentAdvertLink() {
  if (m_bDefaultAdvert) {
    m_strHomePage = CString((L"http://" + WebSiteHost() + L"/NewZolvi/App/Home/").c_str());
  } else if (g_iAdvertCurrent >= 1 && g_iAdvertCurrent <= static_cast<int>(m_vecShownAdverts.size())) {
    m_strHomePage = Wide(m_vecShownAdverts[static_cast<std::size_t>(g_iAdvertCurrent - 1)]->url).c_str();
  }
  return m_strHomePage;
}
