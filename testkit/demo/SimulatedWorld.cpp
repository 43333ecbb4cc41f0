/*
 * Starts the fake service, lets its portal offer a signed firmware image, and writes the service's
 * address and the publisher's public key into the client's settings. The order matters: the port
 * is known only once the service listens, and both the image's URL and the settings carry it.
 * Start does not make the home itself, so MakeHome comes before it.
 */
#include "SimulatedWorld.h"

#include "ClientSettings.h"
#include "WalkerAccount.h"
#include "platform/win/CodePage.h"
#include "platform/win/Windows.h"

namespace demo {
namespace {

// The same key that fake::PointClientAt creates.
constexpr wchar_t kClientKey[] = L"Software\\ZOLVI-SYSTEMS\\trelm\\";

}  // namespace

// Members are destroyed in reverse order, service_ last, so serving is ended here while the
// objects built on it still stand.
SimulatedWorld::~SimulatedWorld() { Stop(); }

bool SimulatedWorld::Start(std::FILE* out, std::string& error) {
  fake::ServeWalker(service_, json_, portal_);
  if (!service_.Start(0)) {
    error = "the fake service cannot listen on 127.0.0.1";
    return false;
  }
  std::fprintf(out, "    fake service listening on 127.0.0.1:%d\n", service_.Port());
  // The firmware the portal offers after an RX442's upload, signed for that model and the
  // version offered.
  Json::Value offer = fake::PortalPages::DefaultAnswer(fake::PortalPage::Firmware);
  offer["data"][0]["url"] = fake::FirmwareFiles::Url(service_.Port(), "RX442.bin");
  firmware_.PutSigned("RX442.bin", fake::FirmwareFiles::SampleImage(), publisher_, "RX442",
                      offer["data"][0]["deviceVersion"].asString());
  portal_.Script(fake::PortalPage::Firmware, {fake::JsonCommands::Plain(offer)});
  return PointClientAtService(error);
}

// JSON commands and SOAP operations are counted together, so the caller need not say which kind
// `name` is.
int SimulatedWorld::Received(const std::string& name) const {
  int count = static_cast<int>(json_.Requests(name).size());
  for (const fake::RecordedRequest& r : service_.Requests()) count += r.soap && r.operation == name;
  return count;
}

void SimulatedWorld::Stop() {
  service_.Stop();
}

bool SimulatedWorld::PointClientAtService(std::string& error) {
  // The service's hosts, and the key that the firmware the portal offers is signed with.
  bool written = fake::PointClientAt(service_.Port());
  HKEY key = nullptr;
  // The key is only opened, not created: PointClientAt has made it by now.
  if (written && RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    const std::wstring pem = plat::Utf8ToWide(publisher_.PublicPem());
    written = RegSetValueExW(key, L"FirmwarePublisherKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(pem.c_str()),
                             static_cast<DWORD>((pem.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
  } else {
    written = false;
  }
  if (!written) error = "cannot write the service settings under " + Home();
  return written;
}

}  // namespace demo
