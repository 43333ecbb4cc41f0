#pragma once
// The MFC-shaped classes in one include: windows and message maps, dialogs, the
// standard controls, menus, image lists, the application object and the drawing
// classes.
#include "platform/gdi/AfxGdi.h"
#include "platform/ui/AfxApp.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/AfxDialog.h"
#include "platform/ui/AfxMenu.h"
#include "platform/ui/AfxWnd.h"
#include "platform/ui/ImageList.h"
