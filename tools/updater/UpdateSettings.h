#pragma once
// The updater's settings in the registry key of the client
// (HKEY_LOCAL_MACHINE "Software\ZOLVI-SYSTEMS\trelm\"):
//   "UpdateHost"          host of the default package address when "UpdateUrl" is missing
//   "UpdatePublisherKey"  PEM public key (Ed25519 or RSA) of the publisher whose signature
//                         the download program must carry; none set: nothing is started
#include <string>

constexpr const wchar_t* kUpdateSettingsKey = L"Software\\ZOLVI-SYSTEMS\\trelm\\";
constexpr const wchar_t* kDefaultUpdateHost = L"update.zolvi.com";

std::wstring UpdateHostSetting();
std::string UpdatePublisherKeySetting();  // empty when not set
// A publisher's public key (PEM) held in a value of the client's key; empty when not set.
// The client's firmware images are checked against "FirmwarePublisherKey" the same way.
std::string PublisherKeySetting(const wchar_t* valueName);
