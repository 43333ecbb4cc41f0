/*
 * Checks a Base64 encoder and two decoders, first against fixed answers and then against each
 * other. The strict decoder takes a string and ends at the first character it does not know; the
 * counted one takes a pointer and a length, passes over line breaks and adds what it decoded to
 * the caller's counter. Tables of cases drive most tests, and each failure prints the text
 * concerned.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base64.h"

namespace {

struct Pair {
  // A std::string keeps zero bytes, provided the table gives the length; a bare literal would end
  // at the first one.
  std::string bytes;
  std::string text;
};

// Known answers, including every fill length and bytes across the whole range.
const Pair kKnown[] = {
    {"", ""},
    {"a", "YQ=="},
    {"ab", "YWI="},
    {"abc", "YWJj"},
    {"abcd", "YWJjZA=="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\x00\x00\x00", 3), "AAAA"},
    {"\xFF\xFF\xFF", "////"},
    {"\xFB\xEF\xBE", "++++"},
    {"\xD6\xD0\xCE\xC4", "1tDOxA=="},  // GBK bytes pass through unchanged
    {"123456789012345678901234", "MTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0"},
};

TEST(Base64, EncodesKnownAnswers) {
  for (const Pair& p : kKnown)
    EXPECT_EQ(Base64Encode(p.bytes.data(), static_cast<int>(p.bytes.size())), p.text) << p.text;
}

TEST(Base64, SerialNumberOf24CharactersGives32WithoutFill) {
  const std::string serial = "001002003004005006007008";
  // 24 bytes are eight full groups of three, so 8 * 4 = 32 characters and no fill.
  const std::string text = Base64Encode(serial.c_str(), 24);
  EXPECT_EQ(text.size(), 32u);
  EXPECT_EQ(text.find('='), std::string::npos);
}

TEST(Base64, EncoderTakesNothingFromNullOrNonPositiveLength) {
  EXPECT_EQ(Base64Encode(nullptr, 5), "");
  EXPECT_EQ(Base64Encode("abc", 0), "");
  EXPECT_EQ(Base64Encode("abc", -3), "");
}

TEST(Base64, BothDecodersInvertTheEncoderForEveryLength) {
  std::string bytes;
  // 97 is odd, so any 256 consecutive values of i give 256 different bytes; 300 bytes therefore
  // contain each byte value.
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>((i * 97 + 13) & 0xFF));
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    const std::string in = bytes.substr(0, n);
    const std::string text = Base64Encode(in.data(), static_cast<int>(n));
    EXPECT_EQ(Base64Decode(text), in) << n;
    // The decoder adds to count, so it has to start at 0 for each length.
    int count = 0;
    EXPECT_EQ(Base64DecodeCounted(text.data(), static_cast<int>(text.size()), count), in) << n;
    EXPECT_EQ(count, static_cast<int>(n));
  }
}

TEST(Base64, CharacterTest) {
  for (int c = 0; c < 256; ++c) {
    const bool expected = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                          c == '/';
    // The cast keeps values above 127 from turning negative; "=" is expected to be no Base64
    // character.
    EXPECT_EQ(IsBase64Char(static_cast<unsigned char>(c)), expected) << c;
  }
}

struct StrictCase {
  std::string text;
  std::string bytes;
};

// The strict decoder stops at the first "=" or foreign character.
TEST(Base64, StrictDecoderStopsAtFirstForeignCharacter) {
  // Leftover bits are dropped: "YW" carries 12 bits, which give the one byte "a", while "Y" has
  // only 6 and gives nothing.
  const StrictCase cases[] = {
      {"YWJj", "abc"},
      {"YWJj\r\nYWJj", "abc"},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YWI", "ab"},
      {"YQ", "a"},
      {"Y", ""},
      {"YWJjY", "abc"},
      {"", ""},
      {"=YWJj", ""},
      {"YW Jj", "a"},
      {"YWJj*YWJj", "abc"},
      {"YWJj-_", "abc"},
      {std::string("YW\0Jj", 5), "a"},
      {"YWJj\xC3\xA9", "abc"},
  };
  for (const StrictCase& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

struct CountedCase {
  std::string text;
  int length;  // characters the decoder may read
  std::string bytes;
};

TEST(Base64, CountedDecoderSkipsLineBreaksAndZeroesForeignCharacters) {
  // In "YW*j" the values are 24, 22, 0 and 35, which pack into 0x61, 0x60 and 0x23.
  const CountedCase cases[] = {
      {"YWJj\r\nYWJj", 10, "abcabc"},
      {"YWJj\nYWJj\n", 10, "abcabc"},
      {"\r\n\r\nYWJj", 8, "abc"},
      {"YQ==", 4, "a"},
      {"YWI=", 4, "ab"},
      {"YQ=x", 4, "a"},              // a fill third character ends the group
      {"****", 4, std::string(3, '\0')},  // foreign characters count as 0
      {"YW*j", 4, std::string("a\x60\x23", 3)},
      {"YWJjYWJj", 4, "abc"},        // nothing beyond the length
      {"YWJjYWJj", 0, ""},
      {"YWJjYWJj", -1, ""},
      // A short last group is read as if filled; one lone character gives nothing.
      {"YWJjYWI", 7, "abcab"},
      {"YWJjYQ", 6, "abca"},
      {"YWJjY", 5, "abc"},
      {"YWJjY\r\n", 5, "abc"},
  };
  for (const CountedCase& c : cases) {
    int count = 0;
    EXPECT_EQ(Base64DecodeCounted(c.text.data(), c.length, count), c.bytes) << c.text << " / " << c.length;
    EXPECT_EQ(count, static_cast<int>(c.bytes.size())) << c.text;
  }
}

TEST(Base64, CountedDecoderAddsToTheCallersCount) {
  int count = 5;
  EXPECT_EQ(Base64DecodeCounted("YWJj\r\nYWJj", 10, count), "abcabc");
  // 5 on entry plus 6 decoded bytes; the null input further down leaves the 12 as it is.
  EXPECT_EQ(count, 11);
  EXPECT_EQ(Base64DecodeCounted("YQ==", 4, count), "a");
  EXPECT_EQ(count, 12);
  EXPECT_EQ(Base64DecodeCounted(nullptr, 4, count), "");
  EXPECT_EQ(count, 12);
}

// Texts that end exactly at the end of an allocation: the sanitizer catches any read
// past the given length.
TEST(Base64, CountedDecoderNeverReadsPastLength) {
  for (const char* source : {"Y", "YW", "YWJ", "YWJjY", "\r", "YWJj\r"}) {
    const std::size_t n = std::strlen(source);
    // The copy has no terminator, so a decoder that looks for one leaves the allocation.
    std::vector<char> exact(source, source + n);
    int count = 0;
    Base64DecodeCounted(exact.data(), static_cast<int>(n), count);
    EXPECT_LE(count, static_cast<int>(n)) << source;
  }
}

}  // namespace
