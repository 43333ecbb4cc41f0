// The rolling file logger: line format, levels, threshold and the ring of two files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CtrelmLogger.h"
#include "Logger.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as written, which the line checks depend on. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RollingLog : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and not
  // a pointer to a literal. Each test gets a folder of its own.
  void SetUp() override {
    char pattern[] = "/tmp/trelm-log-XXXXXX";
    dir_ = mkdtemp(pattern);
    base_ = (dir_ / "trelm.NewLog").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path File(int index) const { return dir_ / ("trelm.NewLog." + std::to_string(index)); }
  // Replaces the content of the file, and 0 bytes leaves an empty one. The temporary stream closes
  // at the end of the statement, so the size on disk is final when the logger looks at it.
  void Fill(int index, std::size_t bytes) const { std::ofstream(File(index), std::ios::binary) << std::string(bytes, 'o'); }

  fs::path dir_;
  std::string base_;
};

TEST_F(RollingLog, LineFormatAndLevels) {
  RLOG::RollingFileLogger log;
  // The arguments are the base name, to which ".0" and ".1" are added, the number of files in the
  // ring and the size limit of a file in bytes.
  log.Configure(base_.c_str(), 2, 1000000);
  // Lower numbers are more severe, and a line is written when its level does not exceed the
  // threshold, 3 at first. So 4 and 5 are dropped, while -1 passes and is named "Unknown".
  log.Log(1, "step %d of %s", 3, "\xD6\xD0");  // narrow texts pass unchanged (GBK here)
  log.Log(3, "progress");
  log.Log(4, "debug is dropped");
  log.Log(5, "above the threshold");
  log.Log(-1, "negative is written");
  // %I64d is the Microsoft spelling of a 64-bit number, and the logger has to accept it on this
  // platform too. The value does not fit in 32 bits, so a truncated argument would show.
  log.Log(0, "%I64d ticks", static_cast<long long>(123456789012));
  const std::string text = ReadFile(File(0));
  // Group 1 is the level name, group 2 the text, which may hold neither CR nor LF.
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}: \[(\w+)\]\t([^\r\n]*)\r\n)");
  std::vector<std::pair<std::string, std::string>> lines;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) lines.emplace_back((*it)[1], (*it)[2]);
  const std::vector<std::pair<std::string, std::string>> expected = {{"Major", "step 3 of \xD6\xD0"},
                                                                      {"Info", "progress"},
                                                                      {"Unknown", "negative is written"},
                                                                      {"Critical", "123456789012 ticks"}};
  EXPECT_EQ(lines, expected);
  // The regex iterator skips over text that does not match; counting the line ends makes sure that
  // no malformed fifth line hides between the four.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);

  // The threshold may change while the logger is in use and holds from the next line on.
  log.m_threshold = 4;
  log.Log(4, "now debug");
  EXPECT_NE(ReadFile(File(0)).find("[Debug]\tnow debug\r\n"), std::string::npos);
}

TEST_F(RollingLog, ChineseFormatsReachTheFileInGbkBesideGbkArguments) {
  RLOG::RollingFileLogger log;
  log.Configure(base_.c_str(), 2, 1000000);
  // The format is a UTF-8 literal of the program, the argument a GBK device text.
  log.Log(1, "设备识别失败 %s", "\xD6\xD0");
  log.Log(1, "%s", "\xC9\xE8\xB1\xB8");  // a GBK text passed as an argument stays as it is
  const std::string text = ReadFile(File(0));
  // Only the format is converted: its six characters become twelve GBK bytes, while the argument's
  // bytes D6 D0 go in as they are. Converting the finished line would read those bytes as UTF-8
  // and spoil them.
  EXPECT_NE(text.find("\t\xC9\xE8\xB1\xB8\xCA\xB6\xB1\xF0\xCA\xA7\xB0\xDC \xD6\xD0\r\n"), std::string::npos);
  EXPECT_NE(text.find("\t\xC9\xE8\xB1\xB8\r\n"), std::string::npos);
  EXPECT_EQ(text.find("设备"), std::string::npos);  // no UTF-8 left
}

