#pragma once
// The arguments of our programs that a person starts and that take none: --help (or -h)
// prints the usage on standard output, any other argument is named on standard error with
// the usage, and the program ends before it starts anything.

// The exit code of arguments that end the program at once: 0 after --help, 2 for one it
// does not take; -1 when it starts. `accepted`, where given, is one argument the program
// takes (the crash handler's marker for the client).
int ArgumentsExit(const char* program, const char* usage, int argc, char** argv, const char* accepted = nullptr);
