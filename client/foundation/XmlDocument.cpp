// Data model, parse, navigation and reading of XmlDocument.
#include "XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <type_traits>

#include "XmlEntities.h"
#include "XmlScanner.h"

using xmlscan::Token;

namespace {

// Records live in segments of 65536, so growing the index moves at most the last, partly filled
// segment.
constexpr int kSegmentBits = 16;
constexpr int kSegmentSize = 1 << kSegmentBits;
constexpr int kCDataMarkup = 12;  // "<![CDATA[" and "]]>" around a section's data

}  // namespace

// Records are moved bytewise by realloc and released without destructors, which only such a type
// allows.
static_assert(std::is_trivially_copyable_v<XmlElemPos> && std::is_trivially_destructible_v<XmlElemPos>);

// Makes room for `wanted` records and never shrinks. Going from 100 to 70000 records extends
// segment 0 to 65536 and gives segment 1 the other 4464. A segment may move, so a reference from
// Elem does not outlive a call, and the added records are raw memory.
void XmlDocument::ElemIndex::Grow(int wanted) {
  if (wanted <= allocated) return;
  int lastSegment = (wanted - 1) >> kSegmentBits;
  if (segments.size() <= static_cast<std::size_t>(lastSegment)) segments.reserve(2 * lastSegment + 4);
  int oldLastSegment = allocated > 0 ? (allocated - 1) >> kSegmentBits : -1;
  for (int s = std::max(oldLastSegment, 0); s <= lastSegment; ++s) {
    int have = std::clamp(allocated - (s << kSegmentBits), 0, kSegmentSize);
    int need = s < lastSegment ? kSegmentSize : wanted - (s << kSegmentBits);
    if (need <= have) continue;
    if (segments.size() <= static_cast<std::size_t>(s)) segments.resize(static_cast<std::size_t>(s) + 1);
    auto& segment = segments[static_cast<std::size_t>(s)];
    // realloc keeps the `have` records in use (a null segment makes it a malloc).
    void* grown = std::realloc(segment.get(), static_cast<std::size_t>(need) * sizeof(XmlElemPos));
    // The old block is still owned by `segment` here and `allocated` is unchanged, so the index
    // stays usable after the exception.
    if (!grown) throw std::bad_alloc();
    (void)segment.release();
    // realloc has already disposed of the old block, so the owner had to let go of it without
    // freeing it.
    segment.reset(static_cast<XmlElemPos*>(grown));
  }
  allocated = wanted;
}

// Parsing an empty text creates record 0, which navigation and reading rely on.
XmlDocument::XmlDocument() { SetDoc(nullptr); }

XmlDocument::XmlDocument(const XmlDocument& other) { CopyFrom(other); }

