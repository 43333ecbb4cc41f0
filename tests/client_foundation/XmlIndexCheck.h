/*
 * Walks the element records from the document record down, using a stack of parents still to
 * visit, and compares each record with its neighbours and with the characters it points at. It
 * stops at the first disagreement and names the record, so a test can pass the result straight to
 * EXPECT_TRUE after a load or an edit.
 */
#pragma once
// Checks that a document's element index agrees with its text: links both ways, every
// start tag and end tag where the records say, children inside their parents.
#include <gtest/gtest.h>

#include <string>

#include "XmlDocument.h"

inline ::testing::AssertionResult IndexMatchesText(const XmlDocument& doc) {
  const std::wstring& text = doc.GetDoc();
  const int size = static_cast<int>(text.size());
  if (doc.ElemAt(0).nLength != size) return ::testing::AssertionFailure() << "document length " << doc.ElemAt(0).nLength;
  int seen = 0;
  // Walk the tree from record 0, checking each element and its sibling chain.
  std::vector<int> pending{0};
  while (!pending.empty()) {
    int parent = pending.back();
    pending.pop_back();
    const XmlElemPos& p = doc.ElemAt(parent);
    int first = p.iElemChild;
    int prev = 0;
    int last = 0;
    // End of the previous sibling, or the start of the parent's content; record 0 has no start
    // tag, so its children begin at 0.
    int cursor = parent ? p.StartContent() : 0;
    for (int i = first; i; i = doc.ElemAt(i).iElemNext) {
      const XmlElemPos& e = doc.ElemAt(i);
      ++seen;
      // More visits than records in use means that the links loop, so this also ends the walk.
      if (seen > doc.RecordsInUse()) return ::testing::AssertionFailure() << "cycle";
      if (e.nFlags & XmlDocument::MNF_DELETED) return ::testing::AssertionFailure() << "unused record " << i << " linked";
      if (e.iElemParent != parent) return ::testing::AssertionFailure() << "parent of " << i;
      // The first child is exempt because its iElemPrev holds the last sibling, which is checked
      // after the loop.
      if (i != first && e.iElemPrev != prev) return ::testing::AssertionFailure() << "prev of " << i;
      if (((e.nFlags & XmlDocument::MNF_FIRST) != 0) != (i == first)) return ::testing::AssertionFailure() << "first flag of " << i;
      if (e.nStart < cursor || e.StartAfter() > (parent ? p.StartContent() + p.ContentLen() : size))
        return ::testing::AssertionFailure() << "element " << i << " outside its place";
      if (text[static_cast<std::size_t>(e.nStart)] != L'<' || text[static_cast<std::size_t>(e.nStart + e.StartTagLen() - 1)] != L'>')
        return ::testing::AssertionFailure() << "start tag of " << i;
      if (e.EndTagLen()) {
        // For "<r>ab</r>" at 0, StartAfter is 9 and the end tag length 4, so this takes the 4
        // characters from 5.
        std::wstring end = text.substr(static_cast<std::size_t>(e.StartAfter() - e.EndTagLen()), static_cast<std::size_t>(e.EndTagLen()));
        if (end.rfind(L"</", 0) != 0 || end.back() != L'>') return ::testing::AssertionFailure() << "end tag of " << i;
      }
      cursor = e.StartAfter();
      prev = i;
      last = i;
      pending.push_back(i);
    }
    if (first && doc.ElemAt(first).iElemPrev != last) return ::testing::AssertionFailure() << "last child of " << parent;
  }
  return ::testing::AssertionSuccess();
}