TEST_F(RollingLog, LongLinesAreCutTo65535Characters) {
  RLOG::RollingFileLogger log;
  log.Configure(base_.c_str(), 2, 1000000);
  std::string big(70000, 'x');
  log.Log(3, "%s", big.c_str());
  std::string text = ReadFile(File(0));
  // Guards the unsigned subtraction below, which would wrap around for a text shorter than two
  // bytes.
  ASSERT_GE(text.size(), 2u);
  // The limit covers the whole line with its prefix. Date, time, "[Info]" and the tab take 28
  // characters, so 65507 of the 70000 x remain.
  EXPECT_EQ(text.size() - 2, 65535u);  // without the line end
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(RollingLog, StartsAtTheFirstFileWithRoom) {
  struct Case {
    std::size_t size0, size1;
    int startIndex;
  } cases[] = {{0, 0, 0}, {100, 0, 1}, {50, 100, 0}, {100, 100, 0}};
  // With a limit of 100, a file of exactly 100 bytes counts as full: {100, 0} starts at 1, {50,
  // 100} at 0. If both are full the index stays 0 until a line is written.
  for (const auto& c : cases) {
    Fill(0, c.size0);
    Fill(1, c.size1);
    RLOG::RollingFileLogger log;
    log.Configure(base_.c_str(), 2, 100);
    EXPECT_EQ(log.CurrentIndex(), c.startIndex) << c.size0 << "/" << c.size1;
  }
  // Both full: the first line empties .1 and goes there.
  RLOG::RollingFileLogger log;
  log.Configure(base_.c_str(), 2, 100);
  log.Log(3, "first");
  EXPECT_EQ(ReadFile(File(0)), std::string(100, 'o'));
  EXPECT_NE(ReadFile(File(1)).find("first\r\n"), std::string::npos);
  // The new line takes 28 + 5 + 2 = 35 bytes. Had it been appended to the old 100, the size would
  // be 135.
  EXPECT_LT(fs::file_size(File(1)), 100u);
}

TEST_F(RollingLog, RollsAroundTheRing) {
  RLOG::RollingFileLogger log;
  log.Configure(base_.c_str(), 2, 200);
  std::vector<int> fileOfLine;
  for (int i = 0; i < 12; ++i) {
    // Each line takes 63 bytes: 28 of prefix, 33 of text and 2 of line end. Three lines make 189,
    // still under 200, so the fourth goes into the same file and brings it to 252; the fifth finds
    // it full and rolls.
    log.Log(3, "line %02d with some padding to fill", i);
    fileOfLine.push_back(log.CurrentIndex());
  }
  // A file may end above the limit by at most the last line; each roll empties the next.
  EXPECT_EQ(fileOfLine, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}));
  // The offset 28 is the length of the prefix "YYYY-MM-DD hh:mm:ss: [Info]" and its tab.
  EXPECT_EQ(ReadFile(File(0)).find("line 08"), 28u);  // emptied before line 8: it is the first line
  EXPECT_NE(ReadFile(File(1)).find("line 04"), std::string::npos);
}

TEST_F(RollingLog, ReadOnlyFileIsMadeWritable) {
  Fill(0, 0);
  // The file exists, is empty and may only be read, so opening it for writing fails for an
  // ordinary user until the logger changes its mode.
  fs::permissions(File(0), fs::perms::owner_read | fs::perms::group_read);
  RLOG::RollingFileLogger log;
  log.Configure(base_.c_str(), 2, 1000);
  log.Log(3, "still logged");
  // Checked apart from the text, because a run as root could write to the file without any change
  // of mode.
  EXPECT_TRUE((fs::status(File(0)).permissions() & fs::perms::owner_write) != fs::perms::none);
  EXPECT_NE(ReadFile(File(0)).find("still logged"), std::string::npos);
}

