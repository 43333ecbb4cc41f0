// The advert thread: fetches the portal's advert list once per run, brings the cache file
// up to date entry by entry and, when it changed, reads the cache again with its pictures.
// Shared with the UI thread: the advert set of the start (read only here; the UI thread
// replaces it only with the set this thread hands over) and the cache files. The new
// set goes to the UI thread by WM_HANDOVER; the carousel is never touched from here.
#include <cstdlib>
#include <cstring>

#include "CtrelmLogger.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "XmlDocument.h"
#include "platform/win/CodePage.h"
#include "platform/win/Files.h"

namespace {

std::wstring Wide(const char* gbk) { return plat::GbkToWide(gbk ? gbk : ""); }

// A first cache file: the declaration, "request" and one "advertlist" per advert.
void WriteNewLinksFile(CTrelm_NewDlg& w) {
  const std::wstring file = Wide(w.m_strLinksFile);
  HANDLE created = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return;
  CloseHandle(created);
  XmlDocument doc;
  doc.SetDoc(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  doc.AddElem(L"request");
  doc.IntoElem();
  for (const auto& r : w.m_vecNewAdverts) {
    doc.AddElem(L"advertlist");
    doc.AddChildElem(L"name", Wide(r->name).c_str());
    doc.AddChildElem(L"url", Wide(r->url).c_str());
    doc.AddChildElem(L"timestamp", Wide(r->timestamp).c_str());
    doc.AddChildElem(L"address", Wide(r->address).c_str());
  }
  doc.OutOfElem();
  doc.Save(file.c_str());
  w.m_bAdvertsChanged = 1;
}

// Brings the existing cache file up to date against the adverts shown at the start.
void UpdateLinksFile(CTrelm_NewDlg& w) {
  static const AdvertSet kNone;
  const AdvertSet& cached = w.m_adverts ? *w.m_adverts : kNone;
  auto edit = [&w](const AdvertInfo& record, int mode) {
    w.EditLinksFile(record, mode);
    w.m_bAdvertsChanged = 1;
  };
  for (const auto& fresh : w.m_vecNewAdverts) {
    const AdvertInfo* match = nullptr;
    if (fresh->name[0]) {
      for (const auto& slot : cached.slots)
        if (slot && std::strcmp(slot->name, fresh->name) == 0) {
          match = slot.get();
          break;
        }
    }
    if (!match) {
      edit(*fresh, 1);
    } else if (std::strtoll(fresh->timestamp, nullptr, 10) > std::strtoll(match->timestamp, nullptr, 10)) {
      edit(*fresh, 0);
    }
  }
  for (const auto& slot : cached.slots) {
    if (!slot) continue;
    bool listed = false;
    for (const auto& fresh : w.m_vecNewAdverts)
      listed = listed || (slot->name[0] && std::strcmp(slot->name, fresh->name) == 0);
    if (!listed) edit(*slot, 2);
  }
}

}  // namespace

bool CTrelm_NewDlg::ParseCommercialInfoFromPHP(const std::string& reply) {
  XmlDocument doc;
  if (!doc.SetDoc(plat::GbkToWide(reply).c_str())) {
    Log().Log(3, "首页广告位信息无法解析：%s", plat::WideToGbk(doc.GetResult()).c_str());
    return false;
  }
  if (doc.FindElem()) {
    while (doc.FindChildElem(L"advertlist")) {
      auto record = std::make_unique<AdvertInfo>();
      doc.IntoElem();
      ReadAdvertFields(doc, *record);
      doc.OutOfElem();
      m_vecNewAdverts.push_back(std::move(record));
    }
  }
  return !m_vecNewAdverts.empty();
}

void CTrelm_NewDlg::StoreAdvertList() {
  if (!LinksFileExists())
    WriteNewLinksFile(*this);
  else
    UpdateLinksFile(*this);
}

DWORD ThreadUpdatePictures(LPVOID mainWindow) {
  auto& w = *static_cast<CTrelm_NewDlg*>(mainWindow);
  Log().Log(3, "线程ThreadUpdatePictures()开始执行！");
  if (w.SendRequest(2, nullptr) && !w.m_vecNewAdverts.empty()) w.StoreAdvertList();
  if (w.m_bAdvertsChanged && !w.Stopping()) {
    std::unique_ptr<AdvertSet> set = w.ReadAdvertCache();
    // Taken only by a window that still runs; otherwise it is freed here.
    if (w.SendMessage(CTrelm_NewDlg::WM_HANDOVER, CTrelm_NewDlg::kHandOverAdverts,
                      reinterpret_cast<LPARAM>(set.get())) == 1)
      set.release();
  }
  w.RedrawCaption();
  if (w.m_hUpdatePicturesEvent) SetEvent(w.m_hUpdatePicturesEvent);
  return 0;
}
