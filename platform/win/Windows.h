#pragma once
// The Win32-shaped surface of the platform layer: include this where the system's
// code would include <windows.h>. Each concern lives in its own header below.
#include "platform/win/Types.h"
#include "platform/win/Error.h"
#include "platform/win/CodePage.h"
#include "platform/win/String.h"
#include "platform/win/Handle.h"
#include "platform/win/Wait.h"
#include "platform/win/Thread.h"
#include "platform/win/Sync.h"
#include "platform/win/Time.h"
#include "platform/win/Folders.h"
#include "platform/win/Files.h"
#include "platform/win/FindFile.h"
#include "platform/win/Module.h"
#include "platform/win/OsInfo.h"
#include "platform/reg/Registry.h"
#include "platform/shell/Process.h"
