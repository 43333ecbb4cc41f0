#pragma once
// The wait of a UI thread for a worker it must not block on: the thread's messages are
// handled, posted ones too, until the worker has ended.
#include "platform/ui/WinUser.h"

void PumpUntilThreadEnds(HANDLE thread);
