// The account page's field checks and the checks that refuse a request before it is
// sent, and the pieces of a feedback report, as tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FeedbackReport.h"
#include "RegisterFormRules.h"

namespace {

using namespace regform;

// Each row is compared as a whole verdict, so the flag, the message and the hint must all match;
// an empty expected verdict means the field is left without complaint. An empty nickname, account
// or mode 1 phone brings a hint back along with its message, while a malformed text brings the
// message alone.
TEST(AccountForm, FieldChecksWhenLeavingAField) {
  struct Case {
    const char* what;
    // Mode 1 applies the nickname rules. In modes 2 and 3 only an empty account is refused in
    // these rows, so "a-b" passes in mode 2 although "walk-er" fails in mode 1.
    int mode;
    std::wstring name;
    FieldVerdict expected;
  };
  // The nickname length counts bytes, with two for a Chinese character, and 3 to 15 bytes pass.
  // One such character and "ab" both make 2 and fail, three characters make 6 and pass, and eight
  // make 16 and fail where 15 letters still pass.
  const Case names[] = {
      {"empty nickname", 1, L"", {true, kNickEmpty, kNickHint}},
      {"one Chinese character is 2 bytes", 1, L"张", {true, kNickLength, 0}},
      {"two letters", 1, L"ab", {true, kNickLength, 0}},
      {"three letters", 1, L"abc", {}},
      {"three Chinese characters are 6 bytes", 1, L"张三丰", {}},
      {"15 bytes", 1, L"abcdefghijklmno", {}},
      {"eight Chinese characters are 16 bytes", 1, L"一二三四五六七八", {true, kNickLength, 0}},
      {"letters, digits, underscore", 1, L"Walk_er9", {}},
      {"hyphen", 1, L"walk-er", {true, kNickChars, 0}},
      {"full stop", 1, L"walk.er", {true, kNickChars, 0}},
      {"refused by the service before", 1, L"rejected1", {true, kNickChars, 0}},
      {"empty account", 2, L"", {true, kAccountEmpty, kNameHint}},
      {"any account text", 2, L"a-b", {}},
      {"empty account, password mode", 3, L"", {true, kAccountEmpty, kNameHint}},
  };
  // The third argument is the nickname the service turned down earlier and is the same for every
  // row. Only the row holding exactly that text is refused for it, though its characters and
  // length are otherwise acceptable.
  for (const Case& c : names) EXPECT_EQ(NameLeft(c.mode, c.name, L"rejected1"), c.expected) << c.what;

  struct PhoneCase {
    int mode;
    std::wstring text;
    FieldVerdict expected;
  };
  // Modes 1 and 2 want exactly 11 digits, so the rows with 10 and with 12 fail. In mode 3 the same
  // field holds a password, and a single "x" is enough; an empty field is still refused, with the
  // message shared by password and phone.
  const PhoneCase phones[] = {
      {1, L"", {true, kPhoneEmpty, kPhoneHint}},      {2, L"", {true, kPasswordOrPhone, 0}},
      {3, L"", {true, kPasswordOrPhone, 0}},          {1, L"1380013800", {true, kPhoneFormat, 0}},
      {2, L"138001380001", {true, kPhoneFormat, 0}},  {1, L"13800138000", {}},
      {2, L"13800138000", {}},                        {3, L"x", {}},
  };
  // Mode and text length together name the failing row, because no two rows share both.
  for (const PhoneCase& c : phones) EXPECT_EQ(PhoneLeft(c.mode, c.text), c.expected) << c.mode << " " << c.text.size();

  // The first argument is the device kind: 6 has a message of its own for an empty code, kind 1
  // gets the general one, and 0 means there is nothing to say.
  EXPECT_EQ(CodeLeft(6, L""), kCodeEmptyScale);
  EXPECT_EQ(CodeLeft(1, L""), kCodeEmpty);
  EXPECT_EQ(CodeLeft(5, L"123456"), 0u);
  EXPECT_TRUE(SendCodeAllowed(1, L"13800138000"));
  EXPECT_TRUE(SendCodeAllowed(2, L"13800138000"));
  EXPECT_FALSE(SendCodeAllowed(2, L"1380013800"));
  // Mode 3 is refused even with a well-formed number, so here the mode alone decides.
  EXPECT_FALSE(SendCodeAllowed(3, L"13800138000"));
}

TEST(AccountForm, RefusedRequestsAndWhatThePageIsTold) {
  // The account field shows this prompt until it is filled. CheckSubmit receives it so that a name
  // still equal to the prompt is treated as an empty account, as the row "bind: never filled"
  // expects.
  const std::wstring hint = L"请输入用户名或昵称";
  struct Case {
    const char* what;
    bool sendCode;  // else the action button
    // Used by CheckSubmit only; for the rows that ask for a code these two have no effect on the
    // result.
    int mode, kind;
    std::wstring name, phone, code;
    Refusal expected;
  };
  // Each refused row has one bad field among acceptable ones, so the expected refusal can come
  // from that field alone. The same fault is told differently by the two buttons: a nickname of 2
  // bytes gives kNickShort when a code is requested, but no message at all when the form is
  // submitted. An empty expected refusal lets the request go.
  const Case cases[] = {
      {"code: no nickname", true, 1, 1, L"", L"13800138000", L"", {kNickEmpty, 0, 0, true, false, {9}}},
      {"code: 2 bytes", true, 1, 1, L"张", L"13800138000", L"", {kNickShort, 0, 0, true, false, {9}}},
      {"code: hyphen, no notice", true, 1, 1, L"a-bc", L"13800138000", L"", {0, 0, 0, true, false, {9}}},
      {"code: no number", true, 1, 1, L"abc", L"", L"", {kPhoneEmpty, 0, 0, false, true, {10}}},
      {"code: 10 digits", true, 1, 1, L"abc", L"1380013800", L"", {kPhoneFormat, 0, 0, false, true, {10}}},
      {"code: sent", true, 1, 1, L"abc", L"13800138000", L"", {}},
      {"no name", false, 2, 1, L"", L"13800138000", L"", {0, 0, 0, true, false, {9}}},
      {"register: 16 bytes", false, 1, 1, L"一二三四五六七八", L"13800138000", L"1", {0, 0, 0, true, false, {9}}},
      {"register: 2 bytes", false, 1, 1, L"ab", L"13800138000", L"1", {0, 0, 0, true, false, {9}}},
      {"register: punctuation", false, 1, 1, L"ab!", L"13800138000", L"1", {0, 0, 0, true, false, {9}}},
      {"bind: never filled", false, 2, 4, hint, L"13800138000", L"", {0, kAccountEmpty, 0, true, false, {9}}},
      {"bind: 10 digits", false, 2, 1, L"walker", L"1380013800", L"", {0, 0, 0, false, false, {10, 9, 10}}},
      {"bind: no password", false, 3, 5, L"walker", L"", L"", {0, 0, 0, false, true, {10, 9, 10}}},
      {"bind: any password", false, 3, 5, L"walker", L"p", L"", {}},
      {"register: no code, scale", false, 1, 6, L"abc", L"13800138000", L"", {0, 0, kCodeEmptyScale, false, false, {11}}},
      {"register: no code", false, 1, 2, L"abc", L"13800138000", L"", {0, 0, kCodeEmpty, false, false, {11}}},
      {"register: complete", false, 1, 2, L"张三丰", L"13800138000", L"123456", {}},
  };
  for (const Case& c : cases) {
    const Refusal r = c.sendCode ? CheckSendCode(c.name, c.phone) : CheckSubmit(c.mode, c.kind, c.name, c.phone, c.code, hint);
    EXPECT_EQ(r, c.expected) << c.what;
    EXPECT_EQ(Refused(r), Refused(c.expected)) << c.what;
  }
}

TEST(FeedbackReport, ContactChecks) {
  struct Case {
    int kind;
    const wchar_t* contact;
    bool ok;
  };
  // An empty contact passes, and so does the untouched prompt text, since a contact is optional.
  // Kind 0 needs both an @ and a full stop: "a@bcn" lacks one, "ab.cn" the other. Kind 1 takes
  // digits such as the five in "12345", which kind 2 refuses; there 11 digits pass, and 10 digits
  // with a letter do not.
  const Case cases[] = {
      {0, L"", true},          {1, L"输入联系方式", true}, {0, L"a@b.cn", true},      {0, L"a@bcn", false},
      {0, L"ab.cn", false},    {1, L"12345", true},        {1, L"12a45", false},      {2, L"12345", false},
      {2, L"13800138000", true}, {2, L"1380013800a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(feedback::ValidateContact(c.kind, c.contact), c.ok) << c.kind;
}

TEST(FeedbackReport, NewestThousandLogLinesWithoutMarkup) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "trelm_feedback_ring.txt";
  {
    std::ofstream out(file, std::ios::binary);
    // Of 2503 lines the two with markup are dropped, which leaves 2501 for 1000 slots. All three
    // special lines fall among the newest thousand, so a wrongly kept one would show up in the
    // text and push the oldest line from 1502 to a later number.
    for (int i = 1; i <= 2500; ++i) {
      if (i == 2000) out << "a <b> line\n";   // never sent
      if (i == 2100) out << "x&y\n";          // never sent
      if (i == 2200) out << "\n";             // an empty slot
      out << "line " << i << "\n";
    }
  }
  auto ring = std::make_unique<feedback::LogRing>();
  ring->Read(CString(file.wstring().c_str()));
  // The file is gone before the text is asked for, so Text() has to work from what Read() stored.
  std::filesystem::remove(file);
  EXPECT_EQ(ring->count, 1000);
  const std::wstring text(ring->Text());
  std::size_t slots = 0;
  // Every slot begins with its own tag, so counting tags counts slots; the blank line's slot is a
  // tag with nothing after it and still counts.
  for (std::size_t at = text.find(L"<br>"); at != std::wstring::npos; at = text.find(L"<br>", at + 1)) ++slots;
  EXPECT_EQ(slots, 1000u);
  // The blank line took one slot: 999 numbered lines, 1502 to 2500.
  EXPECT_EQ(text.find(L"line 1501<"), std::wstring::npos);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test: the oldest kept line comes first, tag included.
  EXPECT_EQ(text.rfind(L"<br>line 1502<br>", 0), 0u);
  EXPECT_NE(text.find(L"<br>line 2199<br><br>line 2200<br>"), std::wstring::npos);
  EXPECT_EQ(text.substr(text.size() - 13), L"<br>line 2500");
  EXPECT_EQ(text.find(L"<b>"), std::wstring::npos);
  EXPECT_EQ(text.find(L"x&y"), std::wstring::npos);

  // A log that can't be opened is no error: the text still has its 1000 slots, all empty, which
  // makes 4000 characters of tags.
  auto missing = std::make_unique<feedback::LogRing>();
  missing->Read(L"/nonexistent/trelmNewAllLog.txt");
  EXPECT_EQ(std::wstring(missing->Text()), [] {
    std::wstring empty;
    for (int i = 0; i < 1000; ++i) empty += L"<br>";
    return empty;
  }());
}

TEST(FeedbackReport, ReportTextAndTime) {
  const std::wstring text(feedback::ReportText(L"空", L"邮箱", L"很好用", L"<br>x"));
  // The heading takes 44 characters, positions 0 to 43, and the body starts at 44. The log text
  // brings its own leading tag, so two tags stand between the content and "x". Comparing the total
  // size also proves that nothing follows the log.
  EXPECT_EQ(text.size(), 44 + std::wstring(L"<br>联系方式:  空(邮箱)<br>内容:  很好用<br><br>x").size());
  EXPECT_EQ(text.substr(0, 2), L"\u2193\u2606");
  EXPECT_EQ(text.substr(43, 1), L"\u2193");
  EXPECT_EQ(text.substr(44), L"<br>联系方式:  空(邮箱)<br>内容:  很好用<br><br>x");
  const std::wstring time(feedback::CatchTime());
  // 19 characters fit a date of 4, 2 and 2 digits with two hyphens, one separator, and a time of
  // three pairs with two colons; index 13 is the colon after the hour.
  ASSERT_EQ(time.size(), 19u);
  EXPECT_EQ(time[4], L'-');
  EXPECT_EQ(time[7], L'-');
  EXPECT_EQ(time[13], L':');
}

}  // namespace
