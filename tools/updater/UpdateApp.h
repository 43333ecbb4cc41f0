#pragma once
// The updater's application object.
#include <string>

#include "platform/ui/AfxApp.h"
#include "platform/win/Windows.h"

// The log folder (application data + "\Trelm_New") for the whole run.
extern std::wstring g_strLogDir;

class CtrelmUpdateApp : public CWinApp {
 public:
  // Start-up: the hidden dialog and its flow, whose end ends the process.
  BOOL InitInstance() override;
  static bool InitLog();
};

extern CtrelmUpdateApp theApp;
