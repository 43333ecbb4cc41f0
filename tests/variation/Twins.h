#pragma once
// Two pedometers of one model in the adapter's reach: the client chooses one by the
// strengths of its scan, and the adapter links the one the link order names.
#include <string>
#include <vector>

#include "Invariants.h"

namespace variation {

// The place in a scan the client chooses by the strengths it reported: the smallest
// (the strongest signal), a 0 of any but the first passed over, the earlier of equal ones.
int ChosenPlace(const std::vector<int>& strengths);

// The adapter linked the device the client chose from the scan before; one it never chose
// took no order, was not bound, and none of its records reached the service; the one
// chosen had its records taken once in its road.
std::vector<std::string> LinkedTheChosen(const RunRecord& run);

}  // namespace variation
