/*
 * Scans the arguments twice, so a help request anywhere on the line wins over an unknown argument
 * in front of it; a line that passes both scans gives -1.
 */
#include "ProgramArguments.h"

#include <cstdio>
#include <cstring>

int ArgumentsExit(const char* program, const char* usage, int argc, char** argv, const char* accepted) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
  for (int i = 1; i < argc; ++i)
    if (!accepted || std::strcmp(argv[i], accepted) != 0) {
      std::fprintf(stderr, "%s: unknown argument \"%s\"\n%s", program, argv[i], usage);
      return 2;
    }
  return -1;
}
