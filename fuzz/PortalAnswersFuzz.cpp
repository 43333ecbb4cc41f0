// The service's answers to the client's account and device requests, read into the
// buffers the client gives them: the QR login (the ticket, the picture file of a symbol,
// the login it ends with), the client's version check, the firmware version, the
// provinces and cities, and the walking settings, which are taken whole or not at all.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "Payload.h"
#include "QrPicture.h"
#include "WalkingSettings.h"
#include "ZolviControl.h"
#include "ZolviPublicCtrl.h"
#include "platform/gdi/ImageCodecs.h"

namespace {

// The readers throw on a member of the wrong kind; the client's calls turn that into a
// failed request.
template <class Read>
bool Guarded(Read read) {
  try {
    return read();
  } catch (const std::exception&) {
    return false;
  }
}

void QrTicket(CZolviPublicCtrl& control, const fuzz::Input& in) {
  char sid[zolvi::kQrSidCapacity] = {};
  char reserved[128] = {};
  int code = -1;
  if (Guarded([&] { return control.JsonToQRPicURLResult(in.Text(), sid, reserved, code); })) {
    fuzz::ExpectTerminated(sid);
    if (QrLoginText(sid).find(sid) == std::string::npos) fuzz::Fail("the ticket is not in the login text");
  }
}

void QrLogin(CZolviPublicCtrl& control, const fuzz::Input& in) {
  UserLoginInfo info;
  char reserved[128] = {};
  int code = -1;
  if (Guarded([&] { return control.JsonToQRLoginInfo(in.Text(), info, reserved, code); })) {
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

// The client's version check: its reader is private to the service class, so its four
// reads are made here with the same reader and the capacities the class passes.
void ClientVersion(const fuzz::Input& in) {
  char url[zolvi::kUpdateUrlCapacity] = {}, alarm[zolvi::kAlarmCapacity] = {},
       message[zolvi::kShortMessageCapacity] = {};
  int code = -1;
  const zolvi::AnswerReader reader(zolvi::AnswerToWide(in.Text().c_str()));
  if (!reader.Int(L"resultCode", code)) return;
  reader.Message(message, zolvi::kShortMessageCapacity);
  reader.Text(L"alarmt", alarm, zolvi::kAlarmCapacity);
  reader.Text(L"updateUrl", url, zolvi::kUpdateUrlCapacity);
  fuzz::ExpectTerminated(url);
  fuzz::ExpectTerminated(alarm);
  fuzz::ExpectTerminated(message);
}

void FirmwareVersion(CZolviPublicCtrl& control, const fuzz::Input& in) {
  char url[zolvi::kFirmwareUrlCapacity] = {}, version[zolvi::kFirmwareVersionCapacity] = {},
       message[zolvi::kShortMessageCapacity] = {};
  int code = -1;
  if (Guarded([&] { return control.JsonToSoftVersionResult(in.Text(), url, version, message, code); })) {
    fuzz::ExpectTerminated(url);
    fuzz::ExpectTerminated(version);
    fuzz::ExpectTerminated(message);
  }
}

void Provinces(CZolviPublicCtrl& control, const fuzz::Input& in) {
  static Location location;
  location = Location{};
  char message[zolvi::kMessageCapacity] = {};
  int code = -1;
  if (!Guarded([&] { return control.JsonToProvAndCityResult(in.Text(), location, message, code); })) return;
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
      Guarded([&] { return control.GixDay3Night4DeSerialization(in.Text(), bind, periods, message, code); });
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
  switch (in.pick % 7) {
    case 0: QrTicket(control, in); break;
    case 1: QrLogin(control, in); break;
    case 2: QrSymbolFile(in); break;
    case 3: ClientVersion(in); break;
    case 4: FirmwareVersion(control, in); break;
    case 5: Provinces(control, in); break;
    default: WalkingSettings(in);
  }
  return 0;
}
