// The client's start maps the SOAP engine, OpenSSL and (its pictures cached) the JPEG and
// GIF decoders only once its main window shows: a
// loader audit module in the client notes, as each library is loaded, whether the client
// has logged its window shown yet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ClientProcess.h"
#include "CtrelmLogger.h"
#include "Eventually.h"
#include "PrivateDisplay.h"
#include "PrivateHome.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LazyLibraries, TheClientMapsTheSoapEngineOpenSslAndThePictureDecodersOnlyAfterItsWindowShows) {
  std::string error;
  demo::PrivateHome home;
  ASSERT_TRUE(home.MakeHome(error)) << error;
  demo::PrivateDisplay display;
  ASSERT_TRUE(display.Start(error)) << error;
  const std::string record = home.Home() + "/loads.txt";
  ::setenv("DISPLAY", display.Name().c_str(), 1);
  // The first start fills the picture cache (decoding, so loading the decoders); the
  // second, audited, takes its pictures from there, as every start after a first does.
  for (const bool audited : {false, true}) {
    if (audited) {
      ::setenv("LD_AUDIT", TRELM_LOAD_AUDIT, 1);
      ::setenv("TRELM_LOAD_RECORD", record.c_str(), 1);
      ::setenv("TRELM_LOAD_LOG_FOLDER", (home.Home() + "/Trelm_New").c_str(), 1);
      // libcairo comes with the program itself: its line shows the audit at work.
      ::setenv("TRELM_LOAD_WATCH", "libcairo.so:libgsoapssl:libssl.so:libcrypto.so:libjpeg.so:libgif.so", 1);
#if defined(__SANITIZE_THREAD__)
      // With an audit module the loader finds no room in the static TLS block for
      // ThreadSanitizer's run time (about 770 KiB of thread-local data) unless it keeps
      // more than its default: "cannot allocate memory in static TLS block".
      ::setenv("GLIBC_TUNABLES", "glibc.rtld.optional_static_tls=2097152", 1);
#endif
    }
    demo::ClientProcess client;
    const bool started = client.Start(TRELM_CLIENT, false, 1.0, "", true, error);
    ::unsetenv("LD_AUDIT");
#if defined(__SANITIZE_THREAD__)
    ::unsetenv("GLIBC_TUNABLES");
#endif
    ASSERT_TRUE(started) << error;
    ASSERT_TRUE(testing_support::Eventually(
        [&] { return home.ClientLog().find(kStartShownLine) != std::string::npos || !client.Running(); }, 120))
        << "the client logged no window shown";
    EXPECT_TRUE(client.Running()) << client.Status();
    client.End();
    // The audit reads the window shown from the log: the next start begins without one.
    for (const auto& entry : std::filesystem::directory_iterator(home.Home() + "/Trelm_New"))
      if (entry.path().filename().string().find("Log") != std::string::npos) std::filesystem::remove(entry.path());
  }

  const std::string loads = ReadFile(record);
  EXPECT_NE(loads.find("libcairo.so.2 before"), std::string::npos) << loads;
  std::istringstream lines(loads);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("libcairo", 0) == 0) continue;
    EXPECT_TRUE(line.ends_with(" after")) << "loaded before the window showed: " << line;
  }
}

}  // namespace
