#pragma once
// The client ends the process by force where a worker outlasts its exit's wait. In a seed's
// run the client shares the test's process, whose end would then read as a pass: the run's
// program links with _Exit wrapped, and a forced end fails the seed instead.
#include <string>

namespace variation {

// What a forced end prints before the process ends with a failing status (the seed and how
// to replay it); empty: nothing but the cause.
void OnForcedEnd(std::string whatToSay);

}  // namespace variation
