/*
 * Forwards both calls to the CSimpleLog instance compiled into this unit.
 */
#include "BareLogProbe.h"

#include "SimpleLog.h"

namespace bare_log_probe {
bool Write(const char* text) { return CSimpleLog::Instance().Write(text); }
void InitPath() { CSimpleLog::Instance().InitPath(); }
}  // namespace bare_log_probe