XmlDocument& XmlDocument::operator=(const XmlDocument& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

XmlDocument::~XmlDocument() = default;

void XmlDocument::CopyFrom(const XmlDocument& other) {
  if (this == &other) return;
  m_strDoc = other.m_strDoc;
  m_strResult = other.m_strResult;
  m_nDocFlags = other.m_nDocFlags;
  m_iPosParent = other.m_iPosParent;
  m_iPos = other.m_iPos;
  m_iPosChild = other.m_iPosChild;
  m_iPosFree = other.m_iPosFree;
  m_nNodeType = other.m_nNodeType;
  m_index = ElemIndex{};
  m_index.Grow(std::max(m_iPosFree, 8));
  // Records link to each other by index and to the text by offset, so a plain copy is valid in the
  // new document without adjusting anything.
  for (int i = 0; i < m_iPosFree; ++i) m_index.At(i) = other.m_index.At(i);
}

void XmlDocument::GrowForNewRecord() {
  // 1.5 times the records in use, but never past the end of the next segment.
  int wanted = m_iPosFree + m_iPosFree / 2 + 1;
  int cap = ((m_index.allocated - 1) / kSegmentSize + 2) * kSegmentSize;
  // With 100 records in use and allocated this asks for 151; with 1000000 the cap wins over
  // 1500001 and gives 1114112, the end of segment 16.
  m_index.Grow(std::max(m_iPosFree + 1, std::min(wanted, cap)));
}

void XmlDocument::ResetIndex(int reserve) {
  m_index.Grow(reserve);
  // Record 0 stands for the document and is the parent of the top-level elements. No element has
  // index 0, so 0 in a link or position means none.
  Elem(0) = XmlElemPos{};
  m_iPosFree = 1;
}

void XmlDocument::ResetPositions() {
  m_iPosParent = 0;
  m_iPos = 0;
  m_iPosChild = 0;
  m_nNodeType = 0;
}

bool XmlDocument::SetDoc(const wchar_t* text) {
  m_strDoc = text ? text : L"";
  // Cleared here because ParseDoc adds its message to whatever the result already holds.
  m_strResult.clear();
  return ParseDoc();
}

bool XmlDocument::SetDocString(const std::wstring& text) {
  m_strDoc = text;
  m_strResult.clear();
  return ParseDoc();
}

// Closes open[from..] as not ended: their children become their following siblings
// under open[from - 1], ill-formed content moves outward, and the first one closed gives
// the message. Done in one pass so that a long chain of unclosed elements stays linear.
void XmlDocument::CloseNotEnded(std::vector<int>& open, std::size_t from, std::wstring& message) {
  // `from` is at least 1: open[0] is the document, which is never closed here.
  if (from >= open.size()) return;
  int iParent = open[from - 1];
  int level = iParent ? Elem(iParent).Level() + 1 : 0;
  bool ill = false;
  // New order of the chain: X, X's children (its open child, the last one, expanded in
  // turn), ...
  std::vector<int> order;
  // For `<a><p/><b><q/>` with a and b open, the order is a, p, b, q, the order of their start
  // tags. The open child is left out of the inner loop because the next round puts it in, followed
  // by its own children.
  for (std::size_t k = from; k < open.size(); ++k) {
    int x = open[k];
    XmlElemPos& e = Elem(x);
    order.push_back(x);
    int openChild = k + 1 < open.size() ? open[k + 1] : 0;
    for (int c = e.iElemChild; c; c = Elem(c).iElemNext)
      if (c != openChild) order.push_back(c);
    if (e.nFlags & MNF_ILLDATA) ill = true;
    e.nFlags &= ~MNF_ILLDATA;
    e.nFlags |= MNF_NONENDED;
    // The element shrinks to its start tag. Without an end tag and children it has no content, and
    // GetDataAt returns an empty string for it.
    e.nLength = e.StartTagLen();
    e.SetEndTagLen(0);
    e.iElemChild = 0;
  }
  if (message.empty()) {
    XmlElemPos& inner = Elem(open.back());
    message = L"Element '" + std::wstring(m_strDoc, static_cast<std::size_t>(inner.nStart + 1),
                                          static_cast<std::size_t>(xmlscan::TagNameLength(m_strDoc.c_str(), inner.nStart + 1, static_cast<int>(m_strDoc.size())))) +
              L"' at offset " + std::to_wstring(inner.nStart) + L" not ended";
  }
  // open[from] was the last child of iParent: splice the sequence in its place.
  XmlElemPos& parent = Elem(iParent);
  int first = parent.iElemChild;
  // The iElemPrev of a first child points to the last child and not to a predecessor, so it must
  // not be followed when open[from] is the first.
  int before = open[from] == first ? 0 : Elem(open[from]).iElemPrev;
  for (std::size_t n = 0; n < order.size(); ++n) {
    XmlElemPos& e = Elem(order[n]);
    e.iElemParent = iParent;
    e.SetLevel(level);
    e.nFlags &= ~MNF_FIRST;
    e.iElemPrev = n == 0 ? before : order[n - 1];
    e.iElemNext = n + 1 < order.size() ? order[n + 1] : 0;
  }
  if (before) {
    Elem(before).iElemNext = order.front();
    // The end of the chain has changed, so the first child's link to the last one must follow, or
    // the next append would attach in the wrong place.
    Elem(first).iElemPrev = order.back();
  } else {
    parent.iElemChild = order.front();
    Elem(order.front()).nFlags |= MNF_FIRST;
    Elem(order.front()).iElemPrev = order.back();
  }
  if (ill) parent.nFlags |= MNF_ILLDATA;
  Elem(0).nFlags |= MNF_ILLFORMED;
  open.resize(from);
}

// Builds the index in one pass, with `open` as the stack of elements awaiting their end tag.
// Errors do not stop it: they set flags, the first one supplies the message, and the elements
// found can still be navigated. True needs a document that is not ill-formed and has exactly one
// top-level element.
bool XmlDocument::ParseDoc() {
  ResetPositions();
  const int length = static_cast<int>(std::min(m_strDoc.size(), kMaxDocLength));
  // A first guess of one element per 64 characters: 6400 characters reserve 108 records.
  ResetIndex(length / 64 + 8);
  std::wstring message;
  if (m_strDoc.size() > kMaxDocLength) {
    message = L"Document too large";
    Elem(0).nFlags |= MNF_ILLFORMED;
  } else if (m_strDoc.empty()) {
    message = L"Empty document";
  } else {
    const wchar_t* text = m_strDoc.c_str();
    std::vector<int> open{0};
    std::vector<int> openNameLength{0};  // beside `open`: each open element's name length
    auto markIll = [&](const std::wstring& why) {
      // Marks both the document and the innermost open element, so the place of the damage can be
      // found later.
      Elem(0).nFlags |= MNF_ILLFORMED;
      Elem(open.back()).nFlags |= MNF_ILLDATA;
      if (message.empty()) message = why;
    };
    Token t;
    for (int pos = 0;;) {
      // Text and whitespace change nothing in the index.
      if (pos < length && text[pos] != L'<') pos = xmlscan::FindLt(text, pos, length);
      // Mostly the next end tag is the innermost open element's, exactly as its start
      // tag named it: checked in place, without a token.
      if (open.size() > 1 && pos + 1 < length && text[pos + 1] == L'/') {
        // An end tag is the name plus 3 characters: `</item>` has n = 4 and length 7. Whatever
        // differs, even by a space before `>`, falls through to the scanner below.
        const int n = openNameLength.back();
        XmlElemPos& e = Elem(open.back());
        const wchar_t* name = text + e.nStart + 1;
        bool same = pos + 2 + n < length && n + 3 <= XmlElemPos::kMaxEndTag && text[pos + 2 + n] == L'>';
        if (same) {
          // Names are short: compared whole, without a memcmp call or an exit per character.
          wchar_t diff = 0;
          for (int k = 0; k < n; ++k) diff |= name[k] ^ text[pos + 2 + k];
          same = diff == 0;
        }
        if (same) {
          pos += n + 3;
          e.nLength = pos - e.nStart;
          e.SetEndTagLen(n + 3);
          open.pop_back();
          openNameLength.pop_back();
          continue;
        }
      }
      xmlscan::ScanToken(text, pos, length, t);
      if (t.kind == xmlscan::kEnd) break;
      // Moved past the token before it is handled, so that each `continue` below skips it and the
      // loop advances.
      pos = t.start + t.length;
      if (t.kind == xmlscan::kStartTag) {
        if (t.length > XmlElemPos::kMaxStartTag || static_cast<int>(open.size()) > XmlElemPos::kMaxLevel) {
          markIll(std::wstring(t.length > XmlElemPos::kMaxStartTag ? L"Element tag" : L"Element") + L" at offset " +
                  std::to_wstring(t.start) + L" exceeds the limits of the index");
          // The element gets no record and is not opened; its children attach to the element
          // around it.
          continue;
        }
        int iParent = open.back();
        int i = NewRecord();
        // References are taken only after NewRecord, since growing the index can move the records.
        XmlElemPos& e = Elem(i);
        e.nStart = t.start;
        e.SetStartTagLen(t.length);
        // `open` also holds the document, so a top-level element gets level 0.
        e.SetLevel(static_cast<int>(open.size()) - 1);
        XmlElemPos& parent = Elem(iParent);
        if (parent.iElemChild) {
          // The first child's iElemPrev leads straight to the last child, which makes appending
          // independent of the number of siblings. An only child points to itself.
          int first = parent.iElemChild;
          int last = Elem(first).iElemPrev;
          Elem(last).iElemNext = i;
          e.iElemPrev = last;
          Elem(first).iElemPrev = i;
        } else {
          parent.iElemChild = i;
          e.iElemPrev = i;
          e.nFlags |= MNF_FIRST;
        }
        e.iElemParent = iParent;
        if (t.emptyTag) {
          e.nLength = t.length;
        } else {
          open.push_back(i);
          openNameLength.push_back(t.matchLength);
        }
      } else if (t.kind == xmlscan::kEndTag) {
        const wchar_t* name = text + t.nameStart;
        auto endName = [&] { return std::wstring(name, static_cast<std::size_t>(t.nameLength)); };
        std::size_t match = 0;
        // Searches from the innermost element outwards; a match of 0 means none, as entry 0 is the
        // document.
        for (std::size_t k = open.size() - 1; k > 0; --k) {
          if (xmlscan::NameMatches(text, Elem(open[k]).nStart + 1, openNameLength[k], name, t.nameLength)) {
            match = k;
            break;
          }
        }
        if (!match) {
          markIll(L"No start tag for end tag '" + endName() + L"' at offset " + std::to_wstring(t.start));
          continue;
        }
        if (t.length > XmlElemPos::kMaxEndTag) {
          markIll(L"End tag '" + endName().substr(0, 64) + L"' at offset " + std::to_wstring(t.start) +
                  L" exceeds 1023 characters");
          // The element stays open, and is closed as not ended when an outer end tag or the end of
          // the text comes.
          continue;
        }
        // In `<a><b></a>` the end tag matches a while b is still open, so the message names end
        // tag 'a' at offset 7 and start tag 'b' at offset 3. It is written before CloseNotEnded,
        // which would otherwise supply its own.
        if (match + 1 < open.size() && message.empty()) {
          const XmlElemPos& inner = Elem(open.back());
          int innerLen = xmlscan::TagNameLength(text, inner.nStart + 1, length);
          message = L"End tag '" + endName() + L"' at offset " + std::to_wstring(t.start + 1) +
                    L" does not match start tag '" + std::wstring(text + inner.nStart + 1, static_cast<std::size_t>(innerLen)) +
                    L"' at offset " + std::to_wstring(inner.nStart);
        }
        if (match + 1 < open.size()) {
          CloseNotEnded(open, match + 1, message);
          // Both stacks must keep the same height, or later end tags would be compared with the
          // wrong name length.
          openNameLength.resize(open.size());
        }
        XmlElemPos& e = Elem(open.back());
        e.nLength = t.start + t.length - e.nStart;
        e.SetEndTagLen(t.length);
        open.pop_back();
        openNameLength.pop_back();
      } else if (t.kind == xmlscan::kError) {
        // Later errors still set the flags but skip building a text that would be dropped.
        if (message.empty()) markIll(xmlscan::ErrorMessage(t));
        else markIll(std::wstring());
      }
    }
    CloseNotEnded(open, 1, message);
  }
  XmlElemPos& doc = Elem(0);
  doc.nLength = length;
  int top = doc.iElemChild;
  // A missing or second root makes the parse return false without setting the ill-formed flag.
  if (m_strDoc.size() <= kMaxDocLength && !m_strDoc.empty()) {
    if (!top) {
      if (message.empty()) message = L"No root element";
    } else if (Elem(top).iElemNext) {
      if (message.empty()) message = L"Root element has sibling";
    }
  }
  if (!message.empty()) m_strResult = m_strResult.empty() ? message : m_strResult + L" " + message;
  ResetPositions();
  return !(doc.nFlags & MNF_ILLFORMED) && top && !Elem(top).iElemNext;
}

bool XmlDocument::NameMatches(int iPos, const wchar_t* name) const {
  // A null or empty name matches every element, which is how callers ask for simply the next one.
  if (!name || !name[0]) return true;
  const XmlElemPos& e = Elem(iPos);
  int start = e.nStart + 1;
  const wchar_t* text = m_strDoc.c_str();
  int end = static_cast<int>(m_strDoc.size());
  while (start < end && xmlscan::IsSpace(text[start])) ++start;
  return xmlscan::NameMatches(text, start, xmlscan::TagNameLength(text, start, end), name);
}

// The first element from iPos on along the sibling chain whose name matches.
int XmlDocument::FindNamedSibling(int iPos, const wchar_t* name) const {
  for (; iPos; iPos = Elem(iPos).iElemNext)
    if (NameMatches(iPos, name)) return iPos;
  return 0;
}

// Searches forward from the current element, or from the parent's first child when there is none.
// With two matching siblings, three calls give the first, the second and then false, leaving the
// position on the second.
bool XmlDocument::FindElem(const wchar_t* name) {
  int from = m_iPos ? Elem(m_iPos).iElemNext : Elem(m_iPosParent).iElemChild;
  int found = FindNamedSibling(from, name);
  if (!found) return false;
  m_iPos = found;
  m_iPosParent = Elem(found).iElemParent;
  m_iPosChild = 0;
  m_nNodeType = 1;
  return true;
}

bool XmlDocument::FindChildElem(const wchar_t* name) {
  // Without a current element the next one is selected first, and that move remains even when no
  // child is found.
  if (!m_iPos && !FindElem(nullptr)) return false;
  int from = m_iPosChild ? Elem(m_iPosChild).iElemNext : Elem(m_iPos).iElemChild;
  int found = FindNamedSibling(from, name);
  if (!found) return false;
  m_iPosChild = found;
  m_iPos = Elem(found).iElemParent;
  m_iPosParent = Elem(m_iPos).iElemParent;
  m_nNodeType = 1;
  return true;
}

// The selected child becomes the current element. If none was selected the position is 0, so the
// next FindElem begins with the first child.
bool XmlDocument::IntoElem() {
  if (!m_iPos) return false;
  m_iPosParent = m_iPos;
  m_iPos = m_iPosChild;
  m_iPosChild = 0;
  m_nNodeType = m_iPos ? 1 : 0;
  return true;
}

bool XmlDocument::OutOfElem() {
  if (!m_iPosParent) return false;
  // The element left behind becomes the selected child, so FindChildElem carries on after it.
  m_iPosChild = m_iPos;
  m_iPos = m_iPosParent;
  m_iPosParent = Elem(m_iPos).iElemParent;
  m_nNodeType = 1;
  return true;
}

std::wstring XmlDocument::GetDataAt(int iPos) const {
  const wchar_t* text = m_strDoc.c_str();
  // Position 0 yields the whole text, but only when it holds no elements at all.
  if (iPos == 0) {
    if (Elem(0).iElemChild) return {};
    return Unescape(text, static_cast<int>(m_strDoc.size()));
  }
  const XmlElemPos& e = Elem(iPos);
  // Only an ended element without child elements has data.
  if (e.iElemChild || e.EndTagLen() == 0 || e.ContentLen() <= 0) return {};
  int start = e.StartContent();
  int end = start + e.ContentLen();
  // Plain data (no markup, no reference) is the common case: one pass decides it.
  int k = start;
  while (k < end && text[k] != L'<' && text[k] != L'&') ++k;
  if (k == end) return std::wstring(text + start, static_cast<std::size_t>(end - start));
  if (std::find(text + k, text + end, L'<') == text + end) return Unescape(text + start, end - start);
  // Markup without child elements: text is unescaped, CDATA is taken as it stands and other tokens
  // add nothing. `x<![CDATA[&lt;]]>&#60;` gives `x&lt;<`.
  std::wstring data;
  Token t;
  for (int pos = start;;) {
    xmlscan::ScanToken(text, pos, end, t);
    if (t.kind == xmlscan::kEnd) break;
    pos = t.start + t.length;
    if (t.kind == xmlscan::kText) {
      data += Unescape(text + t.start, t.length);
    } else if (t.kind == xmlscan::kCData && t.length > kCDataMarkup) {
      // Inside "<![CDATA[" ... "]]>"; a shorter section ("<![C]]>") holds nothing.
      data.append(text + t.start + 9, static_cast<std::size_t>(t.length - kCDataMarkup));
    }
  }
  return data;
}

// One pass that does not look at its own output again: `&#38;lt;` becomes `&lt;` and stays so. A
// reference that cannot be resolved is kept by copying its `&` and going on with the next
// character.
std::wstring XmlDocument::Unescape(const wchar_t* text, int length) {
  if (length <= 0) return {};
  if (!std::wmemchr(text, L'&', static_cast<std::size_t>(length))) return std::wstring(text, static_cast<std::size_t>(length));
  std::wstring out;
  out.reserve(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    wchar_t c = text[i];
    if (c != L'&') {
      out += c;
      continue;
    }
    // Up to 9 characters up to ";", none of them above 127.
    int semi = -1;
    // Nine characters are just enough for `#x10FFFF;`, the highest code point in hexadecimal.
    for (int j = i + 1; j < length && j <= i + 9; ++j) {
      if (text[j] >= 128) break;
      if (text[j] == L';') {
        semi = j;
        break;
      }
    }
    unsigned code = 0;
    if (semi > i + 1) {
      const wchar_t* ref = text + i + 1;
      int refLen = semi - i - 1;
      if (ref[0] == L'#') {
        int k = 1;
        bool hex = k < refLen && (ref[k] == L'x' || ref[k] == L'X');
        if (hex) ++k;
        for (; k < refLen; ++k) {
          wchar_t d = ref[k];
          if (d >= L'A' && d <= L'Z') d = static_cast<wchar_t>(d + 32);
          int digit = (d >= L'0' && d <= L'9') ? d - L'0' : (hex && d >= L'a' && d <= L'f') ? d - L'a' + 10 : -1;
          // The digits read so far count: `&#65x;` gives 65.
          if (digit < 0) break;
          code = code * (hex ? 16 : 10) + static_cast<unsigned>(digit);
          if (code > 0x10FFFF) break;
        }
      } else {
        code = LookupEntity(ref, refLen);
      }
    }
    // Not a character: surrogate halves and values beyond Unicode stay as written.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out += c;
      continue;
    }
    // wchar_t holds a whole code point here, so no surrogate pair is needed.
    out += static_cast<wchar_t>(code);
    // Continues after the `;`, so the reference's own characters are not copied too.
    i = semi;
  }
  return out;
}
