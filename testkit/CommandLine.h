#pragma once
// What the test kit's commands do with their arguments before they set anything up:
// --help (or -h) prints the usage on standard output and ends with 0; a bad argument is
// named on standard error, before the usage, and ends with 2. Nothing is plugged in,
// listened on or written in either case.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testkit {

class CommandLine {
 public:
  CommandLine(const char* program, const char* usage) : program_(program), usage_(usage) {}

  // True when --help or -h stands among the arguments; the usage went to standard output.
  bool AskedForHelp(int argc, char** argv) const {
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
        std::fputs(usage_, stdout);
        return true;
      }
    }
    return false;
  }

  // The exit code of a bad argument, after saying why.
  int Refuse(const std::string& why) const {
    std::fprintf(stderr, "%s: %s\n", program_, why.c_str());
    std::fputs(usage_, stderr);
    return 2;
  }

  // Reads `text` as `what`, a whole decimal number from `low` to `high` (digits only);
  // false, with the reason in `why`, when it is none.
  static bool Number(const char* what, const char* text, long low, long high, long& value, std::string& why) {
    char* end = nullptr;
    errno = 0;
    const long n = text && *text >= '0' && *text <= '9' ? std::strtol(text, &end, 10) : -1;
    if (!end || errno != 0 || *end != '\0' || n < low || n > high) {
      why = std::string(what) + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) +
            ", not \"" + (text ? text : "") + "\"";
      return false;
    }
    value = n;
    return true;
  }

 private:
  const char* program_;
  const char* usage_;
};

}  // namespace testkit
