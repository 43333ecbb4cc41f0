// The button control: push buttons, check boxes, radio buttons, group boxes and
// owner-drawn buttons (WM_DRAWITEM to the parent).
#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"

namespace plat::ui {
namespace {

// `pushed` is the pressed look and, for the mouse, whether a release would count as a click.
// `spaceDown` marks a press made with the space bar, which must outlive a change of mouse capture.
struct ButtonState : ControlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool spaceDown = false;
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
};

// Button types are numbers, not flags, so they are compared whole after masking:
// BS_AUTORADIOBUTTON (9) contains the bit of BS_DEFPUSHBUTTON (1).
UINT TypeOf(HWND h) { return static_cast<UINT>(GetWindowLongPtrW(h, GWL_STYLE)) & BS_TYPEMASK; }

bool IsCheck(UINT t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadio(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

void Paint(HWND h, ButtonState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  UINT type = TypeOf(h);
  bool enabled = IsWindowEnabled(h);
  bool focused = GetFocus() == h;
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(h));
  std::wstring text = TextOf(h);
  if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE, 0, h, dc, r, 0};
    if (s.pushed) dis.itemState |= ODS_SELECTED;
    if (focused) dis.itemState |= ODS_FOCUS;
    if (!enabled) dis.itemState |= ODS_DISABLED;
    if (s.check == BST_CHECKED) dis.itemState |= ODS_CHECKED;
    // Sent, not posted, because `dis` and the DC are only good until this painting ends.
    SendMessageW(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  } else if (IsCheck(type) || IsRadio(type) || type == BS_GROUPBOX) {
    HBRUSH b = ParentColours(h, dc, WM_CTLCOLORSTATIC);
    if (b) FillRect(dc, &r, b);
    if (type == BS_GROUPBOX) {
      SIZE ext;
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
      // The frame starts at half the text height so that its top line runs through the middle of
      // the caption: with text 16 high, at 8. The label is then filled over that line, 2 pixels
      // wider than the text on each side.
      RECT frame{r.left, r.top + ext.cy / 2, r.right, r.bottom};
      DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
      RECT label{r.left + 8, r.top, r.left + 12 + ext.cx, r.top + ext.cy};
      if (b) FillRect(dc, &label, b);
      label.left += 2;
      DrawControlText(dc, text, label, DT_SINGLELINE | DT_LEFT, enabled);
    } else {
      int box = 13;
      // Centres the box vertically: a client area 21 high puts it at 4.
      int top = (r.bottom - box) / 2;
      RECT mark{r.left, top, r.left + box, top + box};
      DrawCheckMark(dc, mark, IsRadio(type), static_cast<int>(s.check), enabled);
      RECT label{r.left + box + 4, r.top, r.right, r.bottom};
      DrawControlText(dc, text, label, DT_SINGLELINE | DT_VCENTER | DT_LEFT, enabled);
      if (focused) {
        RECT fr = label;
        // DT_CALCRECT shrinks the rectangle to the text but leaves it at the top, so the next step
        // moves it to where DT_VCENTER drew. Text 15 high in a height of 21 moves down by 3.
        DrawTextW(dc, text.c_str(), -1, &fr, DT_SINGLELINE | DT_CALCRECT);
        OffsetRect(&fr, 0, (r.bottom - (fr.bottom - fr.top)) / 2 - fr.top);
        InflateRect(&fr, 1, 1);
        DrawFocusRect(dc, &fr);
      }
    }
  } else {
    bool isDefault = type == BS_DEFPUSHBUTTON;
    ParentColours(h, dc, WM_CTLCOLORBTN);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawButtonFace(dc, r, s.pushed, isDefault);
    RECT content = r;
    InflateRect(&content, -3, -3);
    // The pressed look shifts picture, text and focus rectangle together by one pixel.
    if (s.pushed) OffsetRect(&content, 1, 1);
    if (s.image && s.imageType == IMAGE_BITMAP) {
      BITMAP bm{};
      GetObjectW(reinterpret_cast<HBITMAP>(s.image), sizeof bm, &bm);
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, reinterpret_cast<HBITMAP>(s.image));
      BitBlt(dc, content.left + (content.right - content.left - bm.bmWidth) / 2,
             content.top + (content.bottom - content.top - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      // The bitmap must leave the memory DC before the DC is deleted; it belongs to whoever set it
      // and can be selected into one DC at a time.
      SelectObject(mem, old);
      DeleteDC(mem);
    } else {
      UINT fmt = (GetWindowLongPtrW(h, GWL_STYLE) & BS_MULTILINE) ? DT_WORDBREAK | DT_CENTER
                                                                  : DT_SINGLELINE | DT_VCENTER | DT_CENTER;
      DrawControlText(dc, text, content, fmt, enabled);
    }
    if (focused) DrawFocusRect(dc, &content);
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

void SetCheck(HWND h, ButtonState& s, UINT check) {
  // An unchanged state costs no repaint. No notification goes out from here, so a program's
  // BM_SETCHECK does not come back to it as a click.
  if (s.check == check) return;
  s.check = check;
  InvalidateRect(h, nullptr, FALSE);
}

// A completed click: automatic check boxes and radio buttons change, the parent hears.
void Click(HWND h) {
  auto s = StateOf<ButtonState>(h);
  if (!s) return;
  UINT type = TypeOf(h);
  // Types without AUTO only notify and leave the state to the parent. An automatic box goes from
  // indeterminate to checked, and the three-state one runs 0, 1, 2 and back to 0.
  if (type == BS_AUTOCHECKBOX) SetCheck(h, *s, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  else if (type == BS_AUTO3STATE) SetCheck(h, *s, (s->check + 1) % 3);
  else if (type == BS_AUTORADIOBUTTON) {
    // The other automatic radio buttons of the group go off.
    HWND parent = GetParent(h);
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (c != h && TypeOf(c) == BS_AUTORADIOBUTTON) {
        wchar_t cls[16];
        GetClassNameW(c, cls, 16);
        // The style bits mean something else in other classes, so the class is checked before a
        // button message is sent.
        if (std::wstring(cls) == WC_BUTTON) SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    SetCheck(h, *s, BST_CHECKED);
  }
  // Comes after the state change, so a handler that asks BM_GETCHECK gets the new value.
  NotifyCommand(h, BN_CLICKED);
}

}  // namespace

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<ButtonState>(h);
  if (!s) return 0;
  switch (msg) {
    case WM_PAINT: Paint(h, *s); return 0;
    // Claims the erasing as done; Paint fills the background itself, which avoids a flash between
    // the two.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (TypeOf(h) == BS_GROUPBOX) return 0;
      if (GetFocus() != h) SetFocus(h);
      // With the capture, moves and the release arrive even when the pointer has left the button.
      SetCapture(h);
      s->pushed = true;
      InvalidateRect(h, nullptr, FALSE);
      // The second press of a double click also counts as an ordinary press, so quick clicking
      // loses no clicks.
      if (msg == WM_LBUTTONDBLCLK && (GetWindowLongPtrW(h, GWL_STYLE) & BS_NOTIFY)) NotifyCommand(h, BN_DOUBLECLICKED);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == h) {
        RECT r;
        GetClientRect(h, &r);
        bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        // Dragging off the button lifts it and dragging back presses it again; a release outside
        // is no click.
        if (inside != s->pushed) {
          s->pushed = inside;
          InvalidateRect(h, nullptr, FALSE);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != h) return 0;
      // Saved first, because ReleaseCapture brings WM_CAPTURECHANGED, which clears `pushed`. Click
      // comes last, since the parent's handler may destroy the button.
      bool clicked = s->pushed;
      s->pushed = false;
      ReleaseCapture();
      InvalidateRect(h, nullptr, FALSE);
      if (clicked) Click(h);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window cancels a mouse press without a click.
      if (s->pushed && !s->spaceDown) {
        s->pushed = false;
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_KEYDOWN:
      // A held key repeats WM_KEYDOWN; only the first starts the press, and the click comes with
      // the release.
      if (wp == VK_SPACE && !s->spaceDown) {
        s->spaceDown = s->pushed = true;
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && s->spaceDown) {
        s->spaceDown = s->pushed = false;
        InvalidateRect(h, nullptr, FALSE);
        Click(h);
      }
      return 0;
    case WM_CHAR: return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // A space press cannot finish once the focus is gone, so it is dropped without a click.
      if (msg == WM_KILLFOCUS && s->spaceDown) s->spaceDown = s->pushed = false;
      InvalidateRect(h, nullptr, FALSE);
      if (GetWindowLongPtrW(h, GWL_STYLE) & BS_NOTIFY) NotifyCommand(h, msg == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_SETTEXT: {
      // The text has to be stored before the repaint, which reads it through TextOf.
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_GETDLGCODE: {
      UINT t = TypeOf(h);
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (t == BS_PUSHBUTTON || t == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case WM_NCHITTEST:
      // Lets the mouse through to the controls that stand inside the frame.
      if (TypeOf(h) == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcW(h, msg, wp, lp);
    case BM_GETCHECK: return s->check;
    case BM_SETCHECK:
      // Values above 2 count as checked, among them -1, which turns into a large unsigned number.
      // Owner-drawn buttons keep a state too, as Paint reports it to the parent.
      if (IsCheck(TypeOf(h)) || IsRadio(TypeOf(h)) || TypeOf(h) == BS_OWNERDRAW) SetCheck(h, *s, static_cast<UINT>(wp) > 2 ? BST_CHECKED : static_cast<UINT>(wp));
      return 0;
    case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
      s->pushed = wp != 0;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case BM_SETSTYLE: {
      LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
      // Replaces the low 16 bits, where the button styles live, and keeps the window styles above:
      // 0x50010000 with wParam 1 gives 0x50010001.
      SetWindowLongPtrW(h, GWL_STYLE, (style & ~0xFFFF) | (wp & 0xFFFF));
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      // Clicks at once, without the pressed look, focus or capture.
      if (IsWindowEnabled(h)) Click(h);
      return 0;
    case BM_SETIMAGE: {
      // The former handle goes back to the caller; neither picture is deleted here.
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lp);
      s->imageType = static_cast<UINT>(wp);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

void NotifyCommand(HWND control, UINT code) {
  HWND parent = GetParent(control);
  // Waits until the parent has handled it. The id is the low word and the code the high one: id
  // 100 with code 5 gives 0x00050064.
  if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

// Fills in the header that starts the caller's structure. The call returns only after the parent
// has answered, so the structure may live on the stack; without a parent the answer is 0.
LRESULT NotifyParent(HWND control, NMHDR* header, int code) {
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header->code = static_cast<UINT>(code);
  HWND parent = GetParent(control);
  return parent ? SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

std::wstring TextOf(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return L"";
  Guard g(UiLock());
  // The copy is made under the lock, so the caller's string stays valid if another thread changes
  // the title.
  return w->text;
}

}  // namespace plat::ui
