// A flash that did not end (the client killed, the power gone, the cable pulled in the
// middle) leaves the pedometer in its boot loader and its record in the data folder. The
// client finishes it on the boot loader: the record's own port, or before one was
// recorded a port that was not there before the boot order, and no other; with the
// image's signature checked again; the user is told, and the record goes. A record that
// is damaged or no longer holds is set aside.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "FirmwareFixture.h"
#include "FirmwareFlashRecord.h"
#include "FirmwareImage.h"
#include "FirmwareWriter.h"
#include "platform/win/Clock.h"
#include "testkit/fake_service/FirmwareFiles.h"
#include "testkit/fake_service/SigningKey.h"
#include "testkit/sim/common/DeviceActivity.h"

namespace {

using namespace firmwaretest;
using shelltest::ClientWindows;
using shelltest::Environment;
namespace fs = std::filesystem;

constexpr char kVersion[] = "V2.0.1";
constexpr char kSerial[] = "001002003004005006007008009010011012";
constexpr wchar_t kFinishedNotice[] = L"上次未完成的固件更新已完成";

class FlashFinish : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(0.25); }
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }

  void SetUp() override {
    UseOwnDeviceTable(env_.Home());
    SetPublisherKey(key_.PublicPem());
    firmware::ClearFlashRecord();
  }

  // The record a flash of the image leaves, its boot loader's port on `port` ("" none yet).
  firmware::FlashRecord Record(const std::string& port, std::vector<std::string> before = {}) const {
    firmware::FlashRecord record;
    record.model = "RX442";
    record.version = kVersion;
    record.serial = kSerial;
    record.image.assign(image_.begin(), image_.end());
    record.signature = key_.Sign(testing_support::FirmwareStatement("RX442", kVersion, image_));
    record.port = port;
    record.portsBefore = std::move(before);
    return record;
  }
  bool LogHas(const char* line) const { return env_.LogText().find(plat::Utf8ToGbk(line)) != std::string::npos; }

  Environment env_;
  sim::PacedClock paced_;
  testing_support::SigningKey key_;
  const std::string image_ = fake::FirmwareFiles::SampleImage(3);
};

struct FinishRow {
  const char* name;
  enum class Record { Sound, OnAnotherPort, LoaderThereBefore, NoPortYet, OtherSignature, Damaged, None } record;
  bool keySet;
  firmware::Finish finish;
  bool loaderWritten;  // the boot loader gets the whole image
  bool recordLeft;     // the record stays as it was
  bool setAside;       // it was refused and set aside
};

void PrintTo(const FinishRow& row, std::ostream* os) { *os << row.name; }

class EachRecord : public FlashFinish, public ::testing::WithParamInterface<FinishRow> {};

