#pragma once
// What the tests of the steps after an upload and of the adapter share on the road fixture.
#include <cstdio>
#include <string>

#include "ShellTestSupport.h"
#include "TrelmApp.h"
#include "platform/win/CodePage.h"

namespace roadtest {

// The application object outlives a test's client: no port or link of an earlier test's
// device may stand for this one's.
inline void ForgetEarlierDevices() {
  theApp.g_GixPort.Empty();
  theApp.g_iGixPortNum = 0;
  theApp.m_bBlueToothConnected = 0;
  theApp.m_bScanBlueTooth = 1;
}

// A failed road shows the end of the client's log, which says where it stopped.
inline void PrintClientLogEnd(const shelltest::Environment& env) {
  const std::string log = plat::GbkToUtf8(env.LogText());
  std::printf("--- client log (end) ---\n%s\n", log.substr(log.size() > 6000 ? log.size() - 6000 : 0).c_str());
}

}  // namespace roadtest
