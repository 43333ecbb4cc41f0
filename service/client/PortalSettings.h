#pragma once
// Where the portal is: two values of the client's key in the registry store, with
// defaults for a machine that has neither.
#include <string>

namespace zolvi {

extern const wchar_t kPortalHostValue[];  // "PortalHost" (string)
extern const wchar_t kPortalPortValue[];  // "PortalPort" (DWORD)

constexpr char kDefaultPortalHost[] = "www.zolvi.com";
constexpr unsigned short kDefaultPortalPort = 80;

std::string PortalHost();
unsigned short PortalPort();

}  // namespace zolvi
