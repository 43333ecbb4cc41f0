/*
 * Checks text conversion between GBK, UTF-8 and wide strings at two levels that treat bad input
 * differently. The plat helpers take whole strings, put a replacement character where input cannot
 * be converted and clear a flag. The Windows-style calls work on caller buffers, return 0 for bad
 * input or too little room, and give the reason through GetLastError. The three constants hold the
 * same two characters in each encoding, so any pair of them can serve as input and expected
 * output. Buffers are filled with '#' beforehand, which makes an unwanted write visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win/Windows.h"

namespace {

// "中文" in GBK, UTF-8 and wide; "€" is 0x80 in CP936.
const std::string kGbk = "\xD6\xD0\xCE\xC4";
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
const std::wstring kWide = L"\u4E2D\u6587";

struct ValidCase {
  const char* name;
  std::string gbk;
  std::wstring wide;
};

// Each row has to convert exactly in both directions. The null row passes an explicit length
// because a plain literal would end at the null. "B" stands in a literal of its own, since a hex
// escape would otherwise swallow it as another digit. In the last row 0x40 and 0x7E are ASCII '@'
// and '~' on their own but belong to the 0x81 before them here.
const ValidCase kValid[] = {
    {"ascii", "abc 123", L"abc 123"},
    {"chinese", kGbk, kWide},
    {"mixed", "A\xD6\xD0" "B", L"A\u4E2D" L"B"},
    {"euro", "\x80", L"\u20AC"},
    {"embedded null", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    {"trail byte in letter range", "\x81\x40\x81\x7E", L"\u4E02\u4E8A"},
};

TEST(CodePage, GbkAndWideRoundTrip) {
  for (const auto& c : kValid) {
    SCOPED_TRACE(c.name);
    // Starting from false, the first check passes only if GbkToWide really sets the flag.
    bool ok = false;
    EXPECT_EQ(plat::GbkToWide(c.gbk, &ok), c.wide);
    EXPECT_TRUE(ok);
    EXPECT_EQ(plat::WideToGbk(c.wide, &ok), c.gbk);
    EXPECT_TRUE(ok);
    EXPECT_EQ(plat::Utf8ToGbk(plat::GbkToUtf8(c.gbk)), c.gbk);
  }
  EXPECT_EQ(plat::GbkToUtf8(kGbk), kUtf8);
  EXPECT_EQ(plat::Utf8ToWide(kUtf8), kWide);
  EXPECT_EQ(plat::WideToUtf8(kWide), kUtf8);
}

TEST(CodePage, InvalidInputIsReplacedAndReported) {
  // Only the bytes that cannot be decoded are replaced. 0x20 cannot follow the lead byte 0xD6, so
  // 0xD6 alone becomes U+FFFD and the space survives as a character of its own.
  struct Case {
    const char* name;
    std::string gbk;
    std::wstring wide;
  } cases[] = {
      {"lead byte at end", "ab\xD6", L"ab\uFFFD"},
      {"bad trail byte", "\xD6\x20x", L"\uFFFD x"},
      {"0xFF", "\xFF", L"\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    EXPECT_EQ(plat::GbkToWide(c.gbk, &ok), c.wide);
    EXPECT_FALSE(ok);
  }
  bool ok = true;
  // 0xC3 opens a two-byte sequence that the end of the string cuts off.
  EXPECT_EQ(plat::Utf8ToWide("a\xC3", &ok), L"a\uFFFD");
  EXPECT_FALSE(ok);
  // One '?' stands for each character; the emoji is a single wchar_t where that type has 32 bits,
  // as on Linux.
  EXPECT_EQ(plat::WideToGbk(L"a\uAC00\U0001F600", &ok), "a??");  // Hangul and emoji are not in GBK
  EXPECT_FALSE(ok);
}

TEST(CodePage, MultiByteToWideCharSizesAndTerminator) {
  // Length -1 counts and writes the terminating null.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kGbk.c_str(), -1, nullptr, 0), 3);
  wchar_t out[8];
  // The filler shows which elements a call wrote: three here, and only two in the call with an
  // explicit length below.
  std::fill(std::begin(out), std::end(out), L'#');
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, kGbk.c_str(), -1, out, 8), 3);
  EXPECT_EQ(std::wstring(out), kWide);
  // An explicit length writes no null.
  std::fill(std::begin(out), std::end(out), L'#');
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, kUtf8.data(), static_cast<int>(kUtf8.size()), out, 8), 2);
  EXPECT_EQ(out[2], L'#');
}

TEST(CodePage, MultiByteToWideCharFailures) {
  wchar_t out[4] = {L'#', L'#', L'#', L'#'};
  // Flags are 0 in every row, yet invalid bytes make the call fail, where plat::GbkToWide would
  // replace them. Three of the four bytes of kGbk end on a lead byte, and "abcd" needs 5 elements
  // with its null but has 4.
  struct Case {
    const char* name;
    UINT codePage;
    std::string input;
    int inputLength;
    int capacity;
    DWORD error;
  } cases[] = {
      {"invalid gbk", CP_ACP, "a\xD6", -1, 4, ERROR_NO_UNICODE_TRANSLATION},
      {"split character", CP_ACP, kGbk, 3, 4, ERROR_NO_UNICODE_TRANSLATION},
      {"invalid utf-8", CP_UTF8, "\xC3(", -1, 4, ERROR_NO_UNICODE_TRANSLATION},
      {"too small", CP_ACP, "abcd", -1, 4, ERROR_INSUFFICIENT_BUFFER},
      {"unknown code page", 1252, "a", -1, 4, ERROR_INVALID_PARAMETER},
      {"zero length", CP_ACP, "a", 0, 4, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the code left by the row before, which could otherwise pass for this row's error.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.input.data(), c.inputLength, out, c.capacity), 0);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(out[0], L'#');  // nothing written
  }
}

TEST(CodePage, WideCharToMultiByteNeverSplitsOrOverruns) {
  char out[5];
  std::fill(std::begin(out), std::end(out), '#');
  // "中文" needs 4 bytes plus the null: 4 bytes of room fail without writing.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kWide.c_str(), -1, out, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kWide.c_str(), -1, nullptr, 0, nullptr, nullptr), 5);
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, kWide.c_str(), -1, out, 5, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(out), kGbk);

  BOOL usedDefault = FALSE;
  // The explicit length of 2 leaves no terminating null, so the result is compared by count.
  // U+AC00 has no GBK form and takes the caller's "*" instead of '?'.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, L"x\uAC00", 2, out, 5, "*", &usedDefault), 2);
  EXPECT_EQ(std::string(out, 2), "x*");
  EXPECT_TRUE(usedDefault);

  // UTF-8: default-character arguments are refused; a lone surrogate fails when asked.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"x", 1, out, 5, nullptr, &usedDefault), 0);
  const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, surrogate, -1, out, 5, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, CopyGbkCutsAtCharacterBoundary) {
  // size includes the terminating null. With size 3 there is room for 2 bytes: "a" fits, but the
  // next character needs two more, so only "a" is stored and the result is false. Empty text loses
  // nothing and counts as whole.
  struct Case {
    std::string text;
    std::size_t size;
    std::string stored;
    bool whole;
  } cases[] = {
      {kGbk, 5, kGbk, true},
      {kGbk, 4, "\xD6\xD0", false},  // 3 bytes of room would split the second character
      {"a" + kGbk, 3, "a", false},
      {"abc", 1, "", false},
      {"", 1, "", true},
  };
  for (const auto& c : cases) {
    char field[8];
    std::fill(std::begin(field), std::end(field), '#');
    EXPECT_EQ(plat::CopyGbk(field, c.size, c.text), c.whole);
    EXPECT_EQ(std::string(field), c.stored);
    // The byte just past the given size must be untouched; the largest size is 5, so the index
    // stays inside the 8-byte field.
    EXPECT_EQ(field[c.size], '#');
  }
}

TEST(CodePage, ConcurrentConversionsAgree) {
  std::vector<std::thread> threads;
  // One counter per thread, so no two threads write the same element, and the totals are read only
  // after every join.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        if (plat::GbkToWide(kGbk) != kWide) ++failures[t];
        if (plat::WideToUtf8(kWide) != kUtf8) ++failures[t];
        if (!plat::GbkToWide("a\xD6").ends_with(L"\uFFFD")) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
