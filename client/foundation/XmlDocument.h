#pragma once
// The system's XML document: one wide text plus a packed index of element records that
// say where each element's tags and content lie in it. No node objects: navigation moves
// three positions (parent, current, child) through the index, reading cuts text out and
// decodes it, and every change edits the text in place and shifts the recorded offsets.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// One element record.
struct XmlElemPos {
  int32_t nStart = 0;        // offset of the start tag's "<"
  int32_t nLength = 0;       // to the end tag's ">" (or the start tag's ">" without end tag)
  uint32_t nTagLengths = 0;  // low 22 bits start-tag length, high 10 bits end-tag length
  uint32_t nFlags = 0;       // low 16 bits nesting level, high bits element flags
  int32_t iElemParent = 0;
  int32_t iElemChild = 0;
  int32_t iElemNext = 0;
  int32_t iElemPrev = 0;     // for the first child: the last child of the same parent

  int StartTagLen() const { return static_cast<int>(nTagLengths & kStartTagMask); }
  int EndTagLen() const { return static_cast<int>(nTagLengths >> 22); }
  void SetStartTagLen(int n) { nTagLengths = (nTagLengths & ~kStartTagMask) | (static_cast<uint32_t>(n) & kStartTagMask); }
  void SetEndTagLen(int n) { nTagLengths = (nTagLengths & kStartTagMask) | (static_cast<uint32_t>(n) << 22); }
  int Level() const { return static_cast<int>(nFlags & 0xFFFF); }
  void SetLevel(int level) { nFlags = (nFlags & ~0xFFFFu) | (static_cast<uint32_t>(level) & 0xFFFF); }
  int StartContent() const { return nStart + StartTagLen(); }
  int ContentLen() const { return nLength - StartTagLen() - EndTagLen(); }
  int StartAfter() const { return nStart + nLength; }
  bool IsEmptyElement() const { return nLength == StartTagLen(); }

  static constexpr uint32_t kStartTagMask = 0x3FFFFF;
  static constexpr int kMaxStartTag = 0x3FFFFF;
  static constexpr int kMaxEndTag = 0x3FF;
  static constexpr int kMaxLevel = 0xFFFF;
};

class XmlDocument {
 public:
  // Element flags (high bits of XmlElemPos::nFlags).
  enum ElemFlags : uint32_t {
    MNF_DELETED = 0x20000,
    MNF_FIRST = 0x80000,
    MNF_NONENDED = 0x100000,
    MNF_ILLDATA = 0x200000,
    MNF_ILLFORMED = 0x800000,  // record 0 only
  };
  // Document flags.
  enum DocFlags : uint32_t {
    MDF_UTF16LEFILE = 0x1,
    MDF_UTF8PREAMBLE = 0x4,
    MDF_READFILE = 0x10,
    MDF_WRITEFILE = 0x20,
    MDF_APPENDFILE = 0x40,
    MDF_UTF16BEFILE = 0x80,
  };
  // Flags of AddElem and SetDataAt.
  enum AddFlags : int {
    MNF_WITHCDATA = 0x1,
    MNF_WITHNOLINES = 0x2,
    MNF_WITHXHTMLSPACE = 0x4,
    MNF_WITHREFS = 0x8,
    MNF_WITHNOEND = 0x10,
    MNF_ESCAPEQUOTES = 0x100,
    MNF_REPLACE = 0x1000,
    MNF_INSERT = 0x2000,
    MNF_CHILD = 0x4000,
  };

  XmlDocument();
  XmlDocument(const XmlDocument& other);
  XmlDocument& operator=(const XmlDocument& other);
  ~XmlDocument();
  void CopyFrom(const XmlDocument& other);

  bool SetDoc(const wchar_t* text);
  bool SetDocString(const std::wstring& text);
  const std::wstring& GetDoc() const { return m_strDoc; }
  // Describes the last parse, load or save.
  const std::wstring& GetResult() const { return m_strResult; }
  uint32_t GetDocFlags() const { return m_nDocFlags; }
  void SetDocFlags(uint32_t flags) { m_nDocFlags = flags; }

