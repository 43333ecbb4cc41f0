/*
 * Turns the text of a dialog layout into a DialogTemplate, one line at a time. Each line is split
 * into words, with a parallel record of which were quoted, and the first word picks the field the
 * rest are stored in. Style words are looked up in two name tables, one for ordinary and one for
 * extended styles. Units apply from the line that sets them onwards, so the order of lines
 * matters. The first line that can't be read ends the parse with an error and no template. Loading
 * by name feeds a stored DIALOG resource through the same parser.
 */
#include "platform/ui/DialogTemplate.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "platform/ui/CommCtrl.h"

namespace plat::ui {
namespace {

// N makes both the key and the value from one token, so the text a layout must use is exactly the
// constant's name. The map is built on the first call and shared afterwards. Names whose value is
// 0, such as WS_OVERLAPPED or SS_LEFT, are listed so that they are accepted, though they add no
// bits.
const std::map<std::string, DWORD>& StyleNames() {
  static const std::map<std::string, DWORD> names = {
#define N(x) {#x, static_cast<DWORD>(x)}
      N(WS_OVERLAPPED), N(WS_POPUP), N(WS_CHILD), N(WS_MINIMIZE), N(WS_VISIBLE), N(WS_DISABLED), N(WS_CLIPSIBLINGS),
      N(WS_CLIPCHILDREN), N(WS_MAXIMIZE), N(WS_CAPTION), N(WS_BORDER), N(WS_DLGFRAME), N(WS_VSCROLL), N(WS_HSCROLL),
      N(WS_SYSMENU), N(WS_THICKFRAME), N(WS_GROUP), N(WS_TABSTOP), N(WS_MINIMIZEBOX), N(WS_MAXIMIZEBOX),
      N(WS_OVERLAPPEDWINDOW), N(WS_POPUPWINDOW), N(DS_ABSALIGN), N(DS_SYSMODAL), N(DS_LOCALEDIT), N(DS_SETFONT),
      N(DS_MODALFRAME), N(DS_NOIDLEMSG), N(DS_SETFOREGROUND), N(DS_3DLOOK), N(DS_FIXEDSYS), N(DS_CONTROL),
      N(DS_CENTER), N(DS_CENTERMOUSE), N(DS_SHELLFONT), N(BS_PUSHBUTTON), N(BS_DEFPUSHBUTTON), N(BS_CHECKBOX),
      N(BS_AUTOCHECKBOX), N(BS_RADIOBUTTON), N(BS_3STATE), N(BS_AUTO3STATE), N(BS_GROUPBOX), N(BS_AUTORADIOBUTTON),
      N(BS_OWNERDRAW), N(BS_LEFTTEXT), N(BS_ICON), N(BS_BITMAP), N(BS_LEFT), N(BS_RIGHT), N(BS_CENTER), N(BS_TOP),
      N(BS_BOTTOM), N(BS_VCENTER), N(BS_PUSHLIKE), N(BS_MULTILINE), N(BS_NOTIFY), N(BS_FLAT), N(SS_LEFT),
      N(SS_CENTER), N(SS_RIGHT), N(SS_ICON), N(SS_BLACKRECT), N(SS_WHITERECT), N(SS_OWNERDRAW), N(SS_BITMAP),
      N(SS_ETCHEDHORZ), N(SS_NOPREFIX), N(SS_NOTIFY), N(SS_CENTERIMAGE), N(SS_SUNKEN), N(SS_LEFTNOWORDWRAP),
      N(SS_SIMPLE), N(ES_LEFT), N(ES_CENTER), N(ES_RIGHT), N(ES_MULTILINE), N(ES_UPPERCASE), N(ES_LOWERCASE),
      N(ES_PASSWORD), N(ES_AUTOVSCROLL), N(ES_AUTOHSCROLL), N(ES_NOHIDESEL), N(ES_READONLY), N(ES_WANTRETURN),
      N(ES_NUMBER), N(CBS_SIMPLE), N(CBS_DROPDOWN), N(CBS_DROPDOWNLIST), N(CBS_OWNERDRAWFIXED), N(CBS_AUTOHSCROLL),
      N(CBS_SORT), N(CBS_HASSTRINGS), N(LVS_ICON), N(LVS_REPORT), N(LVS_SMALLICON), N(LVS_LIST), N(LVS_SINGLESEL),
      N(LVS_SHOWSELALWAYS), N(LVS_SORTASCENDING), N(LVS_NOSCROLL), N(LVS_OWNERDRAWFIXED), N(LVS_NOCOLUMNHEADER),
      N(LVS_NOSORTHEADER), N(HDS_HORZ), N(HDS_BUTTONS), N(HDS_FULLDRAG), N(TCS_TABS), N(TCS_BUTTONS), N(TCS_VERTICAL), N(TCS_MULTILINE),
      N(TCS_FIXEDWIDTH), N(TCS_OWNERDRAWFIXED), N(PBS_SMOOTH), N(PBS_VERTICAL), N(TTS_ALWAYSTIP), N(TTS_NOPREFIX),
#undef N
  };
  return names;
}

// Kept apart from StyleNames so that ParseStyle can tell by the table a name is found in which of
// its two outputs gets the bits.
const std::map<std::string, DWORD>& ExStyleNames() {
  static const std::map<std::string, DWORD> names = {
#define N(x) {#x, static_cast<DWORD>(x)}
      N(WS_EX_DLGMODALFRAME), N(WS_EX_NOPARENTNOTIFY), N(WS_EX_TOPMOST), N(WS_EX_TRANSPARENT), N(WS_EX_TOOLWINDOW),
      N(WS_EX_WINDOWEDGE), N(WS_EX_CLIENTEDGE), N(WS_EX_CONTEXTHELP), N(WS_EX_STATICEDGE), N(WS_EX_APPWINDOW),
      N(WS_EX_LAYERED), N(WS_EX_NOACTIVATE), N(WS_EX_CONTROLPARENT),
#undef N
  };
  return names;
}

// Splits a line into words; quoted texts keep their spaces and \" \\ \n escapes.
bool Tokens(const std::string& line, std::vector<std::string>& out, std::vector<bool>& quoted) {
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) { ++i; continue; }
    if (line[i] == '"') {
      std::string t;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') { closed = true; break; }
        if (c == '\\' && i < line.size()) {
          char e = line[i++];
          t += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        } else {
          t += c;
        }
      }
      if (!closed) return false;
      out.push_back(t);
      // Grows in step with `out`, so quoted[i] describes out[i]; the CONTROL line relies on it.
      quoted.push_back(true);
      continue;
    }
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    out.push_back(line.substr(start, i - start));
    quoted.push_back(false);
  }
  return true;
}

