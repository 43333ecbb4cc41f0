// What the main window makes of the service's answers before it acts on them: the walking
// settings it writes into a pedometer (the device's frame of them, in the newer and the
// older layout, read back by the library's own reader) and the periods its settings page
// shows, the day distances from the service's stride, and the update address the
// version check keeps in "UpdateUrl" for the updater, which reads its directory back and
// parses the package's address. The input is the answer, then (after a zero byte) the
// days' step counts, four bytes each.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "DataConverter.h"
#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "PackageAddress.h"
#include "Trelm_NewDlg.h"
#include "WalkingSettings.h"
#include "ZolviNewGixSetDlg.h"
#include "tools/updater/PackageDownload.h"
#include "platform/win/CodePage.h"

namespace fs = std::filesystem;

namespace {

CTrelm_NewDlg* g_window = nullptr;

// The walking-settings answer read into the main window's records as the road reads it;
// true when it was taken.
bool TakeWalkingSettings(const std::string& answer, GixAllData& block) {
  static CZolviControl control;
  char message[zolvi::kMessageCapacity] = {};
  int code = -1;
  return fuzz::Guarded([&] {
           return control.GixDay3Night4DeSerialization(answer, block.m_BindQueryInfo, block.m_Day3Night4, message, code);
         }) &&
         code == 0;
}

// A period's box shows two whole hours of the day, the first before the second.
void ExpectPeriodText(const char* begin, const char* end) {
  const CString text = PeriodText(begin, end);
  int first = -1, last = -1;
  if (std::swscanf(text.GetString(), L"%d:00 - %d:00", &first, &last) != 2 || first < 0 || last > 24 || first >= last)
    fuzz::Fail("a period shown as no span of the day", plat::WideToUtf8(text.GetString()));
}

int Hour(const char* text) {
  int hour = -1;
  return zolvi::PeriodHour(text, hour) ? hour : -1;
}

// The settings taken stand in the pedometer as they came: the device's own frame of
// them reads back, by the library's reader, as what the answer gave.
void WalkingSettingsToDevice(const fuzz::Input& in, const std::string& answer) {
  GixAllData& block = g_window->m_GixAllData;
  block.m_BindQueryInfo = GixBindQueryInfo{};
  block.m_BindQueryInfo.clientrecipeStatus = in.pick >> 7;  // the bind query's switch
  block.m_Day3Night4 = DAY3NIGHT4{};
  block.m_DeviceConfig = GixConfigInfo{};
  if (!TakeWalkingSettings(answer, block)) return;
  const GixBindQueryInfo& settings = block.m_BindQueryInfo;
  const DAY3NIGHT4& periods = block.m_Day3Night4;
  ExpectPeriodText(periods.morningBegin, periods.morningEnd);
  ExpectPeriodText(periods.eveningBegin, periods.eveningEnd);

  const GixConfigInfo config = g_window->ConfigFromService();
  for (const char* model : {"RX988", "RX868"}) {  // the newer layout, then the older one
    MachineInfo info{};
    std::snprintf(info.model, sizeof info.model, "%s", model);
    unsigned char frame[32] = {};
    const int length = DataConverter::UsesNewerConfigLayout(info) ? 25 : 23;
    DataConverter::ConfigParaToByte(0x31, info, frame, length, config, 0);
    GixConfigInfo read{};
    if (!DataConverter::ByteToConfigPara(info, frame, length, read)) fuzz::Fail("the settings' frame does not read back");
    const bool same = read.weight == settings.weight && read.stepwith == settings.stepwith &&
                      read.goalStepNum == settings.goalStepNum / 1000 * 1000 &&
                      read.presSwitch == settings.clientrecipeStatus &&
                      Hour(read.morningBegin) == Hour(periods.morningBegin) &&
                      Hour(read.morningEnd) == Hour(periods.morningEnd) &&
                      Hour(read.eveningBegin) == Hour(periods.eveningBegin) &&
                      Hour(read.eveningEnd) == Hour(periods.eveningEnd) &&
                      read.morningStepNum == periods.morningStepNum && read.eveningStepNum == periods.eveningStepNum;
    if (!same) fuzz::Fail("walking settings taken that the pedometer holds otherwise", model);
  }
}

// A day's distance is its steps times the service's stride, held at the record's range;
// days beyond the count read stay as they were.
void DayDistances(const fuzz::Input& in, const std::string& answer, const std::string& steps) {
  GixAllData& block = g_window->m_GixAllData;
  block.m_BindQueryInfo = GixBindQueryInfo{};
  if (!TakeWalkingSettings(answer, block) && steps.size() >= 4) std::memcpy(&block.m_BindQueryInfo.stepwith, steps.data(), 4);
  const long long stride = block.m_BindQueryInfo.stepwith;
  const int given = static_cast<int>(steps.size() / 4);
  for (int i = 0; i < kPedometerReadCapacity; ++i) {
    CommhosuInfo& day = block.m_DayData[i];
    day.stepNumber = 0;
    if (i < given) std::memcpy(&day.stepNumber, steps.data() + 4 * i, 4);
    day.walkDistance = -7;
  }
  // The count as the reading gives it, or beyond what the records hold.
  const int count = in.pick & 0x40 ? kPedometerReadCapacity + in.pick : given;
  g_window->ComputeDayDistances(count);
  for (int i = 0; i < kPedometerReadCapacity; ++i) {
    const CommhosuInfo& day = block.m_DayData[i];
    long long expected = -7;
    if (i < count) {
      expected = std::min<long long>(std::max<long long>(day.stepNumber * stride, std::numeric_limits<std::int32_t>::min()),
                                     std::numeric_limits<std::int32_t>::max());
    }
    if (day.walkDistance != expected) fuzz::Fail("a day's distance that is not its steps times the stride");
  }
}

// The version check's address kept for the updater: "UpdateUrl" is all that is written,
// and the updater reads back the directory of a one-line address whose directory fits.
void UpdateAddress(const std::string& answer) {
  static CZolviPublicCtrl control;
  char url[256] = {}, alarm[64] = {}, message[64] = {};  // the main window's buffers
  int code = -1;
  // The SOAP call hands its answer over from the ANSI code page.
  if (!control.ClientVersionCheckedDeSerialization(plat::GbkToWide(answer.c_str()), url, alarm, message, code) || !url[0])
    return;
  const fs::path folder = fuzz::ScratchRoot() / "log", file = folder / "UpdateUrl";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const CString wideFolder(plat::Utf8ToWide(folder.string()).c_str());
  if (!CTrelm_NewDlg::WriteUpdateURL(wideFolder, CClientUtil::AnsiToCString(url)))
    fuzz::Fail("the update address was not written");
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path() != file) fuzz::Fail("a file beside the update address", entry.path().string());
  std::ifstream in(file, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  char base[kUrlDirBytes];
  const bool read = ReadUpdateUrlBase(base, wideFolder.GetString());
  const std::string directory = read ? base : "";
  if (!directory.empty() && (directory.back() != '/' || written.find(directory) == std::string::npos))
    fuzz::Fail("the updater read a directory that was not written", written);
  if (written.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) {
    const std::size_t slash = written.rfind('/');
    const std::string expected = slash == std::string::npos ? std::string() : written.substr(0, slash + 1);
    if (expected.size() < kUrlDirBytes && (!read || directory != expected))
      fuzz::Fail("the update address's directory does not read back", written);
  }
  if (read) fuzz::ExpectPackageAddressWithServer(directory, written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchRoot();
  ConfigureClientLog();
  g_window = new CTrelm_NewDlg(nullptr);  // lives as long as the process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  const std::vector<std::string> parts = in.Fields('\0', 1);
  switch (in.pick % 3) {
    case 0: WalkingSettingsToDevice(in, parts[0]); break;
    case 1: DayDistances(in, parts[0], parts[1]); break;
    default: UpdateAddress(parts[0]);
  }
  return 0;
}
