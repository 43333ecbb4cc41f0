// A Windows command line split into arguments, and program names turned into files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/shell/CommandLine.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"

TEST(CommandLine, SplitsByTheWindowsRules) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> arguments;
  } cases[] = {
      {L"", {}},
      {L"   ", {}},
      {L"prog", {L"prog"}},
      {L"  prog  a\tb  ", {L"prog", L"a", L"b"}},
      {L"\"C:\\Program Files\\x.exe\" /s", {L"C:\\Program Files\\x.exe", L"/s"}},
      {L"C:\\dir\\\"x\".exe", {L"C:\\dir\\x.exe"}},  // the program takes backslashes as they stand
      {L"p \"a b\" c", {L"p", L"a b", L"c"}},
      {L"p a\\\\b", {L"p", L"a\\\\b"}},               // backslashes not before a quote are plain
      {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},         // 2n backslashes: n, and the quote groups
      {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},           // 2n+1: n, and a literal quote
      {L"p \"\"", {L"p", L""}},
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},              // "" inside quotes is a quote
      {L"p a\"b c\"d", {L"p", L"ab cd"}},
      {L"p \"unclosed arg", {L"p", L"unclosed arg"}},
      {L"p $(id) `x` ;|&", {L"p", L"$(id)", L"`x`", L";|&"}},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::SplitCommandLine(c.line), c.arguments) << plat::WideToUtf8(c.line);
}

TEST(CommandLine, ProgramsAreFoundByAbsolutePath) {
  setenv("TRELM_DRIVE_ROOT", "/tmp/trelm-drives", 1);
  const std::string bin = plat::ProgramFolder();
  struct Case {
    const wchar_t* name;
    std::string file;
  } cases[] = {
      {L"trelmUpdate.exe", bin + "/trelmUpdate"},
      {L"DriverAid.EXE", bin + "/DriverAid"},
      {L"trelmCOM", bin + "/trelmCOM"},
      {L".exe", bin + "/.exe"},
      {L"tools\\helper.exe", bin + "/tools/helper.exe"},
      {L"C:\\Temp\\run.exe", "/tmp/trelm-drives/c/Temp/run.exe"},
      {L"/opt/trelm/bin/x.exe", "/opt/trelm/bin/x.exe"},
      {L"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ProgramFileFor(c.name), c.file) << plat::WideToUtf8(c.name);
  unsetenv("TRELM_DRIVE_ROOT");
}
