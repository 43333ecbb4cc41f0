// Prescription download: the request, the two prescriptions, task scopes and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "PedometerFixture.h"
#include "ZolviControl.h"

namespace {

using fake::JsonCommands;

// The strength limits come in both forms, maxstrength as a JSON number and minstrength as a
// string, and both must be read. That freedom does not hold for recipenumber or maxspeed, where a
// number breaks the reading.
Json::Value Task(const char* number, const char* scope) {
  Json::Value t;
  t["executedtime"] = "30";
  t["maxstrength"] = 120;
  t["minstrength"] = "80";
  t["scopetime"] = scope;
  t["tasknumber"] = number;
  return t;
}

// Builds a well-formed recipe with tasks numbered from 1. The scope goes to the first task alone;
// the others get an empty one, which lets the tests see the default scope.
Json::Value Recipe(const char* number, const char* state, int tasks, const char* scope = "6,8") {
  Json::Value r;
  r["intervaltime"] = "60";
  r["maxspeed"] = "140";
  r["makedtime"] = "20200101";
  r["recipecyle"] = "7";
  r["recipename"] = "walk";
  r["recipenumber"] = number;
  r["starttime"] = "2020-01-01";
  r["state"] = state;
  // Set explicitly so that a recipe without tasks carries an empty array and not null.
  r["listtask"] = Json::Value(Json::arrayValue);
  for (int k = 0; k < tasks; ++k) r["listtask"].append(Task(std::to_string(k + 1).c_str(), k == 0 ? scope : ""));
  return r;
}

// Wraps the recipes the way the download expects them: data is an array with one object, and that
// object holds the list together with the address and the status.
Json::Value Answer(std::initializer_list<Json::Value> recipes) {
  Json::Value a;
  a["resultCode"] = "0000";
  a["respMsg"] = "成功";
  Json::Value d;
  d["recipeurl"] = "http://portal.invalid/r";
  d["currentRecipeStatus"] = "1";
  d["listrecipe"] = Json::Value(Json::arrayValue);
  for (const Json::Value& r : recipes) d["listrecipe"].append(r);
  a["data"].append(d);
  return a;
}

// The status starts at -7 and the code at 4242, values that no answer here contains, so an output
// left alone can be recognised.
class Prescriptions : public pedometer_test::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    std::strcpy(info_.model, "RX442");
    std::strcpy(info_.serialNumber, "123");
    std::memset(message_, 'm', sizeof message_);
  }
  // Passes the same members each time, so what one call leaves in them is still there at the next
  // unless the test resets it.
  bool Download() { return control_.GetRecipesIndb("tok", &status_, info_, &current_, &next_, message_, &code_); }

  CZolviControl control_;
  MachineInfo info_{};
  PrescriptionInfo current_, next_;
  int status_ = -7;
  char message_[200];
  int code_ = 4242;
};

TEST_F(Prescriptions, FillsCurrentAndNext) {
  // Sends three recipes for two places: number 14 is dropped without making the download fail. The
  // second recipe has ten tasks, to go beyond the room for eight.
  json_.Script("recipeDownLoad", {JsonCommands::Plain(Answer({Recipe("12", "1", 3), Recipe("13", "2", 10, "5,9"),
                                                              Recipe("14", "3", 1)}))});
  ASSERT_TRUE(Download());
  const auto requests = json_.Requests("recipeDownLoad");
  ASSERT_EQ(requests.size(), 1u);
  const fake::JsonRequest& r = requests[0];
  ASSERT_TRUE(r.parsed);
  // Compares the raw body with the same JSON written again, so stray blanks or line breaks from
  // the client would show up.
  EXPECT_EQ(r.body, pedometer_test::Canonical(r));
  EXPECT_EQ(r.json.size(), 7u);
  EXPECT_EQ(r.json["accessToken"], "tok");
  EXPECT_EQ(r.json["commond"], "recipeDownLoad");
  // Base64 of the serial number "123".
  EXPECT_EQ(r.json["deviceserial"], "MTIz");
  EXPECT_EQ(r.json["reqservicetype"], 0);

  EXPECT_EQ(code_, 0);
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(std::string(message_), plat::Utf8ToGbk("成功"));
  EXPECT_EQ(current_.recipenumber, 12);
  EXPECT_EQ(current_.state, 1);
  // maxspeed ends up in recipeParamA and intervaltime in recipeParamB.
  EXPECT_EQ(current_.recipeParamA, 140);
  EXPECT_EQ(current_.recipeParamB, 60);
  EXPECT_EQ(current_.makedtime, 20200101);
  EXPECT_EQ(current_.recipecyle, 7);
  EXPECT_STREQ(current_.recipename, "walk");
  EXPECT_STREQ(current_.recipeurl, "http://portal.invalid/r");
  ASSERT_EQ(current_.taskCount, 3);
  EXPECT_EQ(current_.tasks[0].scopeStart, 6);
  EXPECT_EQ(current_.tasks[0].scopeEnd, 8);
  EXPECT_EQ(current_.tasks[1].scopeStart, 22) << "no scope: the default";
  EXPECT_EQ(current_.tasks[1].tasknumber, 2);
  EXPECT_EQ(current_.tasks[1].maxstrength, 120);
  EXPECT_EQ(current_.tasks[1].minstrength, 80);
  EXPECT_EQ(current_.tasks[1].executedtime, 30);
  // Slots behind the last task must hold the bytes of a fresh PreTaskInfo.
  const PreTaskInfo defaults;
  EXPECT_EQ(std::memcmp(&current_.tasks[3], &defaults, sizeof defaults), 0);

  EXPECT_EQ(next_.recipenumber, 13);
  EXPECT_STREQ(next_.recipeurl, "") << "only the first recipe carries the address";
  // Ten tasks were sent and the first eight are kept; the surplus is no error.
  EXPECT_EQ(next_.taskCount, 8);
  EXPECT_EQ(next_.tasks[0].scopeStart, 5);
  EXPECT_EQ(next_.tasks[1].scopeStart, 22);
}

