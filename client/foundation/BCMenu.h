#pragma once
// The owner-drawn menu: every item draws its label, an accelerator column, a check or
// radio mark and an image from a toolbar bitmap, in one of two looks: the 3D style of
// the classic menus, or the XP style with a light gutter and a pale selection box.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/AfxMenu.h"

// One item of a BCMenu; its address is the owner-drawn item's data.
struct BCMenuData {
  std::wstring text;
  int xoffset = -1;        // own image index
  int global_offset = -1;  // index into the shared image list
  int reserved1 = 0;
  int menuIconNormal = -1;  // negative: no image list of its own
  UINT nFlags = 0;
  UINT_PTR nID = 0;         // command id, or the popup's menu handle
  int syncflag = 0;
  std::vector<std::uint32_t>* bitmap = nullptr;  // own image (never made here)
  int reserved2 = 0;
};

// A picture of a menu image: premultiplied ARGB, image width x height.
using MenuImage = std::vector<std::uint32_t>;

class BCMenu : public CMenu {
 public:
  BCMenu();
  ~BCMenu() override;

  static BCMenu* FromHandle(HMENU menu);  // the BCMenu owning the handle, or null

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
  virtual BOOL LoadMenu(UINT id);
  virtual BOOL LoadMenu(LPCWSTR name);
  virtual BOOL DestroyMenu();

  bool AddOwnerDrawItem(LPCWSTR text, UINT flags, UINT_PTR id, int toolbarId = -1);
  BCMenuData* ModifyOwnerDrawItem(int position, UINT flags, UINT_PTR id, LPCWSTR text);
  void SyncWithMenu();
  void AlignAccelerators();
  int MenuPositionOffset();
  void PlainTopLevelPopups();
  bool ItemText(UINT idOrPosition, std::wstring& out, bool byPosition);
  BCMenu* FindCommandMenu(UINT id, int& position);
  void ClaimItemById(UINT_PTR id);
  void DeleteUnclaimedItems();
  static int GlobalImageIndex(UINT_PTR id);
  static bool HasImageVariants(int index);
  BCMenu* GetSubBCMenu(int position);
  const std::vector<BCMenuData*>& Items() const { return m_MenuList; }

  // WM_MENUCHAR of a popup: MAKELRESULT(position, MNC_EXECUTE) for the item whose text
  // holds "&" and the character, else 0.
  static LRESULT MatchMnemonic(UINT character, UINT menuFlags, HMENU menu);
  static bool IsSharedSubmenu(HMENU menu);
  // Routes an owner window's WM_MEASUREITEM or WM_DRAWITEM of a BCMenu item; false when
  // the message is not for one.
  static bool OwnerDrawMessage(UINT msg, LPARAM lp);

  // The family code of the running system (computed at start-up; a test may set it).
  static int s_windowsFamily;
  // The look's constants.
  static constexpr int classicDrawMode = 0;
  static constexpr int lunaDrawMode = 1;
  static constexpr int lunaShadedImages = 1;
  static constexpr int classicSelectDisabled = 1;
  static constexpr int lunaSelectDisabled = 0;

  int m_iconX = 16;
  int m_iconY = 15;
  COLORREF m_bitmapBackground = RGB(192, 192, 192);
  int m_bitmapBackgroundFlag = 0;
  int m_disableOldStyle = 0;  // emboss with EmbossDisabledDib when set

 private:
  friend struct BCMenuLook;
  void DrawItem3D(LPDRAWITEMSTRUCT dis);
  void DrawItemXP(LPDRAWITEMSTRUCT dis);
  void PaintItemXP(LPDRAWITEMSTRUCT dis, bool disabled);
  int ToolbarImageIndex(UINT_PTR id, int toolbarId);
  static int AddToGlobalImages(const std::vector<MenuImage>& list, int index, UINT_PTR id);

  std::vector<BCMenuData*> m_MenuList;
  std::vector<HMENU> m_SubMenus;
  std::vector<BCMenu*> m_SubMenuObjects;
  void* checkmaps = nullptr;
  int checkmapsshare = 0;
  int selectcheck = -1, unselectcheck = -1;
  int m_bIconResource = 0;
  int m_loadmenu = 0;
};

int MenuWindowsFamily();
bool IsClassicMenuTheme();
COLORREF TintTowardWhite(COLORREF colour, double factor);
// Images of a toolbar bitmap, masked by the button-face colour (or `mask`).
std::vector<MenuImage> AddResourceImage(int toolbarId, int width, int height, COLORREF mask);
MenuImage MakeFadedImage(const MenuImage& image);
MenuImage MakeShadowImage(const MenuImage& image, bool xpLook);
// Draws a menu image with its alpha at (x, y).
void DrawMenuImage(HDC dc, int x, int y, int width, int height, const MenuImage& image);
// The two-pass disabled look: the shape in the highlight colour one pixel right and
// down, then in the shadow colour in place.
void EmbossDisabledMask(HDC dc, int x, int y, int width, int height, const MenuImage& image);
void EmbossDisabledDib(HDC dc, int x, int y, int width, int height, const MenuImage& image, COLORREF background);
