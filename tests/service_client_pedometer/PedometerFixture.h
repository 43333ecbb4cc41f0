#pragma once
// A fake service on 127.0.0.1 with the JSON commands, a private home for the registry
// store and the log, and the settings that point the client at the fake service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FakeService.h"
#include "JsonCommands.h"
#include "ServiceSettings.h"
#include "SimpleLog.h"
#include "platform/win/Windows.h"

namespace pedometer_test {

inline void SetMachineValue(const wchar_t* name, const std::wstring* text, DWORD number) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, svc::kClientKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (text) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                   static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
  } else {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }
  RegCloseKey(key);
}

// Sets TZ for the scope and restores it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// A private home only (no network).
class HomeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("svc_pedometer_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      ::setenv(var, home_.c_str(), 1);
    }
    // The library log goes to this home's log folder, which the client would have made.
    std::filesystem::create_directories(home_ / "Trelm_New");
    CSimpleLog::Instance().InitPath();
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // What the library log holds so far.
  std::string LogText() const {
    std::ifstream in(home_ / "Trelm_New" / "trelm.NewLog.0", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path home_;
};

class ServiceFixture : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    ASSERT_TRUE(service_.Start());
    const std::wstring host = L"127.0.0.1";
    SetMachineValue(svc::kDataServerHostValue, &host, 0);
    SetMachineValue(svc::kDataServerPortValue, nullptr, static_cast<DWORD>(service_.Port()));
  }
  void TearDown() override {
    service_.Stop();
    HomeFixture::TearDown();
  }

  fake::FakeService service_;
  fake::JsonCommands json_{service_};
};

// The form body's JSON with the fake's writer: equal to what was sent when the client
// wrote the compact form the service expects.
inline std::string Canonical(const fake::JsonRequest& request) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return "commond=" + request.command + "&ReqMessageBody=" + Json::writeString(builder, request.json) + "\n";
}

inline std::string Utf8(const std::string& gbk) { return plat::GbkToUtf8(gbk); }

}  // namespace pedometer_test
