// The portal's two lists as the client reads them: the user's bound devices, and the
// advert list with the cache file it brings up to date, the pictures it loads and the
// adverts it shows in turn, each with its link. The
// input is the list, then (after a zero byte) the cache file found at the start, then
// (after another) what every picture download delivers. Downloads never reach the
// network here; whatever the lists say, every file the run leaves is the cache file or a
// picture directly in the pictures folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "Trelm_NewDlg.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"

namespace fs = std::filesystem;

namespace {

struct Folders {
  fs::path adverts, pictures, links;
};

const Folders& AdvertFolders() {
  static const Folders folders{fuzz::ScratchRoot() / "adverts", fuzz::ScratchRoot() / "adverts" / "CommercialPictures",
                               fuzz::ScratchRoot() / "adverts" / "TheLinks.xml"};
  return folders;
}

std::string g_picture;  // what a download of this run delivers
CTrelm_NewDlg* g_window = nullptr;

void BoundDevices(const fuzz::Input& in) {
  const std::vector<std::string> parts = in.Fields('\0', 1);
  MachineInfo machine{};
  std::snprintf(machine.serialNumber, sizeof machine.serialNumber, "%s", parts[1].c_str());
  std::vector<MachineBindInfo> devices;
  const int user = 7;
  g_window->DealAllBindInfo(parts[0], &user, machine, devices);
  for (const MachineBindInfo& d : devices) {
    fuzz::ExpectTerminated(d.pcname);
    fuzz::ExpectTerminated(d.deviceserial);
    fuzz::ExpectTerminated(d.devicename);
    fuzz::ExpectTerminated(d.bindtime);
    fuzz::ExpectTerminated(d.bindtime2);
  }
}

// Every file below the advert folder is the cache file or a plain picture in the pictures
// folder, and nothing new stands beside the advert folder.
void ExpectFilesInPlace() {
  const Folders& f = AdvertFolders();
  for (const auto& entry : fs::recursive_directory_iterator(f.adverts)) {
    const fs::path& p = entry.path();
    if (p == f.pictures || p == f.links) continue;
    if (p.parent_path() != f.pictures || entry.is_directory()) fuzz::Fail("a file outside the pictures folder", p.string());
  }
  const std::set<std::string> expected = {"adverts", "home"};
  for (const auto& entry : fs::directory_iterator(fuzz::ScratchRoot()))
    if (!expected.count(entry.path().filename().string())) fuzz::Fail("a file beside the advert folder", entry.path().string());
}

// The adverts shown turn one after another, each linking to its own address (the
// default picture to the web site), and a position beyond them keeps the last link.
void ExpectAdvertsTurn(CTrelm_NewDlg& w) {
  if (g_iAdvertCount < 0 || g_iAdvertCount > kAdvertSlots) fuzz::Fail("more adverts shown than there are slots");
  if (!w.m_bDefaultAdvert && static_cast<std::size_t>(g_iAdvertCount) != w.m_vecShownAdverts.size())
    fuzz::Fail("adverts counted that are not shown");
  for (int k = 1; k <= g_iAdvertCount + 1; ++k) {
    const CString before = w.m_strHomePage;
    g_iAdvertCurrent = k;
    const CString link = w.CurrentAdvertLink();
    CString expected = before;
    if (w.m_bDefaultAdvert)
      expected = CString((L"http://" + WebSiteHost() + L"/NewZolvi/App/Home/").c_str());
    else if (k <= g_iAdvertCount)
      expected = CString(plat::GbkToWide(w.m_vecShownAdverts[static_cast<std::size_t>(k - 1)]->url).c_str());
    if (link != expected) fuzz::Fail("an advert that links elsewhere than its address");
  }
}

void Adverts(const fuzz::Input& in) {
  const std::vector<std::string> parts = in.Fields('\0', 2);
  const Folders& f = AdvertFolders();
  std::error_code ignored;
  fs::remove_all(f.adverts, ignored);
  fs::create_directories(f.pictures);
  if (!parts[1].empty()) std::ofstream(f.links, std::ios::binary) << parts[1];
  g_picture = parts[2];

  CTrelm_NewDlg& w = *g_window;
  w.m_vecNewAdverts.clear();
  w.m_bAdvertsChanged = 0;
  // The start reads the cache and shows it; the advert thread then takes the portal's
  // list, and what it stored is shown in its place.
  w.ApplyAdverts(w.ReadAdvertCache());
  if (w.ParseCommercialInfoFromPHP(parts[0]) && !w.m_vecNewAdverts.empty()) w.StoreAdvertList();
  if (w.m_bAdvertsChanged) w.ApplyAdverts(w.ReadAdvertCache());
  for (const auto& slot : w.m_adverts->slots) {
    if (!slot) continue;
    fuzz::ExpectTerminated(slot->name);
    fuzz::ExpectTerminated(slot->url);
    fuzz::ExpectTerminated(slot->timestamp);
    fuzz::ExpectTerminated(slot->address);
  }
  ExpectAdvertsTurn(w);
  ExpectFilesInPlace();
}

}  // namespace

// The client's download reaches the network; here it delivers the input's picture, and
// only into the pictures folder.
BOOL CClientUtil::DownloadToFile(const wchar_t* url, const wchar_t* path) {
  if (!url || !path || !*url || !*path) return FALSE;
  const fs::path target = plat::NativePath(path);
  if (target.parent_path() != AdvertFolders().pictures) fuzz::Fail("a download outside the pictures folder", target.string());
  std::ofstream(target, std::ios::binary) << g_picture;
  return TRUE;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchRoot();
  ConfigureClientLog();
  g_window = new CTrelm_NewDlg(nullptr);  // lives as long as the process
  g_window->m_strLinksFile = CStringA(plat::WideToGbk(plat::Utf8ToWide(AdvertFolders().links.string())).c_str());
  g_window->m_strPicturesDir = CString(plat::Utf8ToWide(AdvertFolders().pictures.string()).c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  if (in.pick % 2 == 0)
    BoundDevices(in);
  else
    Adverts(in);
  return 0;
}
