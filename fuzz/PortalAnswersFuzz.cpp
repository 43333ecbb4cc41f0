// The service's answers to the client's account and device requests, read into the
// buffers the client gives them: the QR login (the ticket and the picture written for
// it, the picture file of a symbol, the login it ends with), the client's version check,
// the auto-login addresses, the page addresses, the firmware version, the provinces and
// cities, and the walking settings, which are taken whole or not at all. The addresses
// the service gives are parsed as the internet layer parses them before it connects.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "Payload.h"
#include "QrPicture.h"
#include "WalkingSettings.h"
#include "ZolviControl.h"
#include "ZolviPublicCtrl.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/net/InternetUrl.h"

namespace {

// An address as the internet layer takes it: either refused, or split into parts that
// can stand in a request.
void ExpectUsableAddress(const char* address) {
  plat::net::ParsedUrl url;
  if (plat::net::ParseUrl(address, url) != plat::net::UrlError::None) return;
  if (url.host.empty() || url.host.find_first_of(" \t\r\n/\\@?") != std::string::npos)
    fuzz::Fail("an address taken with a host that names none", address);
  if (url.port == 0 || url.secure != (url.scheme == "https") || (url.scheme != "http" && !url.secure))
    fuzz::Fail("an address taken with a port or scheme it does not have", address);
  if (url.path.empty() || url.path[0] != '/' || url.path.find('?') != std::string::npos ||
      (!url.extra.empty() && url.extra[0] != '?'))
    fuzz::Fail("an address taken with a path that is none", address);
}

// The ticket, and the picture of its login text written as the login dialog writes it:
// the file stands alone in its folder (nothing half-written beside it) and reads back as
// a square of whole modules.
void QrTicket(CZolviPublicCtrl& control, const fuzz::Input& in) {
  char sid[zolvi::kQrSidCapacity] = {};
  char reserved[128] = {};
  int code = -1;
  if (!fuzz::Guarded([&] { return control.JsonToQRPicURLResult(in.Text(), sid, reserved, code); })) return;
  fuzz::ExpectTerminated(sid);
  const std::string text = QrLoginText(sid);
  if (text.find(sid) == std::string::npos) fuzz::Fail("the ticket is not in the login text");
  const std::filesystem::path folder = fuzz::ScratchRoot() / "qr", picture = folder / "login.bmp";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const QrResult result = WriteQrPicture(text, picture.string());
  if (result == QrResult::kNoLibrary) return;
  if (result != QrResult::kWritten) fuzz::Fail("the login text of a ticket makes no picture", text);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path() != picture) fuzz::Fail("a file beside the login picture", entry.path().string());
  std::ifstream file(picture, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  cairo_surface_t* decoded = plat::gdi::DecodeImage(bytes.data(), bytes.size());
  if (!decoded) fuzz::Fail("the login picture does not read back");
  const int side = cairo_image_surface_get_width(decoded);
  if (side != cairo_image_surface_get_height(decoded) || side % 4 != 0) fuzz::Fail("the login picture is no symbol");
  cairo_surface_destroy(decoded);
}

void QrLogin(CZolviPublicCtrl& control, const fuzz::Input& in) {
  UserLoginInfo info;
  char reserved[128] = {};
  int code = -1;
  if (fuzz::Guarded([&] { return control.JsonToQRLoginInfo(in.Text(), info, reserved, code); })) {
    fuzz::ExpectTerminated(info.accessToken);
    fuzz::ExpectTerminated(info.userName);
    fuzz::ExpectTerminated(info.mobile);
  }
}

// A symbol's modules as the QR library would give them: the first byte is the width.
void QrSymbolFile(const fuzz::Input& in) {
  if (in.length == 0) return;
  const int width = in.bytes[0];
  const std::vector<std::uint8_t> file = QrBitmapFile(width, in.bytes + 1, in.length - 1);
  if (file.empty()) return;
  const std::size_t side = static_cast<std::size_t>(width) * 4, stride = (side * 3 + 3) / 4 * 4;
  if (file.size() != 54 + stride * side) fuzz::Fail("a picture file of the wrong size");
  cairo_surface_t* picture = plat::gdi::DecodeImage(file.data(), file.size());
  if (!picture || cairo_image_surface_get_width(picture) != static_cast<int>(side) ||
      cairo_image_surface_get_height(picture) != static_cast<int>(side))
    fuzz::Fail("the picture file does not read back at its size");
  cairo_surface_destroy(picture);
}

// The client's version check, into the buffers the main window gives it.
void ClientVersion(CZolviPublicCtrl& control, const fuzz::Input& in) {
  char url[zolvi::kUpdateUrlCapacity] = {}, alarm[zolvi::kAlarmCapacity] = {},
       message[zolvi::kShortMessageCapacity] = {};
  int code = -1;
  if (!control.ClientVersionCheckedDeSerialization(zolvi::AnswerToWide(in.Text().c_str()), url, alarm, message, code))
    return;
  fuzz::ExpectTerminated(url);
  fuzz::ExpectTerminated(alarm);
  fuzz::ExpectTerminated(message);
  ExpectUsableAddress(url);
}

// The auto-login addresses: "loginUrl" cut at its commas, the first two kept.
void AutoLoginUrls(CZolviPublicCtrl& control, const fuzz::Input& in) {
  char first[zolvi::kPageAddressCapacity] = {}, second[zolvi::kPageAddressCapacity] = {};
  char message[zolvi::kMessageCapacity] = {};
  int code = -1;
  if (!control.GetAutoLoginUrlsDeSerialization(zolvi::AnswerToWide(in.Text().c_str()), first, second, message, &code))
    return;
  fuzz::ExpectTerminated(first);
  fuzz::ExpectTerminated(second);
  fuzz::ExpectTerminated(message);
  if (std::strchr(first, ',') || std::strchr(second, ',')) fuzz::Fail("an address holding the separator");
}

// The cut itself: the pieces joined again give the text (a separator at its very end
// leaves no empty piece), and none holds the separator.
void SplitText(CZolviPublicCtrl& control, const fuzz::Input& in) {
  const std::vector<std::string> parts = in.Fields('\0', 1);
  const std::string& text = parts[1];
  const std::string separator = parts[0].substr(0, 3);
  const std::vector<std::string> pieces = control.SplitText(text, separator);
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!separator.empty() && pieces[i].find(separator) != std::string::npos) fuzz::Fail("a piece holding the separator");
    joined += (i ? separator : std::string()) + pieces[i];
  }
  if (joined != text && joined + separator != text) fuzz::Fail("the pieces do not give the text", text);
}

