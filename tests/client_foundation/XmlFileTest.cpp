// XmlDocument files: byte-order marks, declared and detected encodings, reports, and
// saves that never leave a broken file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "XmlDocument.h"
#include "XmlEncoding.h"
#include "XmlIndexCheck.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a new folder under /tmp, removed with its contents afterwards, so tests can
// share names such as "out" and count directory entries. Write and Read open files in binary,
// which keeps marks, null bytes and line ends exact for byte-for-byte comparison.
class XmlFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/trelm-xml-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::wstring Path(const char* name) const { return fs::path(dir_ / name).wstring(); }
  void Write(const char* name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

const std::string kZhongUtf8 = "\xE4\xB8\xAD";  // 中
const std::string kZhongGbk = "\xD6\xD0";

struct RoundTrip {
  const char* name;
  std::string bytes;
  // Compared as a prefix only, so a case may leave out the end of the report, as latin1 does.
  const wchar_t* reportStart;
  std::wstring data;
};

// Reported lengths leave out the mark and count raw text, before entities are decoded. In plain8,
// 3 + 3 + 5 + 4 = 15 bytes become 3 + 1 + 5 + 4 = 13 wide characters, and GetData then turns the
// five-character entity into one. In utf16le the surrogate pair D83D DE00 fills a single wchar_t,
// so 9 units become 8. The UTF-16 strings need explicit lengths because they contain null bytes.
TEST_F(XmlFile, LoadsEachEncodingAndSavesItBack) {
  const RoundTrip cases[] = {
      {"bom8", "\xEF\xBB\xBF<r>" + kZhongUtf8 + "</r>", L"UTF-8 BOM + length 10 to 8 wide chars", L"\u4E2D"},
      {"plain8", "<r>" + kZhongUtf8 + "&amp;</r>", L"UTF-8 length 15 to 13 wide chars", L"\u4E2D&"},
      {"gb2312", "<?xml version=\"1.0\" encoding=\"gb2312\"?><r>" + kZhongGbk + "</r>", L"gb2312 length 48 to 47 wide chars",
       L"\u4E2D"},
      {"latin1", "<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9</r>", L"ISO-8859-1 length 51", L"\u00E9"},
      {"utf16le", std::string("\xFF\xFE<\0r\0>\0=\xD8\x00\xDE<\0/\0r\0>\0", 20),
       L"UTF-16LE BOM + length 9 to 8 wide chars", std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {"utf16be", std::string("\xFE\xFF\0<\0r\0>\x4E\x2D\0<\0/\0r\0>", 18), L"UTF-16BE BOM + length 8 endian swap to 8 wide chars",
       L"\u4E2D"},
  };
  for (const auto& c : cases) {
    Write(c.name, c.bytes);
    XmlDocument doc;
    EXPECT_TRUE(doc.Load(Path(c.name).c_str())) << c.name << " " << doc.GetResult().size();
    EXPECT_EQ(doc.GetResult().rfind(c.reportStart, 0), 0u) << c.name << " " << std::string(doc.GetResult().begin(), doc.GetResult().end());
    ASSERT_TRUE(doc.FindElem(L"r")) << c.name;
    EXPECT_EQ(doc.GetData(), c.data) << c.name;
    EXPECT_TRUE(IndexMatchesText(doc));
    ASSERT_TRUE(doc.Save(Path("out").c_str())) << c.name;
    // Save has to restore the mark, byte order and encoding that Load found, or the bytes would
    // differ.
    EXPECT_EQ(Read("out"), c.bytes) << c.name;
  }
}

TEST_F(XmlFile, UnmarkedNonUtf8TextIsReadAsAnsi) {
  // GBK of U+4E02: its second byte is below 0x80, so it cannot pass as UTF-8.
  Write("ansi", " <r>\x81\x40</r>");
  XmlDocument doc;
  EXPECT_TRUE(doc.Load(Path("ansi").c_str()));
  // The bytes are 1 + 3 + 2 + 4 = 10, and the GBK pair becomes one character, leaving 9.
  EXPECT_EQ(doc.GetResult(), L"ANSI length 10 (used UTF-8 detection) to 9 wide chars ");
  ASSERT_TRUE(doc.FindElem(L"r"));
  EXPECT_EQ(doc.GetData(), L"\u4E02");
}

TEST_F(XmlFile, NullBytesAreDropped) {
  // The explicit length keeps the bytes after the null; without it the string would stop at "a".
  Write("nulls", std::string("<r>a\0b</r>", 10));
  XmlDocument doc;
  EXPECT_TRUE(doc.Load(Path("nulls").c_str()));
  EXPECT_EQ(doc.GetResult(), L"UTF-8 length 10 (1 nulls removed) to 9 wide chars ");
  doc.FindElem();
  EXPECT_EQ(doc.GetData(), L"ab");
}

TEST_F(XmlFile, EmptyAndMissingFiles) {
  Write("empty", "");
  XmlDocument doc;
  EXPECT_FALSE(doc.Load(Path("empty").c_str()));
  EXPECT_EQ(doc.GetResult(), L"ANSI 0 length  Empty document");

  // Starts from a filled document with a current child, so the checks below show that a failed
  // load clears the text, the position and the index.
  doc.SetDoc(L"<old><x>1</x></old>");
  doc.FindChildElem(L"x");
  EXPECT_FALSE(doc.Load(Path("missing").c_str()));
  EXPECT_EQ(doc.GetResult(), L"No such file or directory");
  EXPECT_EQ(doc.GetDoc(), L"");
  EXPECT_EQ(doc.GetChildPos(), 0);
  EXPECT_EQ(doc.GetChildData(), L"");
  EXPECT_FALSE(doc.FindChildElem(L"x"));
  EXPECT_TRUE(IndexMatchesText(doc));
}

// An unknown declared name does not stop a save: the character goes out as its GBK bytes and the
// report repeats the declared name. A character that GBK lacks becomes a question mark and is
// reported as lost, yet Save still returns true.
TEST_F(XmlFile, SaveReportsTheEncodingUsed) {
  struct Case {
    std::wstring text;
    std::string bytes;
    const wchar_t* report;
  } cases[] = {
      {L"<r>\u4E2D</r>", "<r>" + kZhongUtf8 + "</r>", L"UTF-8 length 10 from wide length 8 "},
      {L"<?xml version=\"1.0\" encoding=\"x-none\"?><r>\u4E2D</r>",
       "<?xml version=\"1.0\" encoding=\"x-none\"?><r>" + kZhongGbk + "</r>",
       L"x-none length 48 from wide length 47 "},
      {L"<?xml version=\"1.0\" encoding=\"GBK\"?><r>\u0E01</r>", "<?xml version=\"1.0\" encoding=\"GBK\"?><r>?</r>",
       L"GBK length 44 from wide length 44 (chars lost in conversion!) "},
      {L"", "", L"UTF-8 0 length "},
  };
  for (const auto& c : cases) {
    XmlDocument doc;
    doc.SetDocString(c.text);
    ASSERT_TRUE(doc.Save(Path("s").c_str()));
    EXPECT_EQ(Read("s"), c.bytes);
    if (!c.text.empty()) { EXPECT_EQ(doc.GetResult(), c.report); }
  }
}

TEST_F(XmlFile, FailedSaveLeavesTheOldFileWhole) {
  Write("keep.xml", "<old/>");
  XmlDocument doc;
  doc.AddElem(L"r", std::wstring(100000, L'x').c_str());
  // A file-size limit makes the write itself fail, even for root.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit drops, so the old value can be put back without privileges. The
  // 100000-character element cannot fit in 4096 bytes.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  bool saved = doc.Save(Path("keep.xml").c_str());
  // The limit covers the whole process, so it is lifted before any expectation runs or reports.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(saved);
  EXPECT_EQ(doc.GetResult(), L"File too large");
  EXPECT_EQ(Read("keep.xml"), "<old/>");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temp file left

  EXPECT_FALSE(doc.Save(Path("no/such/folder.xml").c_str()));
  EXPECT_EQ(doc.GetResult(), L"No such file or directory");
}

TEST_F(XmlFile, ByteOrderMarkKeptThroughEdits) {
  Write("links.xml", "\xEF\xBB\xBF<request>\r\n</request>\r\n");
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(Path("links.xml").c_str()));
  ASSERT_TRUE(doc.FindElem(L"request"));
  // Steps inside request so that AddElem places advertlist there and not beside the root.
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.AddElem(L"advertlist"));
  ASSERT_TRUE(doc.AddChildElem(L"name", L"PC2_INDEX_TOP_S1"));
  ASSERT_TRUE(doc.Save(Path("links.xml").c_str()));
  EXPECT_EQ(Read("links.xml"),
            "\xEF\xBB\xBF<request>\r\n<advertlist>\r\n<name>PC2_INDEX_TOP_S1</name>\r\n</advertlist>\r\n</request>\r\n");
}