// The whole word must be a decimal number: "-5" passes, while "12px" and an empty word fail and
// leave *v as it was.
bool ToInt(const std::string& s, int* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  long x = std::strtol(s.c_str(), &end, 10);
  if (*end) return false;
  *v = static_cast<int>(x);
  return true;
}

// Puts a space after each word, so the "|" signs and names of a style expression stay apart; gives
// an empty string when no words are left from `from` on.
std::string Join(const std::vector<std::string>& t, size_t from) {
  std::string s;
  for (size_t i = from; i < t.size(); ++i) s += t[i] + " ";
  return s;
}

}  // namespace

// Bits are added to what the outputs already hold, so callers clear them first if they want a
// fresh value. On an unknown name the bits of the words before it have already been added.
bool ParseStyle(const std::string& expr, DWORD* style, DWORD* exStyle) {
  std::string cleaned;
  for (char c : expr) cleaned += c == '|' ? ' ' : c;
  std::istringstream in(cleaned);
  for (std::string word; in >> word;) {
    // A number carries no hint of which style it belongs to, so it goes to *style; the EXSTYLE
    // line moves it over itself.
    if (word.rfind("0x", 0) == 0 || word.rfind("0X", 0) == 0) {
      *style |= static_cast<DWORD>(std::strtoul(word.c_str(), nullptr, 16));
      continue;
    }
    if (auto it = ExStyleNames().find(word); it != ExStyleNames().end()) {
      // With a null exStyle the name is still accepted, but its bits are dropped.
      if (exStyle) *exStyle |= it->second;
      continue;
    }
    auto it = StyleNames().find(word);
    if (it == StyleNames().end()) return false;
    *style |= it->second;
  }
  return true;
}

