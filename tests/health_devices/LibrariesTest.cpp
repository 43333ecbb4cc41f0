// The three libraries as the client meets them: loaded by their Windows names, one live
// object per library whatever the factory is asked, shared sources kept private to each
// library, the two log-writer variants, and code that stays mapped under running threads.
#include <chrono>
#include <regex>
#include <thread>
#include <typeinfo>

#include "HealthFixture.h"
#include "IBloodComOperation.h"
#include "IGloComOperation.h"
#include "IWeightComOperation.h"
#include "PtyDevice.h"
#include "platform/win/CodePage.h"
#include "platform/win/Module.h"

namespace {

using GloCreate = IGloComOperation* (*)(unsigned);
using WeightCreate = IWeightComOperation* (*)(int);
using BloodCreate = IBloodComOperation* (*)(unsigned);
using Release = void (*)();

// The libraries' folder and a Windows library name, as the client names them.
std::string Dll(const char* name) { return std::string(HEALTH_LIBRARY_FOLDER) + "/" + name; }

template <typename F>
F Proc(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

class LibrariesTest : public HealthHidFixture {
 protected:
  void SetUp() override {
    HealthHidFixture::SetUp();
    for (auto [module, name] : {std::pair{&sucra_, "SUCRA100.dll"}, {&balma_, "BALMA100.dll"}, {&sphyg_, "SPHYG100.dll"}}) {
      *module = LoadLibraryA(Dll(name).c_str());
      ASSERT_NE(*module, nullptr) << name << ": " << plat::LastLoadError();
    }
  }
  void TearDown() override {
    for (HMODULE module : {sucra_, balma_, sphyg_})
      if (module) FreeLibrary(module);
    HealthHidFixture::TearDown();
  }

  // Waits until the double has as many connections as asked.
  bool Readers(int count) {
    for (int i = 0; i < 400 && device_->Readers() != count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return device_->Readers() == count;
  }

  HMODULE sucra_ = nullptr, balma_ = nullptr, sphyg_ = nullptr;
};

TEST_F(LibrariesTest, GlucoseFactoryKeepsOneLiveObject) {
  auto create = Proc<GloCreate>(sucra_, "DynamicCreateGloInstance");
  auto release = Proc<Release>(sucra_, "DynamicReleaseGloIns");
  ASSERT_TRUE(create && release);
  IGloComOperation* first = create(0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(typeid(*first).name(), "19CGloComOperation807");
  ASSERT_TRUE(first->HPUsbInitPort(interfacePath_.c_str()));
  ASSERT_TRUE(Readers(1));

  // The second create deletes the first, which closes its HID channel.
  IGloComOperation* second = create(7);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(typeid(*second).name(), "23CGloComOperation857A887");
  EXPECT_TRUE(Readers(0));
  EXPECT_STREQ(typeid(*create(1)).name(), "19CGloComOperation867");

  ASSERT_TRUE(create(2)->HPUsbInitPort(interfacePath_.c_str()));
  ASSERT_TRUE(Readers(1));
  EXPECT_EQ(create(8), nullptr);  // out of range: only releases
  EXPECT_TRUE(Readers(0));
  release();
  release();
}

TEST_F(LibrariesTest, ScaleFactoryReleasesOnAnyOtherValue) {
  auto create = Proc<WeightCreate>(balma_, "WeightDynamicCreateInstance");
  auto release = Proc<Release>(balma_, "WeightDynamicRelease");
  ASSERT_TRUE(create && release);
  IWeightComOperation* scale = create(0);
  ASSERT_NE(scale, nullptr);
  ASSERT_TRUE(scale->HPUsbInitPort(interfacePath_.c_str()));
  ASSERT_TRUE(Readers(1));
  EXPECT_EQ(create(1), nullptr);
  EXPECT_TRUE(Readers(0));

  ASSERT_TRUE(create(0)->HPUsbInitPort(interfacePath_.c_str()));
  ASSERT_TRUE(Readers(1));
  release();
  EXPECT_TRUE(Readers(0));
}

TEST_F(LibrariesTest, BloodFactoryMakesEachModel) {
  auto create = Proc<BloodCreate>(sphyg_, "DynamicCreateInstance");
  auto release = Proc<Release>(sphyg_, "DynamicRelease");
  ASSERT_TRUE(create && release);
  // Objects left behind by a create would show as leaks when the program ends.
  const char* names[] = {"22CBloodComOperationBase", "21CBloodComOperation8X6", "21CBloodComOperation85X",
                         "21CBloodComOperation85X"};
  for (unsigned model = 0; model < 4; ++model) {
    IBloodComOperation* object = create(model);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(typeid(*object).name(), names[model]);
  }
  EXPECT_EQ(create(4), nullptr);
  create(0);
  release();
}

TEST_F(LibrariesTest, SharedSourcesStayPrivateToEachLibrary) {
  const char* initPort = "_ZN22CZolviHealthPulicOrder13HPUsbInitPortEPKw";
  EXPECT_NE(GetProcAddress(balma_, initPort), nullptr);
  EXPECT_EQ(GetProcAddress(sucra_, initPort), nullptr);
  for (HMODULE module : {sucra_, balma_, sphyg_}) {
    EXPECT_EQ(GetProcAddress(module, "_ZN11CSerialPort4OpenEmm"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_ZN17library_log_bare10CSimpleLog8InstanceEv"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_ZN20library_log_stamped10CSimpleLog8InstanceEv"), nullptr);
  }
}

TEST_F(LibrariesTest, ScaleLogsBareTextAndBloodLogsStampedLines) {
  // A silent device behind a COM port: the connect start times out and says so.
  sim::PtyDevice silent;
  ASSERT_TRUE(silent.Start(41, "Silent", [](const unsigned char*, std::size_t) {}));
  auto create = Proc<WeightCreate>(balma_, "WeightDynamicCreateInstance");
  IWeightComOperation* scale = create(0);
  const std::string before = LogText();
  EXPECT_FALSE(scale->HPBlueConnectStart(41));
  const std::string timeout = plat::Utf8ToGbk("通信超时");
  EXPECT_EQ(LogText().substr(before.size()), timeout);
  Proc<Release>(balma_, "WeightDynamicRelease")();

  using Check = bool (*)(unsigned char*, int, int);
  auto check = Proc<Check>(sphyg_, "_ZN18BloodDataConverter17CheckReceivedDataEPhii");
  ASSERT_NE(check, nullptr);
  unsigned char stray[9] = {0x00, 0x10, 0x02, 0x07, 0x01, 0x00, 0x08, 0x10, 0x03};
  const std::size_t mark = LogText().size();
  EXPECT_TRUE(check(stray, 9, 0));
  const std::string added = LogText().substr(mark);
  EXPECT_TRUE(std::regex_search(added, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d    bufSize= 9\r\n)"))) << added;
}

TEST_F(LibrariesTest, CodeStaysMappedWhileItsThreadsRun) {
  auto create = Proc<GloCreate>(sucra_, "DynamicCreateGloInstance");
  auto release = Proc<Release>(sucra_, "DynamicReleaseGloIns");
  ASSERT_TRUE(create(0)->HPUsbInitPort(interfacePath_.c_str()));  // reader and writer running
  // The last reference to the glucose library goes while its object and threads live.
  EXPECT_TRUE(FreeLibrary(sucra_));
  sucra_ = nullptr;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release();  // the library's own code deletes the object
  EXPECT_TRUE(Readers(0));
}

}  // namespace