  bool FindElem(const wchar_t* name = nullptr);
  bool FindChildElem(const wchar_t* name = nullptr);
  bool IntoElem();
  bool OutOfElem();
  // The next FindChildElem searches from the current element's first child again.
  void ResetChildPos() { m_iPosChild = 0; }
  std::wstring GetData() const { return GetDataAt(m_iPos); }
  std::wstring GetChildData() const { return GetDataAt(m_iPosChild); }
  std::wstring GetDataAt(int iPos) const;

  bool AddElem(const wchar_t* name, const wchar_t* value = nullptr, int flags = 0);
  bool AddChildElem(const wchar_t* name, const wchar_t* value = nullptr, int flags = 0);
  bool AddChildElem(const wchar_t* name, int value, int flags = 0);
  bool SetDataAt(int iPos, const wchar_t* text, int flags = 0);
  bool RemoveChildElem();

  bool Load(const wchar_t* fileName);
  bool Save(const wchar_t* fileName);

  static std::wstring Escape(const wchar_t* text, int flags);
  static std::wstring WrapCData(const wchar_t* text);
  static std::wstring Unescape(const wchar_t* text, int length);

  // The three positions (element indexes, 0 = none) and the current node kind.
  int GetParentPos() const { return m_iPosParent; }
  int GetCurrentPos() const { return m_iPos; }
  int GetChildPos() const { return m_iPosChild; }
  int GetNodeKind() const { return m_nNodeType; }
  // The record of an element index (0: the document).
  const XmlElemPos& ElemAt(int iPos) const { return Elem(iPos); }
  int RecordsInUse() const { return m_iPosFree; }

  // Texts longer than this are refused: offsets are 32-bit.
  static constexpr std::size_t kMaxDocLength = 0x7FFFFFF0;

 private:
  // The element index: segments of 65,536 records. Full segments never move; only the
  // last one is reallocated when it grows, so an index maps to its record with one shift
  // and one mask.
  // Segments are malloc'd and left unwritten: every record is written before it is read
  // (NewRecord, ResetIndex, CopyFrom), and the last segment grows with realloc.
  struct SegmentFree {
    void operator()(XmlElemPos* p) const { std::free(p); }
  };
  struct ElemIndex {
    std::vector<std::unique_ptr<XmlElemPos[], SegmentFree>> segments;
    int allocated = 0;  // records
    XmlElemPos& At(int i) const { return segments[static_cast<std::size_t>(i >> 16)][i & 0xFFFF]; }
    void Grow(int wanted);
  };

  XmlElemPos& Elem(int iPos) const { return m_index.At(iPos); }
  int NewRecord() {
    if (m_iPosFree >= m_index.allocated) GrowForNewRecord();
    int i = m_iPosFree++;
    Elem(i) = XmlElemPos{};
    return i;
  }
  void GrowForNewRecord();
  void ResetIndex(int reserve);
  bool ParseDoc();
  void CloseNotEnded(std::vector<int>& open, std::size_t from, std::wstring& message);
  int FindNamedSibling(int iPos, const wchar_t* name) const;
  bool NameMatches(int iPos, const wchar_t* name) const;
  void LinkElem(int iPosParent, int iPosBefore, int iPos);
  void UnlinkElem(int iPos);
  void Adjust(int iPos, int shift);
  void MarkUnused(int iPos);
  // Escape and WrapCData appending to `out`.
  static void EscapeTo(std::wstring& out, const wchar_t* text, std::size_t length, int flags);
  static void WrapCDataTo(std::wstring& out, const wchar_t* text);
  bool InsertNew(int iPosParent, int& iPosRel, std::wstring& text, int flags, int& offset, int& shift);
  void ReplaceText(int offset, int length, const std::wstring& text);
  void ResetPositions();

  std::wstring m_strDoc;
  std::wstring m_strResult;
  int m_iPosParent = 0;
  int m_iPos = 0;
  int m_iPosChild = 0;
  int m_iPosFree = 1;
  int m_nNodeType = 0;
  uint32_t m_nDocFlags = 0;
  ElemIndex m_index;
  std::vector<int> m_pending;  // scratch of Adjust and MarkUnused
  std::wstring m_elemText;     // scratch of AddElem: the new element's text
};
