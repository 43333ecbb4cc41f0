/*
 * Exercises wide and narrow strings: formatting, conversion through GBK and UTF-8, searching,
 * slicing, tokenizing and direct access to the buffer. Each test builds its own strings and shares
 * nothing with the others. Within a test, a string is often changed in place, so later
 * expectations rest on the calls before them and the order matters.
 */
#include <gtest/gtest.h>

#include "platform/win/Windows.h"

namespace {

TEST(CString, FormatTakesMfcConversions) {
  CString name(L"\u4E2D");
  CStringA narrow("gbk");
  char field[8] = "abc";
  CString s;
  // %S takes text of the other width, here narrow. %05.1f pads to five characters, the point
  // included: 3.14159 gives 003.1.
  s.Format(L"%s|%S|%hs|%d|%c|%I64d|%05.1f|%%", name, "ab", narrow, 42, L'x', static_cast<long long>(1) << 40, 3.14159);
  EXPECT_EQ(s, CString(L"\u4E2D|ab|gbk|42|x|1099511627776|003.1|%"));
  CStringA a;
  a.Format("%s-%S-%ls-%s", field, L"w", L"v", narrow);
  EXPECT_EQ(a, "abc-w-v-gbk");
  CString big;
  // 3000 characters and one more make 3001, so a result cut to a shorter buffer fails here.
  big.Format(L"%s%s", CString(L'x', 3000).GetString(), L"!");
  EXPECT_EQ(big.GetLength(), 3001);
  big.AppendFormat(L"%d", 7);
  EXPECT_EQ(big.Right(2), L"!7");
}

TEST(CString, ConvertsThroughGbk) {
  CStringA gbk("\xD6\xD0\xCE\xC4");
  CString wide(gbk);
  EXPECT_EQ(wide, L"\u4E2D\u6587");
  EXPECT_EQ(CStringA(wide), gbk);
  EXPECT_STREQ(static_cast<const char*>(CW2A(L"\u4E2D", CP_UTF8)), "\xE4\xB8\xAD");
  EXPECT_STREQ(static_cast<const wchar_t*>(CA2W("\xD6\xD0")), L"\u4E2D");
}

TEST(CString, SearchAndSlices) {
  CString s(L"  Hello, World  ");
  s.Trim();
  EXPECT_EQ(s, L"Hello, World");
  EXPECT_EQ(s.Find(L','), 5);
  EXPECT_EQ(s.Find(L"World"), 7);
  // The search starts at index 5, past the 'o' at 4, and so finds the one at 8.
  EXPECT_EQ(s.Find(L"o", 5), 8);
  EXPECT_EQ(s.Find(L"x"), -1);
  EXPECT_EQ(s.Find(L"o", 99), -1);
  EXPECT_EQ(s.ReverseFind(L'o'), 8);
  EXPECT_EQ(s.Mid(7), L"World");
  EXPECT_EQ(s.Mid(7, 99), L"World");
  EXPECT_EQ(s.Mid(99), L"");
  // A negative start counts as 0, and the two characters are taken from there.
  EXPECT_EQ(s.Mid(-3, 2), L"He");
  EXPECT_EQ(s.Left(99), s);
  EXPECT_EQ(s.Left(-1), L"");
  EXPECT_EQ(s.Right(5), L"World");
  EXPECT_EQ(s.Right(0), L"");
  EXPECT_EQ(s.Replace(L"o", L"00"), 2);
  EXPECT_EQ(s, L"Hell00, W00rld");
  EXPECT_EQ(s.Remove(L'0'), 4);
  EXPECT_EQ(s.CompareNoCase(L"HELL, WRLD"), 0);
  s.MakeUpper();
  EXPECT_EQ(s, L"HELL, WRLD");
  int pos = 0;
  CString list(L";a;;b;");
  // Each call moves pos past the token it returns. Empty tokens are skipped, and pos becomes -1
  // once none is left.
  EXPECT_EQ(list.Tokenize(L";", pos), L"a");
  EXPECT_EQ(list.Tokenize(L";", pos), L"b");
  EXPECT_EQ(list.Tokenize(L";", pos), L"");
  EXPECT_EQ(pos, -1);
}

TEST(CString, NarrowCaseChangeKeepsDoubleByteCharacters) {
  // 0x81 0x61 is one GBK character whose trail byte is an ASCII 'a'.
  CStringA s("a\x81" "ab");
  s.MakeUpper();
  // The literal is split because \x81a would be read as one longer hex escape.
  EXPECT_EQ(s, "A\x81" "aB");
}

TEST(CString, BufferAccess) {
  CString s(L"abc");
  wchar_t* buffer = s.GetBuffer(10);
  wcscpy(buffer, L"0123456789");
  // The length is found again from the terminator that was written into the buffer.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 10);
  buffer = s.GetBuffer();
  buffer[3] = 0;
  s.ReleaseBuffer();
  EXPECT_EQ(s, L"012");
  s.GetBufferSetLength(2);
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, L"01");
}

}  // namespace

namespace {

// Texts of the other width go through the code page, not the C library's locale.
TEST(CString, FormatConvertsChineseTextsOfTheOtherWidth) {
  const char* gbk = "\xD6\xD0\xCE\xC4";  // 中文
  CString wide;
  wide.Format(L"[%S|%hs|%5S|%-3.1S|%c|%C]", gbk, gbk, "ab", gbk, L'\u4E2D', 'x');
  EXPECT_EQ(wide, CString(L"[\u4E2D\u6587|\u4E2D\u6587|   ab|\u4E2D  |\u4E2D|x]"));
  CStringA narrow;
  narrow.Format("[%S|%ls|%.3s|%C|%s]", L"\u4E2D\u6587", L"\u6587", gbk, L'\u4E2D', static_cast<const char*>(nullptr));
  // A precision never cuts a double-byte character in half.
  EXPECT_EQ(narrow, CStringA("[\xD6\xD0\xCE\xC4|\xCE\xC4|\xD6\xD0|\xD6\xD0|(null)]"));
}

TEST(CString, FormatNumbersAndOddSpecs) {
  // The %hd row keeps the low 16 bits: 70000 - 65536 = 4464.
  struct Case {
    const wchar_t* format;
    int value;
    const wchar_t* text;
  } cases[] = {
      {L"%d", -5, L"-5"},
      {L"%05d", 42, L"00042"},
      {L"%-4d|", 7, L"7   |"},
      {L"%x", 255, L"ff"},
      {L"%08X", 0xBEEF, L"0000BEEF"},
      {L"%hd", 70000, L"4464"},
      {L"%u%%", 3, L"3%"},
      {L"%y", 0, L"%y"},  // not a conversion: kept as written
  };
  for (const auto& c : cases) {
    CString s;
    s.Format(c.format, c.value);
    EXPECT_EQ(s, CString(c.text)) << c.format;
  }
  CString s;
  // The stars take 4 as a width and 2 as a precision from the arguments. %n uses up its pointer
  // but adds no text, so %p still gets its own argument.
  s.Format(L"%I64d|%lld|%*d|%.*f|%n|%p", 1LL << 40, -(1LL << 40), 4, 7, 2, 3.14159, static_cast<int*>(nullptr),
           static_cast<void*>(nullptr));
  EXPECT_EQ(s, CString(L"1099511627776|-1099511627776|   7|3.14||(nil)"));
}

}  // namespace
