#pragma once
// The client ends the process by force where a worker outlasts its exit's wait. In a seed's
// run the client shares the test's process, whose end would then read as a pass: the run's
// program links with _Exit wrapped, and a forced end fails the seed instead.
#include <string>

namespace variation {

// What a forced end prints around its cause before the process ends with a failing status:
// the lines before it ("seed <n> broke what must hold:") and after it (its plan, how to
// replay it).
void OnForcedEnd(std::string before, std::string after);

}  // namespace variation