TEST_F(RollingLog, BadConfigurationChangesNothing) {
  RLOG::RollingFileLogger log;
  log.Configure(base_.c_str(), 2, 1000);
  std::string other = (dir_ / "other").string();
  // A null name, a count of 0 and a negative size are each refused as a whole; the first
  // configuration stays in force, so "kept" goes to its file.
  log.Configure(nullptr, 2, 1000);
  log.Configure(other.c_str(), 0, 1000);
  log.Configure(other.c_str(), 2, -5);
  log.Log(3, "kept");
  EXPECT_NE(ReadFile(File(0)).find("kept"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "other.0"));

  // The capture has to begin before the line is logged. Without a configuration the line goes to
  // standard output, ending in "\n" and not in the "\r\n" of the files.
  testing::internal::CaptureStdout();
  RLOG::RollingFileLogger unconfigured;
  unconfigured.Log(3, "to stdout");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("[Info]\tto stdout\n"), std::string::npos);

  // A folder that does not exist costs the line, reported on standard output.
  RLOG::RollingFileLogger lost;
  // The logger does not create the folder. It names the file it could not open, with its index,
  // and then prints the line itself.
  std::string missing = (dir_ / "missing" / "log").string();
  lost.Configure(missing.c_str(), 2, 1000);
  testing::internal::CaptureStdout();
  lost.Log(1, "lost line");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Log file '" + missing + ".0' open failed.\n"), std::string::npos);
  EXPECT_NE(out.find("lost line\n"), std::string::npos);
}

TEST_F(RollingLog, ConcurrentLinesStayWhole) {
  RLOG::RollingFileLogger log;
  // 800 lines of about 150 bytes come to some 120,000 bytes, far below this limit, so they all
  // stay in file 0, the only one read below.
  log.Configure(base_.c_str(), 2, 10000000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 200; ++i) log.Log(3, "thread %d line %d %s", t, i, std::string(100, 'a' + t).c_str());
    });
  for (auto& th : threads) th.join();
  std::string text = ReadFile(File(0));
  // \2{99} demands the same letter 99 times more, 100 in all. A line with another thread's text
  // mixed in would not match and the count would fall short of 800.
  const std::regex line(R"(: \[Info\]\tthread (\d) line \d+ ([a-d])\2{99}\r\n)");
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), 800);
}

TEST(ClientLog, ConfiguresTrelmNewInTheDataFolder) {
  char pattern[] = "/tmp/trelm-home-XXXXXX";
  fs::path home = mkdtemp(pattern);
  // Set before the log is configured, because the data folder is derived from this variable.
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ASSERT_TRUE(ConfigureClientLog());
  CtrelmLogger* log = CtrelmLogger::Instance();
  EXPECT_EQ(log, CtrelmLogger::Instance());
  EXPECT_EQ(log->m_threshold.load(), 3);
  log->Log(1, "@trelmUpdate start");
  EXPECT_NE(ReadFile(home / "data" / "Trelm_New" / "trelm.NewLog.0").find("[Major]\t@trelmUpdate start\r\n"),
            std::string::npos);
  // 60 x 1024 x 1024 bytes, or 60 MiB.
  EXPECT_EQ(kClientLogSizeLimit, 62914560);
  fs::remove_all(home);
}

// The thread that waits for the end signals logs when one comes, which may be while the
// start configures the log (twice, when the start takes over from a copy that did not
// answer): every line reaches the ring whole, once.
TEST(ClientLog, ConfiguringWhileAnotherThreadLogsLosesNoLine) {
  char pattern[] = "/tmp/trelm-home-XXXXXX";
  fs::path home = mkdtemp(pattern);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ASSERT_TRUE(ConfigureClientLog());
  std::atomic<bool> configuring{true};
  // A plain int is enough: only the signal thread touches it until join, and the reads below come
  // after that.
  int lines = 0;
  std::thread signalThread([&] {
    while (configuring.load(std::memory_order_acquire) || lines < 100) Log().Log(1, "end line %d", lines++);
  });
  // Every round configures the same folder again while the other thread writes. That thread stops
  // only when the rounds are over and it has written at least 100 lines.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(ConfigureClientLog());
  configuring.store(false, std::memory_order_release);
  signalThread.join();

  const fs::path folder = home / "data" / "Trelm_New";
  // Both files of the ring are read, so a line counts wherever it landed.
  const std::string text = ReadFile(folder / "trelm.NewLog.0") + ReadFile(folder / "trelm.NewLog.1");
  const std::regex line(R"(: \[Major\]\tend line (\d+)\r\n)");
  // One counter per line number. A lost or torn line leaves 0 and a repeated one gives 2, so only
  // counters of exactly 1 count as good.
  std::vector<int> times(lines, 0);
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    const int number = std::stoi((*it)[1]);
    // Keeps a number garbled into a larger one from writing past the end of the vector.
    if (number < lines) ++times[number];
  }
  EXPECT_EQ(std::count(times.begin(), times.end(), 1), lines) << "each line once, whole";
  fs::remove_all(home);
}

}  // namespace
