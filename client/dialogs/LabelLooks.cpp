/*
 * Keeps one font and colour per control id and sets them on the device context when a dialog asks
 * how to draw a label.
 */
#include "LabelLooks.h"

#include <algorithm>

void CLabelLooks::Set(int id, HFONT font, COLORREF colour) {
  auto it = std::find_if(m_looks.begin(), m_looks.end(), [id](const Look& l) { return l.id == id; });
  // A second Set for the same id replaces the look, so an id has at most one entry.
  if (it != m_looks.end()) *it = {id, font, colour};
  else m_looks.push_back({id, font, colour});
}

HBRUSH CLabelLooks::Apply(CDC* dc, const CWnd* control) const {
  if (!dc || !control || !control->m_hWnd) return nullptr;
  const int id = control->GetDlgCtrlID();
  auto it = std::find_if(m_looks.begin(), m_looks.end(), [id](const Look& l) { return l.id == id; });
  if (it == m_looks.end()) return nullptr;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(it->colour);
  // A null font leaves the context's current font in place.
  if (it->font) dc->SelectObject(static_cast<HGDIOBJ>(it->font));
  return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}
