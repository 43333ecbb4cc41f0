// The merged log leaves the PC: every password and access token in it is masked, and
// nothing else changes, Chinese text included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogMasking.h"
#include "platform/win/CodePage.h"

namespace {

TEST(LogMasking, SecretsAreMaskedWhereverALineCarriesOne) {
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"accessToken=abc123&x=1", "accessToken=***&x=1"},
      {"{\"accessToken\":\"abc123\",\"n\":1}", "{\"accessToken\":\"***\",\"n\":1}"},
      {"<accessToken>abc123</accessToken>", "<accessToken>***</accessToken>"},
      {"m_szAccessToken = [abc123]", "m_szAccessToken = [***]"},
      {"password: hunter2\r\n", "password: ***\r\n"},
      {"PassWord=hunter2 next", "PassWord=*** next"},
      {"\"pwd\":\"x\"", "\"pwd\":\"***\""},
      {"access_token=t1;", "access_token=***;"},
      {"token = [zz]", "token = [***]"},
      {"tokens=3 tokenless", "tokens=3 tokenless"},
      {"password", "password"},
      {"password=", "password="},
      {"no secret here: 10:20:30", "no secret here: 10:20:30"},
      {"user tok-known-1 logged in", "user *** logged in"},
      {"tok-known-1tok-known-1", "******"},
      // A closing tag is no key, and a key word where a value begins is not the value.
      {"login ok</token> pwd = hunter22", "login ok</token> pwd = ***"},
      {"<token>abc</token>", "<token>***</token>"},
      {"</accessToken>:x password=y", "</accessToken>:x password=***"},
      {"pwd: password = hunter22", "pwd: password = ***"},
      {"token=pwd=x; ok", "token=pwd=***; ok"},
      {"pwd: password", "pwd: ***"},
      {"password: token", "password: ***"},
      // A key word that ends inside another key's value has its own value masked too: the
      // outer value ends where the inner key begins.
      {"token=abc/pwd = hunter22", "token=***pwd = ***"},
      {"\"password\":\"p@sspassword\":\"p@2s\"", "\"password\":\"***password\":\"***\""},
      {"<accessToken>tk/accessToken> txken = [xyz]", "<accessToken>***accessToken> *** = [xyz]"},
      {"accessToken=abcpassword=x y", "accessToken=***password=*** y"},
      {"pwd=a.m_szAccessToken = [tk] end", "pwd=***AccessToken = [***] end"},
      {"token=abc/pwd", "token=***"},                // a key word without a separator is part of the value
      {"token=abc/tokens=1 x", "token=*** x"},       // "tokens" is no key
      {"token=abc/pwd=, next", "token=***, next"},   // nor is one whose value is empty
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    MaskSecrets(text, {"tok-known-1", "", "abc"});
    EXPECT_EQ(text, c.out) << c.in;
    // Masking what was masked changes nothing.
    MaskSecrets(text, {"tok-known-1", "", "abc"});
    EXPECT_EQ(text, c.out) << c.in;
  }
}

// Whatever the known values are, masking leaves none of them and a second masking
// changes nothing, also when a known value overlaps a mask put in for a key.
TEST(LogMasking, NoKnownValueSurvivesAndMaskingTwiceChangesNothing) {
  struct Case {
    std::string text;
    std::vector<std::string> known;
  } const cases[] = {
      {"*token=token=a", {"n=**"}},
      {"token=abc", {"n=***"}},
      {"token=x1234 y", {"1234"}},
      {"pwd: secret-value", {"ret-", "pwd:"}},
      {"a****b", {"****"}},
  };
  for (const Case& c : cases) {
    std::string once = c.text;
    MaskSecrets(once, c.known);
    for (const std::string& secret : c.known) EXPECT_EQ(once.find(secret), std::string::npos) << c.text;
    std::string twice = once;
    MaskSecrets(twice, c.known);
    EXPECT_EQ(twice, once) << c.text;
  }
}

TEST(LogMasking, ChineseTextAroundSecretsStaysWhole) {
  const std::string in = plat::Utf8ToGbk("【登录】用户张三 password=秘密 结束，朝朝开始时间 = [6]");
  std::string text = in;
  MaskSecrets(text, {});
  EXPECT_EQ(plat::GbkToUtf8(text), "【登录】用户张三 password=*** 结束，朝朝开始时间 = [6]");
  // A lead byte before a line end is no character with it: the value ends at the line.
  std::string broken = "accessToken=abc1\xAD\npwd: password = hunter22";
  MaskSecrets(broken, {});
  EXPECT_EQ(broken, "accessToken=***\npwd: password = ***");
  // Trail bytes of GBK that spell letters are never taken for a key.
  std::string gbk = plat::Utf8ToGbk("丁文档");
  std::string copy = gbk + "=1";
  MaskSecrets(copy, {});
  EXPECT_EQ(copy, gbk + "=1");
}

}  // namespace
