/*
 * Splits a Windows command line into program and arguments, and turns a program name into a native
 * file path. The splitting helpers share the index `i`, each leaving it at the first character it
 * did not take, so blanks must be skipped between them. Backslashes are ordinary characters in the
 * program but can escape quotes in the arguments.
 */
#include "platform/shell/CommandLine.h"

#include <cwctype>

#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"

namespace plat {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program: up to the first blank outside quotes; quotes only group.
std::wstring TakeProgram(std::wstring_view line, std::size_t& i) {
  std::wstring program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    wchar_t c = line[i];
    if (c == L'"') {
      quoted = !quoted;
    } else if (!quoted && IsBlank(c)) {
      break;
    } else {
      program += c;
    }
  }
  return program;
}

// One argument after the program, with the backslash and quote rules.
std::wstring TakeArgument(std::wstring_view line, std::size_t& i) {
  std::wstring argument;
  bool quoted = false;
  while (i < line.size()) {
    wchar_t c = line[i];
    if (c == L'\\') {
      std::size_t count = 0;
      for (; i < line.size() && line[i] == L'\\'; ++i) ++count;
      bool beforeQuote = i < line.size() && line[i] == L'"';
      // Before a quote, each pair of backslashes gives one and an odd one left over makes the
      // quote literal: \\\" gives \". Elsewhere they stay as they are, so a\\b is unchanged.
      argument.append(beforeQuote ? count / 2 : count, L'\\');
      if (beforeQuote && count % 2 == 1) {
        argument += L'"';
        ++i;
      }
    } else if (c == L'"') {
      // A doubled quote inside quotes is one literal quote and the quoting goes on: "a""b" gives
      // a"b.
      if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
        argument += L'"';
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else if (!quoted && IsBlank(c)) {
      break;
    } else {
      argument += c;
      ++i;
    }
  }
  return argument;
}

void SkipBlanks(std::wstring_view line, std::size_t& i) {
  while (i < line.size() && IsBlank(line[i])) ++i;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> arguments;
  std::size_t i = 0;
  SkipBlanks(line, i);
  if (i == line.size()) return arguments;
  arguments.push_back(TakeProgram(line, i));
  // An argument of just "" is kept as an empty string.
  for (SkipBlanks(line, i); i < line.size(); SkipBlanks(line, i)) arguments.push_back(TakeArgument(line, i));
  return arguments;
}

std::wstring_view WithoutExeSuffix(std::wstring_view name) {
  constexpr std::wstring_view kExe = L".exe";
  // A name that is only ".exe" stays whole, so the result is not empty.
  if (name.size() <= kExe.size()) return name;
  std::wstring_view tail = name.substr(name.size() - kExe.size());
  for (std::size_t k = 0; k < kExe.size(); ++k)
    if (std::towlower(static_cast<wint_t>(tail[k])) != static_cast<wint_t>(kExe[k])) return name;
  return name.substr(0, name.size() - kExe.size());
}

std::string ProgramFileFor(std::wstring_view name) {
  if (name.empty()) return {};
  bool bare = name.find_first_of(L"\\/:") == std::wstring_view::npos;
  // Only a bare name loses its suffix: Tool.EXE becomes Tool in the program folder.
  if (bare) return ProgramFolder() + "/" + WideToUtf8(WithoutExeSuffix(name));
  std::string native = NativePath(name);
  return native.front() == '/' ? native : ProgramFolder() + "/" + native;
}

}  // namespace plat