// A pedometer waits in its boot loader, which took part of an image before, beside a
// serial device that answers nothing: each record finishes on its own boot loader, or
// writes to no port at all.
TEST_P(EachRecord, FinishesOnlyOnItsBootLoader) {
  const FinishRow& row = GetParam();
  MutePort other(5);
  ASSERT_TRUE(other.started);
  sim::FlashablePedometer device(sim::FlashablePedometer::Restarts{false, false});
  ASSERT_TRUE(device.StartInBootLoader());
  using R = FinishRow::Record;
  switch (row.record) {
    case R::Sound: ASSERT_TRUE(firmware::SaveFlashRecord(Record(BootLoaderPortIdentity()))); break;
    case R::OnAnotherPort: ASSERT_TRUE(firmware::SaveFlashRecord(Record(MutePort::Identity(5)))); break;
    case R::LoaderThereBefore:
      ASSERT_TRUE(firmware::SaveFlashRecord(Record("", {MutePort::Identity(5), BootLoaderPortIdentity()})));
      break;
    case R::NoPortYet: ASSERT_TRUE(firmware::SaveFlashRecord(Record("", {MutePort::Identity(5)}))); break;
    case R::OtherSignature: {
      firmware::FlashRecord record = Record(BootLoaderPortIdentity());
      record.signature = key_.Sign(testing_support::FirmwareStatement("RX442", "V1.0.0", image_));
      ASSERT_TRUE(firmware::SaveFlashRecord(record));
      break;
    }
    case R::Damaged: {
      std::string bytes = firmware::EncodeFlashRecord(Record(BootLoaderPortIdentity()));
      bytes[bytes.size() / 2] ^= 0x20;
      fs::create_directories(fs::path(plat::NativePath(firmware::FlashRecordPath())).parent_path());
      std::ofstream(plat::NativePath(firmware::FlashRecordPath()), std::ios::binary) << bytes;
      break;
    }
    case R::None: break;
  }
  if (!row.keySet) RemovePublisherKey();
  std::string before;
  {
    std::ifstream in(plat::NativePath(firmware::FlashRecordPath()), std::ios::binary);
    before.assign(std::istreambuf_iterator<char>(in), {});
  }

  EXPECT_EQ(firmware::FinishRecordedFlash(nullptr, [] { return false; }), row.finish);
  sim::BootLoaderSim& loader = device.BootLoader();
  EXPECT_EQ(loader.WholeImages(), row.loaderWritten ? 1 : 0);
  if (row.loaderWritten) {
    EXPECT_EQ(loader.Blocks(), AllSentBlocks());
    EXPECT_TRUE(sim::FlashablePedometer::SentPartEquals(loader.Image(), image_));
  } else {
    EXPECT_EQ(loader.Opens(), 0) << "the boot loader's port was written to";
  }
  // The other device is written to only where the record names its port: it does not
  // answer as a boot loader, and gets no more than a first block.
  EXPECT_EQ(other.port.Opens(), row.record == R::OnAnotherPort && row.keySet ? 1 : 0);
  std::string after;
  {
    std::ifstream in(plat::NativePath(firmware::FlashRecordPath()), std::ios::binary);
    after.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (row.recordLeft) {
    EXPECT_EQ(after, before) << "the record changed";
  } else {
    EXPECT_TRUE(after.empty()) << "the record is still there";
  }
  EXPECT_EQ(fs::exists(plat::NativePath(firmware::RefusedFlashRecordPath())), row.setAside);
  if (row.setAside) {
    EXPECT_TRUE(LogHas("固件更新记录无法使用"));
  }
}

using R = FinishRow::Record;
using F = firmware::Finish;
const FinishRow kFinishRows[] = {
    {"OnItsPort", R::Sound, true, F::kWritten, true, false, false},
    {"BeforeItsPortWasRecorded", R::NoPortYet, true, F::kWritten, true, false, false},
    {"ItsPortWasThereBefore", R::LoaderThereBefore, true, F::kNothing, false, true, false},
    {"ItsPortIsAnothers", R::OnAnotherPort, true, F::kNothing, false, true, false},
    {"ASignatureThatNoLongerHolds", R::OtherSignature, true, F::kRefused, false, false, true},
    {"NoPublisherKey", R::Sound, false, F::kNothing, false, true, false},
    {"Damaged", R::Damaged, true, F::kRefused, false, false, true},
    {"NoRecord", R::None, true, F::kNothing, false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Record, EachRecord, ::testing::ValuesIn(kFinishRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The client finds the pedometer in its boot loader at its start, or when the boot loader's
// port comes while it runs: it writes the image whole, tells the user and forgets the record.
class AtStartOrArrival : public FlashFinish, public ::testing::WithParamInterface<bool> {};

TEST_P(AtStartOrArrival, TheClientFinishesTheFlash) {
  const bool atStart = GetParam();
  sim::FlashablePedometer device(sim::FlashablePedometer::Restarts{false, false});
  ASSERT_TRUE(firmware::SaveFlashRecord(Record(BootLoaderPortIdentity())));
  if (atStart) {
    ASSERT_TRUE(device.StartInBootLoader());
  }
  ClientWindows client(true, [](shelltest::ScriptedMainDlg& w) { w.realWorkers = {Worker::FirmwareFinish}; });
  if (!atStart) {
    // Looked for at the start already, with nothing there yet.
    ASSERT_TRUE(Eventually([&] {
      bool ended = false;
      client.OnUiThread([&] { ended = client.Recorded().Has("start:ThreadFirmwareFinish") &&
                                      !client.Main().WorkerEndPending(Worker::FirmwareFinish); });
      return ended;
    }));
    EXPECT_TRUE(firmware::FlashRecordPresent());
    ASSERT_TRUE(device.StartInBootLoader());
  }
  shelltest::NoticeView told = shelltest::WaitForNotice(kFinishedNotice);
  ASSERT_NE(told.hwnd, nullptr) << "the user was not told";
  shelltest::at::Click(shelltest::at::FindControl(told.hwnd, 1037));
  sim::BootLoaderSim& loader = device.BootLoader();
  EXPECT_EQ(loader.WholeImages(), 1);
  EXPECT_TRUE(sim::FlashablePedometer::SentPartEquals(loader.Image(), image_));
  EXPECT_FALSE(firmware::FlashRecordPresent());
  EXPECT_TRUE(LogHas("未完成的固件更新已写入完成"));
  EXPECT_TRUE(client.Exit());
}

INSTANTIATE_TEST_SUITE_P(Finish, AtStartOrArrival, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "AtStart" : "WhenItsPortComes"); });

}  // namespace