TEST_F(Prescriptions, Failures) {
  Json::Value numberRecipe = Answer({Recipe("12", "1", 1)});
  // Turns the string into a JSON number. The result code has been read by then, so the caller sees
  // code 0 although the download returns false.
  numberRecipe["data"][0]["listrecipe"][0]["recipenumber"] = 12;
  Json::Value refused = Answer({});
  refused["resultCode"] = "9999";
  fake::JsonAnswer empty;
  fake::JsonAnswer garbage;
  garbage.body = "{oops}";
  struct Case {
    const char* name;
    fake::JsonAnswer answer;
    int code;
  };
  // The code tells the failures apart: the service's own 9999, 1111 for an empty body, 2222 for a
  // body that is not JSON, and an unchanged 4242 when an error page comes back.
  const Case cases[] = {
      {"refused", JsonCommands::Plain(refused), 9999},
      {"number where a string belongs", JsonCommands::Plain(numberRecipe), 0},
      {"empty", empty, 1111},
      {"not JSON", garbage, 2222},
      {"error page", JsonCommands::ErrorPage(500), 4242},
  };
  for (const Case& c : cases) {
    json_.Script("recipeDownLoad", {c.answer});
    code_ = 4242;
    // Reset gives the number 10, so finding 10 after the call means that no recipe number was
    // stored.
    current_.Reset();
    EXPECT_FALSE(Download()) << c.name;
    EXPECT_EQ(code_, c.code) << c.name;
    EXPECT_EQ(current_.recipenumber, 10) << c.name;
  }
  // One look is enough after the loop, because all the cases write to the same log.
  const std::string log = LogText();
  EXPECT_NE(log.find(plat::WideToGbk(L"CZolviControl::GetRecipesIndb请求发生异常")), std::string::npos);
  EXPECT_NE(log.find(plat::Utf8ToGbk("处方同步返回： <html>")), std::string::npos);
  EXPECT_NE(log.find(plat::WideToGbk(L"CZolviControl::GetRecipesIndb数据解析失败")), std::string::npos);
}

