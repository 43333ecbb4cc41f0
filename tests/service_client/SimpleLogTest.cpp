/*
 * Runs the log writer against a real temporary folder and compares the bytes that reach the file.
 * The fixture points the environment at that folder and then has both writer variants rebuild
 * their paths, since the instances outlive a single test and keep the path they last built.
 * Further tests cover the stamp format, conversion to GBK, unusable folders, the byte limit, a
 * write during process exit and concurrent writers. Helpers read the file in binary and split it
 * at CR LF, so line ends are checked as written.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BareLogProbe.h"
#include "SimpleLog.h"

namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file cannot be opened, so a missing file then fails on the
// content or line count.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// "a\r\nb" gives "a" and "b", "a\r\n" gives only "a", and an empty text gives no lines. A lone
// "\n" stays inside its line, where the later pattern match rejects it.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start != text.size()) lines.push_back(text.substr(start));  // an unterminated tail
  return lines;
}

// A home of its own with the log folder in place, as the client leaves it.
class LibraryLogTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "library-log-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so root_ may only be taken from
    // pattern after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    UseDataHome(root_ / "data");
    setenv("HOME", root_.c_str(), 1);
    fs::create_directories(logFolder_);
    // Has to come after the environment is set and the folder made. Each variant holds its own
    // path, so both are told; otherwise one would still write to the folder of the previous test.
    CSimpleLog::Instance().InitPath();
    bare_log_probe::InitPath();
  }
  void TearDown() override { fs::remove_all(root_); }

  // Changes only the environment and the paths the test expects. It neither creates the folder nor
  // informs a writer, which goes on using its old path until that is rebuilt.
  void UseDataHome(const fs::path& dataHome) {
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    logFolder_ = dataHome / "Trelm_New";
    logFile_ = logFolder_ / "trelm.NewLog.0";
  }

  fs::path root_, logFolder_, logFile_;
};

// Groups 1 to 6 are the date and time, group 7 is the text after the four spaces.
const std::regex kStampedLine(R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})    (.*)$)");

TEST_F(LibraryLogTest, LineIsLocalTimeStampFourSpacesTextAndLineEnd) {
  // The stamp has whole seconds, as time() does, so the two readings enclose it with equality
  // allowed at both ends.
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(CSimpleLog::Instance().Write("CBindQueryState::BindQuery\xca\xfd\xbe\xdd"));
  const std::time_t after = std::time(nullptr);

  const std::string content = ReadAll(logFile_);
  ASSERT_GE(content.size(), 2u);
  EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
  const std::vector<std::string> lines = SplitCrLf(content);
  ASSERT_EQ(lines.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kStampedLine)) << lines[0];
  // Write passes these non-ASCII bytes through without conversion.
  EXPECT_EQ(m[7], "CBindQueryState::BindQuery\xca\xfd\xbe\xdd");
  std::tm stamp{};
  stamp.tm_year = std::stoi(m[1]) - 1900;
  stamp.tm_mon = std::stoi(m[2]) - 1;
  stamp.tm_mday = std::stoi(m[3]);
  stamp.tm_hour = std::stoi(m[4]);
  stamp.tm_min = std::stoi(m[5]);
  stamp.tm_sec = std::stoi(m[6]);
  // Lets mktime find out whether daylight saving applies; a fixed 0 would be an hour off in summer
  // where clocks change.
  stamp.tm_isdst = -1;
  const std::time_t written = std::mktime(&stamp);  // local time, as written
  EXPECT_GE(written, before);
  EXPECT_LE(written, after);
}

TEST(LibraryLogStamp, Format) {
  struct Case {
    WORD year, month, day, hour, minute, second;
    const char* stamp;
  };
  // Month, day and time are padded to two digits but the year is not padded, so 999 stays three
  // characters.
  const Case cases[] = {
      {2026, 1, 5, 9, 3, 7, "2026-01-05 09:03:07    "},
      {2026, 12, 31, 23, 59, 59, "2026-12-31 23:59:59    "},
      {999, 2, 3, 0, 0, 0, "999-02-03 00:00:00    "},
  };
  for (const Case& c : cases) {
    SYSTEMTIME t{};
    t.wYear = c.year;
    t.wMonth = c.month;
    t.wDay = c.day;
    t.wHour = c.hour;
    t.wMinute = c.minute;
    t.wSecond = c.second;
    EXPECT_EQ(CSimpleLog::FormatStamp(t), c.stamp);
  }
}

TEST_F(LibraryLogTest, NullIsRefusedAndEmptyWritesNothing) {
  EXPECT_FALSE(CSimpleLog::Instance().Write(nullptr));
  EXPECT_TRUE(CSimpleLog::Instance().Write(""));
  EXPECT_FALSE(CSimpleLog::Instance().WriteW(nullptr));
  // The wide call reports failure for empty text, where the narrow one reports success.
  EXPECT_FALSE(CSimpleLog::Instance().WriteW(L""));
  // The file is not even created, so these calls must return before opening it.
  EXPECT_FALSE(fs::exists(logFile_));
}

TEST_F(LibraryLogTest, TextWithLineBreakIsWrittenAsTextModeWould) {
  ASSERT_TRUE(CSimpleLog::Instance().Write("first\nsecond"));
  const std::vector<std::string> lines = SplitCrLf(ReadAll(logFile_));
  // One call, two lines: "\n" becomes CR LF inside the text as well, and only the first line
  // carries a stamp.
  ASSERT_EQ(lines.size(), 2u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kStampedLine));
  EXPECT_EQ(m[7], "first");
  EXPECT_EQ(lines[1], "second");
}

TEST_F(LibraryLogTest, WideTextIsWrittenInGbk) {
  ASSERT_TRUE(CSimpleLog::Instance().WriteW(L"绑定查询返回： ok"));
  std::smatch m;
  const std::vector<std::string> lines = SplitCrLf(ReadAll(logFile_));
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_TRUE(std::regex_match(lines[0], m, kStampedLine));
  // Seven double-byte characters, the full-width colon among them, followed by plain " ok".
  EXPECT_EQ(m[7], "\xb0\xf3\xb6\xa8\xb2\xe9\xd1\xaf\xb7\xb5\xbb\xd8\xa3\xba ok");
}

// The attribute makes the compiler check the arguments against the format. The wrapper exists
// because WriteUtf8v takes a va_list, which a test cannot build from plain arguments.
bool WriteFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool WriteFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool written = CSimpleLog::Instance().WriteUtf8v(format, args);
  va_end(args);
  return written;
}

TEST_F(LibraryLogTest, Utf8TextIsWrittenInGbkAndTextThatDoesNotConvertAsItStands) {
  EXPECT_FALSE(CSimpleLog::Instance().WriteUtf8(nullptr));
  ASSERT_TRUE(CSimpleLog::Instance().WriteUtf8("绑定查询返回： ok"));
  // 0xFF never occurs in valid UTF-8, so the conversion fails and the original bytes are logged
  // instead of the line being lost.
  ASSERT_TRUE(CSimpleLog::Instance().WriteUtf8("bad \xff byte"));
  ASSERT_TRUE(WriteFormatted("%s %d", "绑定", 42));
  ASSERT_TRUE(WriteFormatted("%s", std::string(3000, 'x').c_str()));
  const std::vector<std::string> lines = SplitCrLf(ReadAll(logFile_));
  ASSERT_EQ(lines.size(), 4u);
  const char* expected[] = {"\xb0\xf3\xb6\xa8\xb2\xe9\xd1\xaf\xb7\xb5\xbb\xd8\xa3\xba ok", "bad \xff byte",
                            "\xb0\xf3\xb6\xa8 42"};
  for (int i = 0; i < 3; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, kStampedLine)) << i;
    EXPECT_EQ(m[7], expected[i]);
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[3], m, kStampedLine));
  EXPECT_EQ(m[7], std::string(1023, 'x'));  // cut at 1 KiB, terminator included
}

TEST(LibraryLogAnsi, ConversionResults) {
  // The result is an array the caller owns and must release with delete[]. Null stands for null
  // input, empty input and text that GBK cannot express alike.
  char* gbk = CSimpleLog::ToAnsi(L"中文");
  ASSERT_NE(gbk, nullptr);
  EXPECT_STREQ(gbk, "\xd6\xd0\xce\xc4");
  delete[] gbk;
  EXPECT_EQ(CSimpleLog::ToAnsi(nullptr), nullptr);
  EXPECT_EQ(CSimpleLog::ToAnsi(L""), nullptr);
  EXPECT_EQ(CSimpleLog::ToAnsi(L"\U0001F600"), nullptr);  // nothing in GBK for it
  EXPECT_FALSE(CSimpleLog::Instance().WriteW(L"\U0001F600"));
}

TEST_F(LibraryLogTest, MissingFolderLosesTheLineWithAClearFailure) {
  // The writer still has the path from SetUp, so the failure arises when it opens the file.
  fs::remove_all(logFolder_);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CSimpleLog::Instance().Write("lost"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("打开日志文件失败"), std::string::npos);
  EXPECT_FALSE(fs::exists(logFolder_));  // the writer does not make the folder
}

// Fails for root too: the folder's name is taken by a file, the file's by a folder.
TEST_F(LibraryLogTest, UnusableFolderOrFileFailsWithoutCrash) {
  // First the file's own name is a folder, then the log folder's name is a file; opening must fail
  // in both cases.
  fs::create_directory(logFile_);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CSimpleLog::Instance().Write("lost"));
  fs::remove_all(logFolder_);
  std::ofstream(logFolder_) << "not a folder";
  EXPECT_FALSE(CSimpleLog::Instance().Write("lost"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("打开日志文件失败"), std::string::npos);
  EXPECT_EQ(ReadAll(logFolder_), "not a folder");
}

TEST_F(LibraryLogTest, DataHomeDefaultsToHomeLocalShare) {
  unsetenv("XDG_DATA_HOME");
  fs::create_directories(root_ / ".local/share/Trelm_New");
  // HOME already points to root_. The writer reads the changed environment only when it rebuilds
  // its path, hence the explicit call.
  CSimpleLog::Instance().InitPath();
  ASSERT_TRUE(CSimpleLog::Instance().Write("here"));
  EXPECT_TRUE(fs::exists(root_ / ".local/share/Trelm_New/trelm.NewLog.0"));
}

// After a little over 4 MiB the writer rebuilds its path from the application-data
// folder; the file is appended to, never cut.
TEST_F(LibraryLogTest, ByteCountPastLimitRebuildsThePath) {
  const std::string text(4076, 'x');  // counts 4096 a line
  int lines = 0;
  // Ends with lines at 1024: 1023 * 4096 = 4190208 is still within the limit, 1024 * 4096 =
  // 4194304 is one past it.
  for (; lines * 4096 <= 4194303; ++lines) ASSERT_TRUE(CSimpleLog::Instance().Write(text.c_str()));
  // Copied now because UseDataHome overwrites logFile_.
  const fs::path firstFile = logFile_;
  const auto firstSize = fs::file_size(firstFile);

  UseDataHome(root_ / "moved");
  fs::create_directories(logFolder_);
  // No InitPath call here: the exceeded count alone must send this line to the new folder, and the
  // unchanged size shows that the old file got nothing more.
  ASSERT_TRUE(CSimpleLog::Instance().Write("after the limit"));
  EXPECT_EQ(fs::file_size(firstFile), firstSize);
  EXPECT_EQ(SplitCrLf(ReadAll(firstFile)).size(), static_cast<std::size_t>(lines));
  ASSERT_TRUE(fs::exists(logFile_));
  EXPECT_NE(ReadAll(logFile_).find("after the limit\r\n"), std::string::npos);
}

TEST_F(LibraryLogTest, BareVariantWritesTheTextAlone) {
  ASSERT_TRUE(bare_log_probe::Write("Glu data: 5.6"));
  // The bare variant adds no line end of its own. This call supplies it, and "next" stays
  // unterminated.
  ASSERT_TRUE(bare_log_probe::Write("\n"));
  ASSERT_TRUE(bare_log_probe::Write("next"));
  EXPECT_FALSE(bare_log_probe::Write(nullptr));
  EXPECT_TRUE(bare_log_probe::Write(""));
  EXPECT_EQ(ReadAll(logFile_), "Glu data: 5.6\r\nnext");
}

TEST(LibraryLogInstance, MadeOnceWhenManyThreadsAskAtOnce) {
  std::atomic<bool> go{false};
  // Sized before the threads start, so each thread writes its own element without a lock and
  // nothing is reallocated.
  std::vector<const CSimpleLog*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = &CSimpleLog::Instance();
    });
  // Releases all the waiting threads together, to make their first calls overlap.
  go = true;
  for (auto& t : threads) t.join();
  for (const CSimpleLog* p : seen) EXPECT_EQ(p, seen[0]);
}

// Built before any writer exists, so destroyed after it would be: its destructor logs
// the way a worker that the client never joins may still log while the process exits.
struct LoggerAtExit {
  // Stays false in the test process itself, so its normal exit logs nothing.
  bool armed = false;
  ~LoggerAtExit() {
    // _Exit ends the process at once with code 3, which the test tells from 0. Calling exit again
    // from a static destructor would be undefined.
    if (armed && !CSimpleLog::Instance().Write("logged at exit")) std::_Exit(3);
  }
} g_loggerAtExit;

TEST_F(LibraryLogTest, WriterOutlivesStaticDestruction) {
  // The block runs in a child process, so setting armed there does not affect the parent, which
  // afterwards reads the file the child wrote.
  EXPECT_EXIT(
      {
        g_loggerAtExit.armed = true;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_NE(ReadAll(logFile_).find("logged at exit\r\n"), std::string::npos);
}

// Several threads of two modules (the stamped and the bare writer, each with its own
// lock) append at once: every line in the file is one whole line of one writer.
TEST_F(LibraryLogTest, ConcurrentWritersOfTwoModulesLeaveWholeLines) {
  constexpr int kThreads = 6;
  constexpr int kLines = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // Lengths up to a few KiB, so a torn write would show.
        const std::string body = "t" + std::to_string(t) + "#" + std::to_string(i) + ":" +
                                 std::string(static_cast<std::size_t>((i * 131 + t * 17) % 3000), char('a' + t));
        // Even threads use the stamped writer, odd ones the bare writer. The bare line gets its
        // "\n" in the same call, since a separate call could let another line in between.
        if (t % 2 == 0)
          ASSERT_TRUE(CSimpleLog::Instance().Write(body.c_str()));
        else
          ASSERT_TRUE(bare_log_probe::Write((body + "\n").c_str()));
      }
    });
  for (auto& th : threads) th.join();

  const std::vector<std::string> lines = SplitCrLf(ReadAll(logFile_));
  // 6 * 150 = 900; a lost line or a split one changes this number.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  std::map<int, std::set<int>> seen;
  const std::regex body(R"(^t(\d+)#(\d+):([a-z]*)$)");
  for (const std::string& line : lines) {
    std::smatch m;
    std::string text = line;
    // Stamped lines are reduced to their text; bare lines do not match and stay whole, so line and
    // text differ only for the stamped writer.
    if (std::regex_match(line, m, kStampedLine)) text = m[7];
    ASSERT_TRUE(std::regex_match(text, m, body)) << line.substr(0, 80);
    const int t = std::stoi(m[1]);
    const int i = std::stoi(m[2]);
    // The length is computed again from the numbers in the line: t 1 and i 10 give 1310 + 17 =
    // 1327 letters.
    ASSERT_EQ(m[3].length(), static_cast<std::size_t>((i * 131 + t * 17) % 3000));
    ASSERT_EQ(line != text, t % 2 == 0) << "stamp on the wrong writer's line";
    // insert reports false for a number already seen, which exposes a line written twice.
    EXPECT_TRUE(seen[t].insert(i).second);
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t].size(), static_cast<std::size_t>(kLines));
}

}  // namespace