// An empty name maps to 0 and an unknown one to -1, which includes utf-32 without a byte order and
// an overlong name.
TEST(XmlEncoding, CodePagesAndDeclarations) {
  struct CodePage {
    const wchar_t* name;
    int page;
  } pages[] = {{L"", 0},          {L"GB2312", 936},   {L"utf-8", 65001}, {L"UTF-32LE", 65005},
               {L"utf-32", -1},   {L"ISO-8859-1", 28591}, {L"nope", -1}, {L"x-ebcdic-simplifiedchinese", 50935}};
  for (const auto& p : pages) EXPECT_EQ(xmlenc::EncodingCodePage(p.name), p.page) << p.name;
  EXPECT_EQ(xmlenc::EncodingCodePage(std::wstring(100, L'a')), -1);

  struct Declared {
    const wchar_t* text;
    const wchar_t* encoding;
  } declared[] = {
      {L"<?xml version='1.0' encoding='UTF-8'?><r/>", L"UTF-8"},
      {L"<!-- c --><?XML encoding=\"big5\"?>", L"big5"},
      {L"<?xml version='1.0'?><r/>", L""},
      {L"<r/><?xml encoding='x'?>", L""},
      {L"<HTML><head><META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; Charset = gbk\"></head></HTML>", L"gbk"},
      {L"<html><head><meta http-equiv='Content-Type' content='text/html'><meta charset='x'></head>", L""},
      {L"<html><head></head><meta http-equiv='Content-Type' content='text/html; charset=gbk'>", L""},
      {L"<html><1bad", L""},
  };
  // An XML declaration counts after a comment and in any letter case, but not after the first
  // element. In HTML, the charset must come from the content of an http-equiv meta inside the
  // head; a bare charset attribute, or a meta after the head has closed, yields an empty string.
  for (const auto& d : declared) EXPECT_EQ(xmlenc::DetectDeclaredEncoding(d.text), d.encoding) << d.text;
}

}  // namespace
