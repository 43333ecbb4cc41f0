#pragma once
// The kind name of a bound device (its first text), from the first two letters of its
// model text: the user centre's list of bound devices shows it.
#include "PublicRecords.h"

// "RX" 计步器, "QM" 血压计, "LN" 血糖仪, "HN" 体重秤, in the ANSI code page; a record of
// any other model is left as it is.
void SetBindKindName(MachineBindInfo& info);