// A prescription whose fields do not fit the pedometer's prescription bytes is refused
// with the whole answer: the caller's prescriptions and status stay as they were, so
// nothing of it reaches a device. At their edges the fields are taken.
TEST_F(Prescriptions, FieldsThePedometerCannotHoldAreRefusedWhole) {
  using Edit = std::function<void(Json::Value& recipe)>;
  // Changes a single field of an otherwise good recipe, so a refusal can be put down to that
  // field.
  struct Case {
    const char* name;
    Edit edit;
    bool taken;
  };
  // The return type has to be spelled out: a plain lambda would return a copy, and the edits would
  // never reach the recipe.
  auto task = [](Json::Value& r) -> Json::Value& { return r["listtask"][0]; };
  // Mostly pairs on either side of a limit: number 65535, task time 68 minutes, strength and speed
  // 255, interval 32767. Scope hours run from 0 to 23, so "22,24" fails on its end alone.
  const Case cases[] = {
      {"number 65536", [](Json::Value& r) { r["recipenumber"] = "65536"; }, false},
      {"number 65535", [](Json::Value& r) { r["recipenumber"] = "65535"; }, true},
      {"task of 69 minutes", [&](Json::Value& r) { task(r)["executedtime"] = "69"; }, false},
      {"task of 68 minutes", [&](Json::Value& r) { task(r)["executedtime"] = "68"; }, true},
      {"negative task time", [&](Json::Value& r) { task(r)["executedtime"] = "-1"; }, false},
      {"strength 256", [&](Json::Value& r) { task(r)["minstrength"] = "256"; }, false},
      {"strength 255", [&](Json::Value& r) { task(r)["minstrength"] = "255"; }, true},
      {"scope to hour 24", [&](Json::Value& r) { task(r)["scopetime"] = "22,24"; }, false},
      {"scope from hour 300", [&](Json::Value& r) { task(r)["scopetime"] = "300,301"; }, false},
      {"scope over the whole day", [&](Json::Value& r) { task(r)["scopetime"] = "0,23"; }, true},
      {"speed 256", [](Json::Value& r) { r["maxspeed"] = "256"; }, false},
      {"speed 255", [](Json::Value& r) { r["maxspeed"] = "255"; }, true},
      {"interval 32768", [](Json::Value& r) { r["intervaltime"] = "32768"; }, false},
      {"interval 32767", [](Json::Value& r) { r["intervaltime"] = "32767"; }, true},
  };
  // Each edit is tried in both recipes, since a bad second recipe must also keep a good first one
  // from being stored.
  for (const bool inNext : {false, true}) {
    for (const Case& c : cases) {
      Json::Value current = Recipe("12", "1", 3), next = Recipe("13", "2", 2);
      c.edit(inNext ? next : current);
      json_.Script("recipeDownLoad", {JsonCommands::Plain(Answer({current, next}))});
      current_.Reset();
      next_.Reset();
      status_ = -7;
      // One copy serves for both comparisons below, because both prescriptions have just been
      // reset to the same content.
      const PrescriptionInfo before = current_;
      EXPECT_EQ(Download(), c.taken) << c.name << (inNext ? " (next)" : " (current)");
      if (c.taken) {
        EXPECT_EQ(current_.recipenumber, inNext ? 12 : std::stoi(current["recipenumber"].asString())) << c.name;
        continue;
      }
      EXPECT_EQ(status_, -7) << c.name;
      EXPECT_EQ(std::memcmp(&current_, &before, sizeof before), 0) << c.name;
      EXPECT_EQ(std::memcmp(&next_, &before, sizeof before), 0) << c.name;
    }
  }
}

// A recipe that breaks the reading after an earlier one was read whole: the caller's
// prescriptions and status stay as they were.
TEST_F(Prescriptions, AnswerBrokenAfterAWholeRecipeChangesNothing) {
  Json::Value answer = Answer({Recipe("12", "1", 3), Recipe("13", "2", 2)});
  // The value is within range but has the wrong type, and it comes after recipe 12 was read in
  // full. Storing each recipe as soon as it is read would fail this test.
  answer["data"][0]["listrecipe"][1]["maxspeed"] = 140;
  json_.Script("recipeDownLoad", {JsonCommands::Plain(answer)});
  current_.Reset();
  next_.Reset();
  const PrescriptionInfo before = current_;
  EXPECT_FALSE(Download());
  EXPECT_EQ(status_, -7);
  EXPECT_EQ(std::memcmp(&current_, &before, sizeof before), 0);
  EXPECT_EQ(std::memcmp(&next_, &before, sizeof before), 0);
}

TEST(EightTask2Pre, CopiesTasksAndCount) {
  CZolviControl control;
  PreTaskInfo tasks[8];
  for (int k = 0; k < 8; ++k) tasks[k].tasknumber = k + 1;
  PrescriptionInfo p;
  EXPECT_TRUE(control.EightTask2Pre(tasks, p, 2));
  // Two of the eight tasks are copied, so the third slot keeps the task number 0 although the
  // source holds 3.
  EXPECT_EQ(p.taskCount, 2);
  EXPECT_EQ(p.tasks[1].tasknumber, 2);
  EXPECT_EQ(p.tasks[2].tasknumber, 0);
  EXPECT_TRUE(control.EightTask2Pre(tasks, p, 12));  // never past the eight tasks
  EXPECT_EQ(p.taskCount, 8);
}

}  // namespace
