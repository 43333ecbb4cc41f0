#pragma once
#include "TrelmExport.h"

// Frames and parsers of the blood-pressure monitor, as statics.
class TRELM_EXPORT BloodDataConverter {
 public:
  // A whole DLE reply: 10 02 cmd len payload chk 10 03 of a command the monitor answers.
  // A stray byte before the 10 is dropped from the buffer (its length stays `len`).
  static bool CheckReceivedData(unsigned char* buf, int len, int);
};
