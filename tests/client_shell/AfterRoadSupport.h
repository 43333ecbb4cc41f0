#pragma once
// What the tests of the steps after an upload and of the adapter share on the road fixture.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>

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

// A SOAP answer given as it stands.
inline fake::Answer SoapXml(const std::string& xml) {
  fake::Answer a;
  a.text = xml;
  a.echo = false;
  return a;
}

// The service's clock `shift` seconds from now, with its tolerances, alert switch and the
// account's zone.
inline void ScriptServiceClock(shelltest::Environment& env, long long shift, const char* alert, int small, int split,
                               int zone = 8) {
  std::ostringstream xml;
  xml << "<r><resultCode>0000</resultCode><respMsg>" << fake::JsonCommands::Base64(plat::Utf8ToGbk("设备时间不准，是否校准？"))
      << "</respMsg><isAlert>" << alert << "</isAlert><nowdate>" << std::time(nullptr) + shift
      << "</nowdate><smallsplitMills>" << small << "</smallsplitMills><splitMills>" << split
      << "</splitMills><timezone>" << zone << "</timezone></r>";
  env.Service().Script("strTimeSet_service", {SoapXml(xml.str())});
}

// The service's walking periods and settings, each unlike a device's defaults.
inline void ScriptServicePeriods(shelltest::Environment& env) {
  Json::Value periods = fake::JsonCommands::DefaultAnswer("PedDataSync");
  Json::Value& item = periods["data"][0];
  item["wsgInfo"]["goalStepNum"] = 9000;
  item["wsgInfo"]["stepwith"] = 72;
  item["wsgInfo"]["weight"] = 61;
  item["zmrule"]["morningBegin"] = "7";
  item["zmrule"]["morningEnd"] = "9";
  item["zmrule"]["morningStepNum"] = "3500";
  item["zmrule"]["eveningBegin"] = "19";
  item["zmrule"]["eveningEnd"] = "21";
  item["zmrule"]["eveningStepNum"] = 4500;
  env.Json().Script("PedDataSync", {fake::JsonCommands::Plain(periods)});
}

// Waits until the version check and log upload that end a road have run.
inline bool WaitForAfterUpload(shelltest::ClientWindows& client) {
  for (int i = 0; i < 1200; ++i) {
    bool done = false;
    client.OnUiThread([&] {
      done = client.Recorded().Has("start:ThreadBackUploaded") &&
             !CTrelm_NewDlg::IsRunning(client.Main().m_hThreadBackUploaded);
    });
    if (done) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace roadtest
