/*
 * Checks the two helpers that fill fixed-size text fields in records: FillPeriodTexts, which
 * derives a rule and a status text from the period numbers, and CopyRecordText, which copies a
 * text cut to fit. Fields are filled with other characters first, so that leftovers behind the new
 * text show up.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "GixRecordText.h"

namespace {

struct PeriodCase {
  std::int32_t morningBegin, morningEnd, morningGoal, morningSteps;
  std::int32_t eveningBegin, eveningEnd, eveningGoal, eveningSteps;
  const char* rule;
  const char* status;
};

// GoogleTest calls this to name a case in its output; without it the struct would be shown as raw
// bytes.
void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.rule; }

class PeriodTexts : public testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodTexts, RuleAndStatus) {
  const PeriodCase& c = GetParam();
  HosuPeriodResult p{};
  p.morningBegin = c.morningBegin;
  p.morningEnd = c.morningEnd;
  p.morningGoal = c.morningGoal;
  p.morningSteps = c.morningSteps;
  p.eveningBegin = c.eveningBegin;
  p.eveningEnd = c.eveningEnd;
  p.eveningGoal = c.eveningGoal;
  p.eveningSteps = c.eveningSteps;
  std::memset(p.zmrule, 'z', sizeof p.zmrule);  // stale text from a reused record
  std::memset(p.zmstatus, 's', sizeof p.zmstatus);
  FillPeriodTexts(p);
  EXPECT_STREQ(p.zmrule, c.rule);
  EXPECT_STREQ(p.zmstatus, c.status);
  // The whole rest of the field must be zero, not just the terminator.
  for (std::size_t i = std::strlen(p.zmstatus); i < sizeof p.zmstatus; ++i) ASSERT_EQ(p.zmstatus[i], 0);
}

// A rule lists the hours from begin to end, then # and the goal, morning before evening. Begin
// after end lists no hours: 9 to 8 gives "#100". A status digit is 1 once steps reach the goal, so
// 3000 of 3000 and 1999 of 2000 give "10".
INSTANTIATE_TEST_SUITE_P(
    Records, PeriodTexts,
    testing::Values(PeriodCase{6, 8, 3000, 3000, 18, 19, 2000, 1999, "6,7,8#3000;18,19#2000", "10"},
                    PeriodCase{7, 7, 500, 0, 19, 20, 1000, 1000, "7#500;19,20#1000", "01"},
                    PeriodCase{9, 8, 100, 200, 21, 20, 300, 400, "#100;#300", "11"},
                    PeriodCase{0, 0, 0, 0, 0, 0, 0, 0, "0#0;0#0", "11"},
                    PeriodCase{6, 6, 16777215, -1, 18, 18, 0, 0, "6#16777215;18#0", "01"}));

TEST(PeriodTextsDamaged, LongPeriodsAreCutAtTheFieldSize) {
  HosuPeriodResult p{};
  p.morningBegin = 0;
  p.morningEnd = 255;
  p.eveningBegin = 0;
  p.eveningEnd = INT_MAX;  // must neither overflow nor loop for long
  FillPeriodTexts(p);
  EXPECT_EQ(std::strlen(p.zmrule), sizeof p.zmrule - 1);
  EXPECT_EQ(std::string(p.zmrule).rfind("0,1,2,3,", 0), 0u);
  // Cutting the rule leaves the status alone: 0 steps meet a goal of 0 in both periods.
  EXPECT_STREQ(p.zmstatus, "11");
}

struct CopyCase {
  std::string text;
  std::string stored;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class RecordTextCopy : public testing::TestWithParam<CopyCase> {};

// Eight bytes hold seven of text. "1234" and two GBK characters need eight, so the second
// character is dropped whole and six bytes remain. A lone lead byte that ends the source is kept
// if it fits.
TEST_P(RecordTextCopy, StoresWholeCharactersAndTerminates) {
  char field[8];
  std::memset(field, 'x', sizeof field);
  const std::size_t n = CopyRecordText(field, GetParam().text.c_str());
  EXPECT_EQ(std::string(field), GetParam().stored);
  EXPECT_EQ(n, GetParam().stored.size());
  for (std::size_t i = n; i < sizeof field; ++i) ASSERT_EQ(field[i], 0) << i;
}

// "\xD6\xD0\xCE\xC4" is two GBK characters.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordTextCopy,
    testing::Values(CopyCase{"", ""}, CopyCase{"RX442", "RX442"}, CopyCase{"1234567", "1234567"},
                    CopyCase{"123456789", "1234567"}, CopyCase{"12\xD6\xD0\xCE\xC4", "12\xD6\xD0\xCE\xC4"},
                    CopyCase{"1234\xD6\xD0\xCE\xC4", "1234\xD6\xD0"},
                    CopyCase{"123456\xD6\xD0", "123456"}, CopyCase{"123456\xD6", "123456\xD6"}));

TEST(RecordTextCopyNull, NullLeavesTheFieldEmpty) {
  // Starts full and without a terminator, so each zero must come from the call.
  char field[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(CopyRecordText(field, nullptr), 0u);
  for (char c : field) EXPECT_EQ(c, 0);
}

}  // namespace
