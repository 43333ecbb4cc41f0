// XmlDocument: parse, navigation, reading and editing, checked against its own text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "XmlDocument.h"
#include "XmlIndexCheck.h"

namespace {

// result is the exact message of the parser, and is empty for a well-formed text.
struct ParseCase {
  const wchar_t* text;
  bool wellFormed;
  const wchar_t* result;
};

TEST(XmlParse, ResultsAndMessages) {
  const std::wstring longName(1100, L'n');
  // The name of 1100 characters exceeds the 1023 allowed in an end tag. That end tag starts at 1 +
  // 1100 + 1 = 1102, and the message quotes only the beginning of the name.
  const std::wstring longEnd = L"<" + longName + L"></" + longName + L">";
  const std::wstring longText = L"<a>" + std::wstring(40, L'x') + L"<b>" + std::wstring(40, L'x') + L"</b>\r\n</a>";
  // Offsets count from 0 and point at the "<", except for the end tag in the "does not match"
  // message, where they point at the slash: in <a><b></a> the end tag begins at 6 and is reported
  // at 7.
  const ParseCase cases[] = {
      // End tags that are not the innermost start tag's name followed by ">".
      {L"<a><b>1</b ></a >", true, L""},
      {L"<a=b>t</a=b>", true, L""},
      {L"<ab><a></ab>", false, L"End tag 'ab' at offset 8 does not match start tag 'a' at offset 4"},
      {L"<a><b>1</bb></a>", false, L"No start tag for end tag 'bb' at offset 7"},
      {L"<a><b></a", false, L"Element end tag at offset 6 unterminated"},
      {longText.c_str(), true, L""},
      {L"", false, L"Empty document"},
      {L"<a><b></a>", false, L"End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
      {L"<a></b></a>", false, L"No start tag for end tag 'b' at offset 3"},
      {L"<a/><b/>", false, L"Root element has sibling"},
      {L"<a x='>' y=\"/>\">t</a>", true, L""},
      {L"1<a/>", true, L""},
      {L"<1a/>", false, L"Incorrect tag name character at offset 0"},
      {L"<a>", false, L"Element 'a' at offset 0 not ended"},
      {L"<a><!-x--></a>", false, L"Incorrect comment tag at offset 3"},
      {L"<a><![X[y]]></a>", false, L"Incorrect tag at offset 3"},
      {L"<a><!Q></a>", false, L"Incorrect ! tag at offset 3"},
      {L"<a><!-- open", false, L"Comment at offset 3 unterminated"},
      {L"<a><![CDATA[open", false, L"CDATA Section at offset 3 unterminated"},
      {L"<a><?pi open", false, L"Processing instruction at offset 3 unterminated"},
      {L"<a></a", false, L"Element end tag at offset 3 unterminated"},
      {L"<a", false, L"Element tag at offset 0 unterminated"},
      {L"<!DOCTYPE a [<!ELEMENT a (#PCDATA)> <!-- > --> <!ATTLIST a b CDATA '>'>]><a/>", true, L""},
      {L"<!DOCTYPE a [<!ELEMENT a", false, L"Doctype at offset 0 unterminated"},
      {L"<?xml version=\"1.0\"?>\r\n<!-- c --><a><b/></a>\r\n", true, L""},
      {L"just text", false, L"No root element"},
      {L"<a/>\r\n<", false, L"tag at offset 6 unterminated"},
      {longEnd.c_str(), false, L"End tag '" L"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn" L"' at offset 1102 exceeds 1023 characters"},
  };
  for (const ParseCase& c : cases) {
    XmlDocument doc;
    EXPECT_EQ(doc.SetDoc(c.text), c.wellFormed) << c.text;
    EXPECT_EQ(doc.GetResult(), c.result) << c.text;
    // Holds for rejected texts too: a failed parse still has to leave an index that fits the text,
    // because callers may go on navigating in it.
    EXPECT_TRUE(IndexMatchesText(doc)) << c.text;
  }
}

TEST(XmlParse, MismatchedEndTagStillNavigates) {
  XmlDocument doc;
  EXPECT_FALSE(doc.SetDoc(L"<a><b></a>"));
  ASSERT_TRUE(doc.FindElem(L"a"));
  const XmlElemPos& a = doc.ElemAt(doc.GetCurrentPos());
  // The whole text: a is closed by its own end tag although b inside it is not.
  EXPECT_EQ(a.nLength, 10);
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem(L"b"));
  const XmlElemPos& b = doc.ElemAt(doc.GetCurrentPos());
  EXPECT_EQ(b.nStart, 3);
  EXPECT_EQ(b.nLength, 3);  // its start tag only
  EXPECT_TRUE(b.nFlags & XmlDocument::MNF_NONENDED);
  // Entry 0 is not an element but stands above the root, and it carries the flag for the document
  // as a whole.
  EXPECT_TRUE(doc.ElemAt(0).nFlags & XmlDocument::MNF_ILLFORMED);
}

TEST(XmlParse, UnclosedChildrenBecomeFollowingSiblings) {
  XmlDocument doc;
  // x and y have no end tags. What was written inside them is therefore not nested below them but
  // follows them on the same level, all directly under r.
  EXPECT_FALSE(doc.SetDoc(L"<r><x><c1/><c2>t</c2><y><c3/></r>"));
  EXPECT_TRUE(IndexMatchesText(doc));
  ASSERT_TRUE(doc.FindElem(L"r"));
  ASSERT_TRUE(doc.IntoElem());
  // Collects the two characters after each "<". The names c1 to c3 fill them; x and y bring their
  // ">" along.
  std::wstring order;
  while (doc.FindElem()) order += doc.GetDoc().substr(static_cast<std::size_t>(doc.ElemAt(doc.GetCurrentPos()).nStart) + 1, 2) + L" ";
  EXPECT_EQ(order, L"x> c1 c2 y> c3 ");
}

TEST(XmlParse, IllFormedContentMarksTheElement) {
  XmlDocument doc;
  // "<2" cannot begin a tag, because a name may not start with a digit, so it stays in the data of
  // a and marks that element.
  doc.SetDoc(L"<r><a>1 <2</a><b>ok</b></r>");
  // No element is current after loading; FindChildElem then searches among the children of the
  // root, so FindElem is not needed first.
  ASSERT_TRUE(doc.FindChildElem(L"a"));
  EXPECT_TRUE(doc.ElemAt(doc.GetChildPos()).nFlags & XmlDocument::MNF_ILLDATA);
  ASSERT_TRUE(doc.FindChildElem(L"b"));
  EXPECT_FALSE(doc.ElemAt(doc.GetChildPos()).nFlags & XmlDocument::MNF_ILLDATA);
}

TEST(XmlParse, DeepAndLongInputFailsClearlyInLinearTime) {
  // Beyond the 65,535 levels the index can record.
  std::wstring deep;
  // 70,000 open tags without an end, 4,465 more than the levels that can be recorded.
  for (int i = 0; i < 70000; ++i) deep += L"<e>";
  XmlDocument doc;
  EXPECT_FALSE(doc.SetDoc(deep.c_str()));
  EXPECT_NE(doc.GetResult().find(L"exceeds the limits of the index"), std::wstring::npos);
  EXPECT_TRUE(IndexMatchesText(doc));
  // None of the tags is closed, so they all end up as siblings at the top, at level 0. The loop
  // has no condition of its own: it leaves after checking the last entry, whose iElemNext is 0.
  for (const XmlElemPos* e = &doc.ElemAt(doc.ElemAt(0).iElemChild); ; e = &doc.ElemAt(e->iElemNext)) {
    EXPECT_EQ(e->Level(), 0);
    if (!e->iElemNext) break;
  }

  // A start tag longer than the 4,194,303 characters the index records.
  const std::wstring wide = L"<r><e a='" + std::wstring(4194304, L'v') + L"'/><f/></r>";
  // The attribute value alone has 4,194,304 characters, one more than can be recorded, so the tag
  // is over the limit whatever surrounds it.
  XmlDocument big;
  EXPECT_FALSE(big.SetDoc(wide.c_str()));
  EXPECT_EQ(big.GetResult(), L"Element tag at offset 3 exceeds the limits of the index");
  EXPECT_TRUE(IndexMatchesText(big));
  // The oversized element is left out of the index, and parsing goes on behind it, so its sibling
  // f is still found.
  EXPECT_FALSE(big.FindChildElem(L"e"));
  EXPECT_TRUE(big.FindChildElem(L"f"));

  // Every prefix of a document parses without reading past its text.
  const std::wstring sample =
      L"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x \"y\">]><r a='1' b=\"&gt;\"><!-- c --><d>&amp;&#65;<![CDATA[<z>]]></d><e/></r>";
  // Runs from the empty text up to and including the full one. What the last two calls return is
  // not checked, since short prefixes have no d; they only have to stay within the text.
  for (std::size_t n = 0; n <= sample.size(); ++n) {
    XmlDocument part;
    part.SetDocString(sample.substr(0, n));
    EXPECT_TRUE(IndexMatchesText(part)) << n;
    part.FindChildElem(L"d");
    part.GetChildData();
  }
}

TEST(XmlData, DecodesReferencesAndSections) {
  // data is a wstring because one expected value is built from a code point. It is a single
  // wchar_t holding 0x1F600, so the case needs a wchar_t wider than 16 bits.
  struct Case {
    const wchar_t* text;
    std::wstring data;
  } cases[] = {
      {L"<a>&amp;&#65;&#x42;</a>", L"&AB"},
      {L"<a>&#X43;&#x4a;</a>", L"CJ"},
      {L"<a>1<![CDATA[<2>]]>3<!--c-->4</a>", L"1<2>34"},
      {L"<a><![CDATA[x]]>   <!--c--></a>", L"x"},
      {L"<a>&foo; &; &#0; &amp</a>", L"&foo; &; &#0; &amp"},
      {L"<a>&lt;&gt;&quot;&apos;&nbsp;&euro;&hearts;</a>", L"<>\"'\u00A0\u20AC\u2665"},
      {L"<a>&#x1F600;</a>", std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {L"<a>&#xD800;&#x110000;&#99999999999;</a>", L"&#xD800;&#x110000;&#99999999999;"},
      {L"<a>&#65abc;</a>", L"A"},
      {L"<a>&averyverylongname;</a>", L"&averyverylongname;"},
      {L"<a>\u4E2D&#20013;</a>", L"\u4E2D\u4E2D"},
      {L"<a></a>", L""},
      {L"<a/>", L""},
  };
  // References that cannot be resolved stay as written: unknown names, 0, surrogates, values above
  // 0x10FFFF and a missing semicolon. A number ends at its first foreign character, so &#65abc;
  // gives A. Text and sections around a comment are joined, but blanks after a section are
  // dropped.
  for (const auto& c : cases) {
    XmlDocument doc;
    doc.SetDoc(c.text);
    ASSERT_TRUE(doc.FindElem()) << c.text;
    EXPECT_EQ(doc.GetData(), c.data) << c.text;
  }
}

// Sections the scanner takes as CDATA though shorter than "<![CDATA[" and "]]>" read as
// empty; nothing throws.
TEST(XmlData, ShortSectionsAreEmpty) {
  // The parser accepts these openings as sections, so the reader must not assume that nine
  // characters of opening and three of closing are there to cut off.
  for (const wchar_t* text : {L"<a><![C]]></a>", L"<a>1<![C]]>2</a>", L"<a><![CDATA]]></a>", L"<a><![CDATA[]]></a>"}) {
    XmlDocument doc;
    doc.SetDoc(text);
    ASSERT_TRUE(doc.FindElem()) << text;
    std::wstring data;
    EXPECT_NO_THROW(data = doc.GetData()) << text;
    // Only the second text contains a 1; there the pieces on both sides of the empty section must
    // still join to "12".
    EXPECT_EQ(data, std::wstring(text).find(L'1') != std::wstring::npos ? L"12" : L"") << text;
  }
}

TEST(XmlData, ElementsWithChildrenHaveNoData) {
  XmlDocument doc;
  doc.SetDoc(L"<r>lead<c>child</c></r>");
  EXPECT_EQ(doc.GetChildData(), L"");  // no child position yet
  ASSERT_TRUE(doc.FindElem(L"r"));
  // Text beside a child element is not returned: r counts as an element with children, so "lead"
  // is ignored.
  EXPECT_EQ(doc.GetData(), L"");
  ASSERT_TRUE(doc.FindChildElem(L"c"));
  EXPECT_EQ(doc.GetChildData(), L"child");
}

TEST(XmlNavigate, NamesMatchWholeTagNames) {
  XmlDocument doc;
  doc.SetDoc(L"<r><items/><item>1</item><item>2</item></r>");
  struct Case {
    const wchar_t* name;
    bool found;
  } cases[] = {{L"item", true}, {L"item/more", true}, {L"item attr", true}, {L"ite", false}, {L"Item", false}, {L"items", true}};
  // The searched name ends at a slash or a blank, so "item/more" looks for item. The rest is
  // compared exactly, with case, and neither "ite" nor the tag items may pass for item.
  for (const auto& c : cases) {
    // Loading its own text again puts the document back to its start; otherwise a hit in one case
    // would make the next search begin behind it. SetDoc must therefore accept a pointer into the
    // text it replaces.
    doc.SetDoc(doc.GetDoc().c_str());
    EXPECT_EQ(doc.FindChildElem(c.name), c.found) << c.name;
  }
  // Successive searches continue after the last one found.
  doc.SetDoc(doc.GetDoc().c_str());
  ASSERT_TRUE(doc.FindChildElem(L"item"));
  EXPECT_EQ(doc.GetChildData(), L"1");
  ASSERT_TRUE(doc.FindChildElem(L"item"));
  EXPECT_EQ(doc.GetChildData(), L"2");
  EXPECT_FALSE(doc.FindChildElem(L"item"));
  EXPECT_EQ(doc.GetChildData(), L"2");  // a failed search moves nothing
}

// A tag name holding a NUL character (a decoded answer may carry one) is compared within
// the searched name, never past its end.
TEST(XmlNavigate, TagNamesHoldingANulAreComparedWithinTheSearchedName) {
  XmlDocument doc;
  // SetDocString takes the length from the string and so keeps the NUL, at which a plain pointer
  // would end. The first child's name is "resultCode" plus that NUL, the second one's is the plain
  // name.
  doc.SetDocString(std::wstring(L"<a><resultCode") + L'\0' + L"/><resultCode>7</resultCode></a>");
  // Exactly as long as the name and its terminator, so a read past it shows.
  const std::wstring name = L"resultCode";
  // Eleven characters on the heap, ten for the name and one for its terminator, so a memory
  // checker reports a read of one more.
  std::unique_ptr<wchar_t[]> exact(new wchar_t[name.size() + 1]);
  std::copy(name.c_str(), name.c_str() + name.size() + 1, exact.get());
  ASSERT_TRUE(doc.FindElem(L"a"));
  ASSERT_TRUE(doc.FindChildElem(exact.get()));
  // 7 shows that the first child, whose name is longer by the NUL, was not taken for a match.
  EXPECT_EQ(doc.GetChildData(), L"7");
}

TEST(XmlNavigate, IntoAndOutOf) {
  XmlDocument doc;
  doc.SetDoc(L"<r><list><a>1</a><b>2</b></list><list><a>3</a></list></r>");
  // Nothing is selected after loading: there is no child to enter and no parent to return to.
  EXPECT_FALSE(doc.IntoElem());
  EXPECT_FALSE(doc.OutOfElem());
  std::wstring seen;
  while (doc.FindChildElem(L"list")) {
    ASSERT_TRUE(doc.IntoElem());
    while (doc.FindChildElem()) seen += doc.GetChildData();
    // Makes the list just read the current child again, so the outer search continues behind it.
    // The first pass adds "12", the second "3".
    ASSERT_TRUE(doc.OutOfElem());
  }
  EXPECT_EQ(seen, L"123");
  EXPECT_TRUE(doc.OutOfElem() == false);
}

TEST(XmlBuild, PayloadShape) {
  XmlDocument doc;
  ASSERT_TRUE(doc.AddElem(L"root"));
  EXPECT_EQ(doc.GetDoc(), L"<root/>\r\n");
  // The first child turns the empty tag <root/> into a start and an end tag, each on a line of its
  // own.
  ASSERT_TRUE(doc.AddChildElem(L"a", L"x"));
  EXPECT_EQ(doc.GetDoc(), L"<root>\r\n<a>x</a>\r\n</root>\r\n");
  ASSERT_TRUE(doc.AddChildElem(L"b"));
  EXPECT_EQ(doc.GetDoc(), L"<root>\r\n<a>x</a>\r\n<b/>\r\n</root>\r\n");
  EXPECT_TRUE(IndexMatchesText(doc));
  ASSERT_TRUE(doc.IntoElem());  // into b
  ASSERT_TRUE(doc.AddChildElem(L"c", L"1"));
  // root is current again with b as its child, so z is written after b and not inside it.
  ASSERT_TRUE(doc.OutOfElem());
  ASSERT_TRUE(doc.AddChildElem(L"z", L"last"));
  // The overload for numbers writes the value in decimal, sign included.
  ASSERT_TRUE(doc.AddChildElem(L"n", -42));
  EXPECT_EQ(doc.GetDoc(), L"<root>\r\n<a>x</a>\r\n<b>\r\n<c>1</c>\r\n</b>\r\n<z>last</z>\r\n<n>-42</n>\r\n</root>\r\n");
  EXPECT_TRUE(IndexMatchesText(doc));
  // After IntoElem the search starts after the element that was the child.
  ASSERT_TRUE(doc.IntoElem());
  EXPECT_FALSE(doc.FindElem(L"b"));

  XmlDocument parsed;
  EXPECT_TRUE(parsed.SetDocString(doc.GetDoc()));
  ASSERT_TRUE(parsed.FindChildElem(L"n"));
  EXPECT_EQ(parsed.GetChildData(), L"-42");
}

TEST(XmlBuild, ChildWithoutCurrentAndValueWithoutEndFail) {
  XmlDocument doc;
  // Unlike FindChildElem, adding a child does not fall back on a root: without a current element
  // it fails and the text stays empty.
  EXPECT_FALSE(doc.AddChildElem(L"a", L"x"));
  EXPECT_EQ(doc.GetDoc(), L"");
  ASSERT_TRUE(doc.AddElem(L"r"));
  // A value needs an end tag to close it, so the combination is refused before anything is
  // written. Without a value the same flag gives a lone <br>.
  EXPECT_FALSE(doc.AddChildElem(L"a", L"x", XmlDocument::MNF_WITHNOEND));
  EXPECT_EQ(doc.GetDoc(), L"<r/>\r\n");
  ASSERT_TRUE(doc.AddChildElem(L"br", nullptr, XmlDocument::MNF_WITHNOEND));
  ASSERT_TRUE(doc.AddChildElem(L"sp", L"", XmlDocument::MNF_WITHXHTMLSPACE));
  EXPECT_EQ(doc.GetDoc(), L"<r>\r\n<br>\r\n<sp />\r\n</r>\r\n");
  EXPECT_TRUE(IndexMatchesText(doc));
}

TEST(XmlBuild, EscapingAndSections) {
  struct Case {
    const wchar_t* value;
    int flags;
    const wchar_t* written;
  } cases[] = {
      {L"<&>'\"", 0, L"&lt;&amp;&gt;'\""},
      {L"<&>'\"", XmlDocument::MNF_ESCAPEQUOTES, L"&lt;&amp;&gt;&apos;&quot;"},
      {L"&amp; &#65; &x &", XmlDocument::MNF_WITHREFS, L"&amp; &#65; &amp;x &amp;"},
      {L"a]]>b", XmlDocument::MNF_WITHCDATA, L"<![CDATA[a]]]]><![CDATA[>b]]>"},
  };
  // With MNF_WITHREFS complete references pass through, while a bare "&" is still escaped. In a
  // section "]]>" is split after its brackets: the first section holds "a]]", the second ">b", and
  // reading joins them again.
  for (const auto& c : cases) {
    XmlDocument doc;
    ASSERT_TRUE(doc.AddElem(L"v", c.value, c.flags));
    EXPECT_EQ(doc.GetDoc(), std::wstring(L"<v>") + c.written + L"</v>\r\n") << c.value;
    doc.SetDocString(doc.GetDoc());
    ASSERT_TRUE(doc.FindElem());
    // Left out for MNF_WITHREFS, because its references are decoded on reading: &#65; comes back
    // as A and not as it was passed in.
    if (!(c.flags & XmlDocument::MNF_WITHREFS)) { EXPECT_EQ(doc.GetData(), c.value); }
  }
}

TEST(XmlEdit, SetDataRewritesTheElementInPlace) {
  XmlDocument doc;
  doc.SetDoc(L"<r><e/><f>old</f><g><h/></g><k>x</k></r>");
  ASSERT_TRUE(doc.FindChildElem(L"e"));
  // The empty tag has to be opened into a pair, and the later elements move. The finds of f, g and
  // k below depend on their offsets having been adjusted.
  ASSERT_TRUE(doc.SetDataAt(doc.GetChildPos(), L"a<b"));
  ASSERT_TRUE(doc.FindChildElem(L"f"));
  ASSERT_TRUE(doc.SetDataAt(doc.GetChildPos(), L"longer text"));
  ASSERT_TRUE(doc.FindChildElem(L"g"));
  EXPECT_FALSE(doc.SetDataAt(doc.GetChildPos(), L"no"));  // has a child
  // Entry 0 is the document itself and takes no data.
  EXPECT_FALSE(doc.SetDataAt(0, L"no"));
  ASSERT_TRUE(doc.FindChildElem(L"k"));
  // An empty value still writes a pair of tags: <k></k> and not <k/>.
  ASSERT_TRUE(doc.SetDataAt(doc.GetChildPos(), L""));
  EXPECT_EQ(doc.GetDoc(), L"<r><e>a&lt;b</e><f>longer text</f><g><h/></g><k></k></r>");
  EXPECT_TRUE(IndexMatchesText(doc));
  EXPECT_EQ(doc.GetChildData(), L"");

  XmlDocument unended;
  unended.SetDoc(L"<r><br><x>1</x></r>");
  ASSERT_TRUE(unended.FindChildElem(L"br"));
  // br has no end tag; setting its data adds one, so x stays its sibling and does not slip inside.
  ASSERT_TRUE(unended.SetDataAt(unended.GetChildPos(), L"t"));
  EXPECT_EQ(unended.GetDoc(), L"<r><br>t</br><x>1</x></r>");
  EXPECT_TRUE(IndexMatchesText(unended));
}

TEST(XmlEdit, RemoveChild) {
  XmlDocument doc;
  doc.SetDoc(L"<r>\r\n<only>1</only>\r\n</r>");
  EXPECT_FALSE(doc.RemoveChildElem());
  ASSERT_TRUE(doc.FindChildElem(L"only"));
  ASSERT_TRUE(doc.RemoveChildElem());
  // The line end after the element goes with it and the one before it stays, so no blank line is
  // left behind.
  EXPECT_EQ(doc.GetDoc(), L"<r>\r\n</r>");
  // With no sibling in front of the removed element, the child position falls back to 0, meaning
  // none.
  EXPECT_EQ(doc.GetChildPos(), 0);
  EXPECT_TRUE(IndexMatchesText(doc));

  doc.SetDoc(L"<r><a>1</a> <b><c/></b>\r\n<d>4</d></r>");
  ASSERT_TRUE(doc.FindChildElem(L"b"));
  ASSERT_TRUE(doc.RemoveChildElem());
  // The blank before b is kept, the line end behind it is removed, and its child c disappears with
  // it.
  EXPECT_EQ(doc.GetDoc(), L"<r><a>1</a> <d>4</d></r>");
  EXPECT_TRUE(IndexMatchesText(doc));
  EXPECT_TRUE(doc.FindChildElem());  // continues after a, the new child position
  EXPECT_EQ(doc.GetChildData(), L"4");
  ASSERT_TRUE(doc.AddChildElem(L"e", L"5"));
  EXPECT_TRUE(IndexMatchesText(doc));
}

// A random mix of edits must leave text and index agreeing with a fresh parse.
TEST(XmlEdit, RandomEditsKeepIndexAndTextInStep) {
  // A fixed seed: the generator's sequence is set by the standard, so a failure at a given round
  // and step can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    XmlDocument doc;
    doc.AddElem(L"root");
    for (int step = 0; step < 60; ++step) {
      // The return values are ignored on purpose. Many steps are impossible where they fall, such
      // as leaving the root, and must then fail without harming text or index.
      switch (rng() % 7) {
        case 0: doc.AddChildElem(L"c", std::to_wstring(rng() % 100).c_str()); break;
        case 1: doc.AddChildElem(L"e"); break;
        case 2: doc.IntoElem(); break;
        case 3: doc.OutOfElem(); break;
        case 4: doc.FindChildElem(); break;
        case 5: doc.RemoveChildElem(); break;
        case 6:
          // Position 0 means that there is no child. The two values cover escaping and the empty
          // pair of tags.
          if (doc.GetChildPos()) doc.SetDataAt(doc.GetChildPos(), (rng() % 2) ? L"v&<" : L"");
          break;
      }
      // Checked after every step, so a failure names the edit that caused it and not one that came
      // long after.
      ASSERT_TRUE(IndexMatchesText(doc)) << round << "/" << step << "\n" << std::string(doc.GetDoc().begin(), doc.GetDoc().end());
    }
    XmlDocument fresh;
    EXPECT_TRUE(fresh.SetDocString(doc.GetDoc())) << fresh.GetResult().size();
  }
}

TEST(XmlDocumentCopy, IsDeep) {
  XmlDocument a;
  a.SetDoc(L"<r><x>1</x></r>");
  a.FindChildElem(L"x");
  XmlDocument b(a);
  // The copy takes over the positions as well as the text, so its child can be read without a new
  // search.
  EXPECT_EQ(b.GetChildData(), L"1");
  a.SetDataAt(a.GetChildPos(), L"changed");
  EXPECT_EQ(b.GetChildData(), L"1");
  EXPECT_EQ(b.GetDoc(), L"<r><x>1</x></r>");
  // Assignment replaces text and positions, so b now reads the changed value at the child position
  // of a.
  b = a;
  EXPECT_EQ(b.GetChildData(), L"changed");
}

TEST(XmlBuild, LargeDocumentGrowsTheIndexAcrossSegments) {
  XmlDocument doc;
  doc.AddElem(L"r");
  // Each child goes in after the current one and becomes current itself, so the numbers stand in
  // ascending order.
  for (int i = 0; i < 70000; ++i) ASSERT_TRUE(doc.AddChildElem(L"i", i));
  XmlDocument parsed;
  ASSERT_TRUE(parsed.SetDocString(doc.GetDoc()));
  int count = 0;
  while (parsed.FindChildElem(L"i")) {
    // Children are found in order, so hit number 69999, counted from 0, has to carry the last
    // number written.
    if (count == 69999) { EXPECT_EQ(parsed.GetChildData(), L"69999"); }
    ++count;
  }
  EXPECT_EQ(count, 70000);
  // Checked once at the end, since a full comparison after each of the 70,000 additions would take
  // far too long.
  EXPECT_TRUE(IndexMatchesText(doc));
}

}  // namespace
