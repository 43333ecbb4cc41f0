/*
 * Gives each test a fresh home folder and a running fake service, then writes that service's host
 * and port to the client key. The order in SetUp matters: the environment must name the new folder
 * before the first registry write, and the port can be asked for only once the service has
 * started. Tests change or delete values through the three helpers before building the proxy that
 * should see them.
 */
#pragma once
// A fake service on 127.0.0.1 and a registry store of our own that points the proxies
// at it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FakeService.h"
#include "platform/win/Windows.h"
#include "ServiceSettings.h"

namespace testing_support {

inline void SetMachineString(const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, svc::kClientKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminating null, so a one-letter value is written as
  // two wide characters.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

inline void SetMachineDword(const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, svc::kClientKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// A missing key or value is not an error, since the value is absent either way.
inline void DeleteMachineValue(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, svc::kClientKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
}

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart.
    home_ = std::filesystem::temp_directory_path() /
            ("service_bindings_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      ::setenv(var, home_.c_str(), 1);
    }
    ASSERT_TRUE(service_.Start());
    SetMachineString(svc::kDataServerHostValue, L"127.0.0.1");
    SetMachineDword(svc::kDataServerPortValue, static_cast<DWORD>(service_.Port()));
  }

  void TearDown() override {
    service_.Stop();
    std::filesystem::remove_all(home_);
  }

  std::filesystem::path home_;
  fake::FakeService service_;
};

}  // namespace testing_support
