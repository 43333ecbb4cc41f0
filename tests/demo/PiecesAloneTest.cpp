// The pieces run alone, started as the README tells a person to start them: the fake
// service (on a free port, pointing the client's settings at it), then the client
// (headless, as the tests present), then one simulator with the README's arguments,
// which lists its device in the device table of the private home. Each device's road ends
// with the client's success notice and the service receiving its upload once.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ClientProcess.h"
#include "PrivateHome.h"
#include "ReadmePieces.h"
#include "RoadOutcome.h"
#include "TestTimeScale.h"
#include "tests/support/CommandProcess.h"

namespace {

struct Piece {
  const char* name;
  const char* command;  // the simulator's command line as the README gives it
  const char* upload;   // the JSON command or SOAP operation that carries its records
  bool ownLine;         // the README gives the command a line of its own, not only as an alternative
};

void PrintTo(const Piece& piece, std::ostream* out) { *out << piece.command; }

const Piece kPieces[] = {
    {"SerialPedometer", "pedometer-sim --model RX488 --com 7", "pcUploadData", true},
    {"HidPedometer", "rx442-hid-sim new", "pcUploadData", true},
    {"AdapterPedometer", "bt-adapter-sim 5 rx868", "pcUploadData", true},
    {"SerialGlucoseMeter", "health-serial-sim glucose-807 8", "GlucoseUploadData", true},
    {"SerialBloodPressureMonitor", "health-serial-sim blood-8x6 8", "UploadBloodData_service", false},
    {"HidScale", "health-hid-sim scale", "WeightUploadData_service", true},
    {"HidGlucoseMeter", "health-hid-sim glucose", "GlucoseUploadData", false},
    {"Rx442WithBootLoader", "rx442-boot-sim --com 9", "pcUploadData", true},
};

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// Every simulator line of the README is a row here, and the rows that name an alternative
// stand in its text.
TEST(PiecesAlone, TheReadmeGivesEveryPieceTheTestStarts) {
  const std::vector<std::vector<std::string>> commands = ReadmePieceCommands(TRELM_README);
  ASSERT_GE(commands.size(), 3u) << "no pieces found in " TRELM_README;
  EXPECT_EQ(commands[0], (std::vector<std::string>{"fake-service", "--port", "8080", "--point-client"}));
  EXPECT_EQ(commands[1], (std::vector<std::string>{"trelm"}));
  std::set<std::string> lines, rows;
  for (std::size_t i = 2; i < commands.size(); ++i) lines.insert(Joined(commands[i]));
  for (const Piece& piece : kPieces)
    if (piece.ownLine) rows.insert(piece.command);
  EXPECT_EQ(lines, rows);
  std::ifstream readme(TRELM_README);
  std::stringstream text;
  text << readme.rdbuf();
  for (const Piece& piece : kPieces) {
    // "health-serial-sim glucose-807 8 ... (or blood-8x6, ...)", "health-hid-sim scale ... (or glucose)"
    const std::vector<std::string> words = CommandWords(piece.command);
    if (!piece.ownLine) {
      EXPECT_NE(text.str().find("(or " + words[1]), std::string::npos) << piece.command;
    }
  }
}

class PiecesAloneTest : public ::testing::TestWithParam<Piece> {};

// A command of the build's programs, started as a person types it.
std::vector<std::string> Program(const std::string& commandLine) {
  std::vector<std::string> words = CommandWords(commandLine);
  words[0] = std::string(TRELM_BIN_DIR) + "/" + words[0];
  return words;
}

// Lines the fake service printed until one names `upload` or it falls silent; each request
// is one line: method, path, SOAP operation or JSON command.
bool ServiceReceived(testing_support::CommandProcess& service, const std::string& upload,
                     std::vector<std::string>& lines) {
  for (std::string line; !(line = service.ReadLine(10000)).empty();) {
    lines.push_back(line);
    const std::vector<std::string> words = CommandWords(line);
    if (words.size() == 3 && words[2] == upload) return true;
  }
  return false;
}

TEST_P(PiecesAloneTest, CompletesItsRoadWithTheStandaloneServiceAndClient) {
  const Piece& piece = GetParam();
  demo::PrivateHome home;
  std::string error;
  ASSERT_TRUE(home.MakeHome(error)) << error;

  testing_support::CommandProcess service(Program("fake-service --port 0 --point-client"));
  ASSERT_TRUE(service.Started());
  const std::string banner = service.ReadLine(60000);
  ASSERT_EQ(banner.rfind("fake-service: listening on 127.0.0.1:", 0), 0u) << banner;

  demo::ClientProcess client;
  ASSERT_TRUE(client.Start(TRELM_CLIENT, true, kTestTimeScale, "", true, error)) << error;
  ASSERT_TRUE(client.WaitForMainWindow(120000)) << client.Status();

  testing_support::CommandProcess simulator(Program(piece.command));
  ASSERT_TRUE(simulator.Started());
  // Its first line comes once the device is listed.
  EXPECT_FALSE(simulator.ReadLine(60000).empty()) << piece.command;

  // Real time, generous: the road's own waits run at the test's time scale.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  demo::RoadOutcome road;
  while (std::chrono::steady_clock::now() < deadline && client.Running()) {
    road = demo::ReadRoadOutcome(home.ClientLog(), "");
    if (road.ended) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(road.success) << piece.command << ": " << (road.ended ? road.failure : "the road did not end");
  std::vector<std::string> lines;
  EXPECT_TRUE(ServiceReceived(service, piece.upload, lines)) << piece.upload;

  EXPECT_EQ(simulator.Stop(), 0);
  client.End();
  service.Stop();
  // The rest of what the service printed, up to its end: the upload came once.
  ServiceReceived(service, "", lines);
  int uploads = 0;
  for (const std::string& line : lines) uploads += CommandWords(line).size() == 3 && CommandWords(line)[2] == piece.upload;
  EXPECT_EQ(uploads, 1) << Joined(lines);
}

INSTANTIATE_TEST_SUITE_P(Readme, PiecesAloneTest, ::testing::ValuesIn(kPieces),
                         [](const ::testing::TestParamInfo<Piece>& info) { return std::string(info.param.name); });

}  // namespace
