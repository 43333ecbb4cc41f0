#pragma once
// The updater's package address made from the directory it read from "UpdateUrl": the
// download takes it apart, and an address it takes has its server and port.
#include <string>

#include "FuzzInput.h"
#include "platform/net/AfxInet.h"
#include "platform/win/CodePage.h"
#include "tools/updater/PackageDownload.h"

namespace fuzz {

inline void ExpectPackageAddressWithServer(const std::string& directory, const std::string& detail) {
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  const std::wstring address = plat::GbkToWide(directory) + kPackageName;
  if (AfxParseURL(address.c_str(), service, server, object, port) && (server.IsEmpty() || port == 0))
    Fail("a package address taken without its server", detail);
}

}  // namespace fuzz
