/*
 * Looks up how a serial pedometer model behaves, from one fixed table. FindSimModel goes through
 * the rows in order and takes the first that fits both model and firmware code. The pointers it
 * returns lead into that table, so they stay valid for the whole run.
 */
#include "PedometerModels.h"

#include <cstring>

namespace sim {
namespace {

struct Row {
  SimModel model;
  const char* firmware[5];  // codes this row needs; empty: any code
};

constexpr HourLayout kHG = HourLayout::General;
constexpr HourLayout kH4 = HourLayout::RX422;

// Rows with firmware codes come before the row of the same model for other codes.
const Row kRows[] = {
    {{"ZE400", 0, 744, 31, kHG, DayLayout::RX4X0, 31}, {}},
    {{"RX450", 1, 744, 31, kHG, DayLayout::RX4X0, 31}, {}},
    {{"RX468", 2, 360, 15, kHG, DayLayout::General, 31}, {"0bd404"}},
    {{"RX468", 2, 192, 8, kHG, DayLayout::General, 31}, {}},
    {{"RX458", 3, 528, 22, kHG, DayLayout::General, 31}, {"0bd305"}},
    {{"RX458", 3, 360, 15, kHG, DayLayout::General, 31}, {}},
    {{"RX488", 4, 744, 31, kHG, DayLayout::General, 31}, {}},
    {{"RX968", 5, 528, 22, kH4, DayLayout::RX422, 22}, {"fbd603", "0bd603", "fbd604", "0bd604"}},
    {{"RX968", 5, 528, 22, kHG, DayLayout::General, 22}, {}},
    {{"RX422", 6, 744, 31, kH4, DayLayout::RX422, 31}, {}},
    {{"RX484", 7, 744, 31, kH4, DayLayout::RX422, 31}, {}},
    {{"RX782", 8, 744, 31, kH4, DayLayout::RX422, 31}, {}},
    {{"RX268", 9, 744, 31, kH4, DayLayout::RX422, 31}, {}},
    {{"RX482", 10, 744, 31, kH4, DayLayout::RX422, 31}, {}},
    {{"RX452", 11, 744, 31, kH4, DayLayout::RX422, 31}, {}},
};

// Lists each model once, though kRows may hold it twice, and ends with a null at which callers
// stop; a new model has to be added to both.
const char* const kNames[] = {"ZE400", "RX450", "RX468", "RX458", "RX488", "RX968", "RX422",
                              "RX484", "RX782", "RX268", "RX482", "RX452", nullptr};

}  // namespace

const SimModel* FindSimModel(const std::string& model, const std::string& firmwareCode) {
  for (const Row& row : kRows) {
    if (model != row.model.model) continue;
    // A row without codes takes any firmware and ends the search. RX468 with 0bd404 stops at the
    // row with 15 days; with 0bd101 it reaches the one with 8.
    if (!row.firmware[0]) return &row.model;
    for (const char* code : row.firmware)
      if (code && firmwareCode == code) return &row.model;
  }
  return nullptr;
}

const char* const* SerialModelNames() { return kNames; }

}  // namespace sim
