#pragma once
// How a Windows command line becomes what runs here: the program file and the
// argument list. No shell is ever involved, so nothing in a command line is expanded.
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The arguments of a command line by the Windows rules: blanks and tabs separate;
// double quotes group; 2n backslashes before a quote give n backslashes and the quote
// groups, 2n+1 give n backslashes and a literal quote; "" inside quotes is a literal
// quote; other backslashes are plain. The first argument (the program) ends at the
// first blank outside quotes and takes backslashes as they stand.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// A program name without its trailing ".exe" (any case), the way names of programs
// compare here, where programs carry no extension.
std::wstring_view WithoutExeSuffix(std::wstring_view programName);

// The native file to start for a program name. A bare name ("trelmUpdate.exe") is one
// of our own programs: the file of that name in ProgramFolder(), with a trailing ".exe"
// (any case) dropped. A relative path is taken from ProgramFolder() too, never from the
// current folder or PATH; an absolute path (Folders.h mapping) is used as given.
// Empty for an empty name.
std::string ProgramFileFor(std::wstring_view programName);

}  // namespace plat