// The portal's page address for a button.
void PageAddress(CZolviPublicCtrl& control, const fuzz::Input& in) {
  char url[zolvi::kPageAddressCapacity] = {};
  char message[zolvi::kMessageCapacity] = {};
  int code = -1;
  if (!fuzz::Guarded([&] { return control.JsonToDataAndActivityResult(in.Text(), url, message, code); })) return;
  fuzz::ExpectTerminated(url);
  fuzz::ExpectTerminated(message);
}

void FirmwareVersion(CZolviPublicCtrl& control, const fuzz::Input& in) {
  char url[zolvi::kFirmwareUrlCapacity] = {}, version[zolvi::kFirmwareVersionCapacity] = {},
       message[zolvi::kShortMessageCapacity] = {};
  int code = -1;
  if (fuzz::Guarded([&] { return control.JsonToSoftVersionResult(in.Text(), url, version, message, code); })) {
    fuzz::ExpectTerminated(url);
    fuzz::ExpectTerminated(version);
    fuzz::ExpectTerminated(message);
    ExpectUsableAddress(url);
  }
}

void Provinces(CZolviPublicCtrl& control, const fuzz::Input& in) {
  static Location location;
  location = Location{};
  char message[zolvi::kMessageCapacity] = {};
  int code = -1;
  if (!fuzz::Guarded([&] { return control.JsonToProvAndCityResult(in.Text(), location, message, code); })) return;
  if (location.provinceCount < 0 || location.provinceCount > 40) fuzz::Fail("a province count beyond the list");
  for (int i = 0; i < location.provinceCount; ++i) {
    const ProvAndCitys& p = location.provinces[i];
    if (p.cityCount < 0 || p.cityCount > 50) fuzz::Fail("a city count beyond the list");
    fuzz::ExpectTerminated(p.province);
    for (int j = 0; j < p.cityCount; ++j) fuzz::ExpectTerminated(p.citys[j]);
  }
}

// The walking settings go into the pedometer: an answer read as a success holds settings
// a pedometer can take; any other leaves the records as they were.
void WalkingSettings(const fuzz::Input& in) {
  static CZolviControl control;
  GixBindQueryInfo bind{};
  bind.weight = 61;
  bind.clientrecipeStatus = 1;
  DAY3NIGHT4 periods{};
  std::strcpy(periods.morningBegin, "7");
  const GixBindQueryInfo bindBefore = bind;
  const DAY3NIGHT4 periodsBefore = periods;
  char message[zolvi::kMessageCapacity] = {};
  int code = -1;
  const bool read =
      fuzz::Guarded([&] { return control.GixDay3Night4DeSerialization(in.Text(), bind, periods, message, code); });
  fuzz::ExpectTerminated(message);
  if (read && code == 0) {
    if (!zolvi::WalkingSettingsWhole(bind, periods)) fuzz::Fail("walking settings taken that a pedometer cannot hold");
    if (bind.clientrecipeStatus != 1) fuzz::Fail("the bind query's records were overwritten");
  } else if (std::memcmp(&bind, &bindBefore, sizeof bind) != 0 ||
             std::memcmp(&periods, &periodsBefore, sizeof periods) != 0) {
    fuzz::Fail("a refused answer changed the walking settings");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  static CZolviPublicCtrl control;
  switch (in.pick % 11) {
    case 0: QrTicket(control, in); break;
    case 1: QrLogin(control, in); break;
    case 2: QrSymbolFile(in); break;
    case 3: ClientVersion(control, in); break;
    case 4: FirmwareVersion(control, in); break;
    case 5: Provinces(control, in); break;
    case 6: WalkingSettings(in); break;
    case 7: AutoLoginUrls(control, in); break;
    case 8: SplitText(control, in); break;
    case 9: PageAddress(control, in); break;
    default: ExpectUsableAddress(in.Text().c_str());
  }
  return 0;
}