std::optional<DialogTemplate> ParseDialogTemplate(const std::string& text, std::string* error) {
  DialogTemplate t;
  std::istringstream in(text);
  bool dlu = false;
  int lineNo = 0;
  auto fail = [&](const std::string& why) -> std::optional<DialogTemplate> {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  // Whole-number arithmetic drops the half: 7 dialog units become 21 / 2 = 10 pixels.
  auto scale = [&](int v) { return dlu ? v * 3 / 2 : v; };
  bool styled = false;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> tok;
    std::vector<bool> quoted;
    if (!Tokens(line, tok, quoted)) return fail("unclosed quote");
    if (tok.empty() || tok[0][0] == '#') continue;
    const std::string& key = tok[0];
    if (key == "STYLE") {
      // Drops the default popup, caption and system menu bits, so the line states the complete
      // style.
      t.style = 0;
      styled = true;
      if (!ParseStyle(Join(tok, 1), &t.style, &t.exStyle)) return fail("unknown style");
    } else if (key == "EXSTYLE") {
      // Hexadecimal numbers come back in the first output, so they are collected here and merged:
      // "EXSTYLE 0x80" ends up in exStyle.
      DWORD dummy = 0;
      if (!ParseStyle(Join(tok, 1), &dummy, &t.exStyle)) return fail("unknown extended style");
      t.exStyle |= dummy;
    } else if (key == "CAPTION" && tok.size() == 2) {
      t.caption = plat::Utf8ToWide(tok[1]);
    } else if (key == "FONT" && tok.size() == 3 && ToInt(tok[1], &t.fontPoints)) {
      t.fontFace = plat::Utf8ToWide(tok[2]);
    } else if (key == "UNITS" && tok.size() == 2 && (tok[1] == "dlu" || tok[1] == "pixels")) {
      // Affects the lines below it only; a SIZE or CONTROL above UNITS stays in pixels.
      dlu = tok[1] == "dlu";
    } else if (key == "SIZE" && tok.size() == 3) {
      int w, h;
      if (!ToInt(tok[1], &w) || !ToInt(tok[2], &h) || w < 0 || h < 0) return fail("bad size");
      t.size = {scale(w), scale(h)};
    } else if (key == "POS" && tok.size() == 3) {
      int x, y;
      if (!ToInt(tok[1], &x) || !ToInt(tok[2], &y)) return fail("bad position");
      t.pos = {scale(x), scale(y)};
    } else if (key == "CONTROL" && tok.size() >= 8 && quoted[3]) {
      DialogItem item;
      int x, y, w, h;
      if (!ToInt(tok[1], &item.id) || !ToInt(tok[4], &x) || !ToInt(tok[5], &y) || !ToInt(tok[6], &w) || !ToInt(tok[7], &h))
        return fail("bad control numbers");
      item.cls = plat::Utf8ToWide(tok[2]);
      item.text = plat::Utf8ToWide(tok[3]);
      // The far edges are scaled from the sum, so neighbours meet exactly. In dialog units x 1 and
      // width 1 give a right edge of 3, the same as the left edge of a control at x 2; scaling the
      // parts separately would give 2.
      item.rect = {scale(x), scale(y), scale(x + w), scale(y + h)};
      std::string styles = Join(tok, 8);
      bool hidden = false;
      if (auto p = styles.find("NOTVISIBLE"); p != std::string::npos) {
        hidden = true;
        // NOTVISIBLE is in neither style table, so its 10 letters must go before ParseStyle sees
        // the text.
        styles.erase(p, 10);
      }
      if (!ParseStyle(styles, &item.style, &item.exStyle)) return fail("unknown control style");
      item.style |= WS_CHILD | (hidden ? 0 : WS_VISIBLE);
      t.items.push_back(item);
    } else {
      return fail("cannot read \"" + key + "\"");
    }
  }
  // A layout without a STYLE line keeps the default style and is shown; one with a STYLE line has
  // to name WS_VISIBLE itself.
  if (!styled) t.style |= WS_VISIBLE;
  return t;
}

// A missing resource and a layout that can't be read both give nullopt, and the parser's message
// is not passed on.
std::optional<DialogTemplate> LoadDialogTemplate(LPCWSTR nameOrId) {
  const auto* bytes = ResourceBytes(L"DIALOG", ResourceName(nameOrId));
  if (!bytes) return std::nullopt;
  return ParseDialogTemplate(std::string(bytes->begin(), bytes->end()));
}

}  // namespace plat::ui
