/*
 * Converts between wide text and bytes in a named encoding, and helps find that encoding. ToWide
 * and FromWide map the name to a code page with EncodingCodePage, then take one of four routes:
 * UTF-32 here, UTF-8 or GBK through the platform, or iconv for the rest. The iconv route passes
 * through UTF-32LE, which Utf32ToWide and WideToUtf32 join to the wide text. An empty or unknown
 * name, or a page iconv cannot open, ends in GBK, so a bad name never fails a conversion. The
 * detection functions convert nothing; callers run them first to choose a name.
 */
#include "XmlEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "XmlScanner.h"
#include "platform/win/CodePage.h"

namespace xmlenc {
namespace {

// EncodingCodePage searches the rows by halves in strcmp order, where "-" comes before digits and
// digits before "_": iso-8859-1, iso8859-1, iso_8859-1. A new row in the wrong place can hide
// itself and others.
struct CodePageName {
  const char* name;
  int codePage;
};

// Encoding names (lower case, sorted) and their code pages.
constexpr CodePageName kCodePages[] = {
    {"437", 437}, {"_iso-2022-jp", 50221}, {"_iso-2022-jp$sio", 50222}, {"ansi_x3.4-1968", 20127},
    {"ansi_x3.4-1986", 20127}, {"arabic", 28596}, {"ascii", 20127}, {"asmo-708", 708}, {"big5", 950},
    {"chinese", 936}, {"cn-big5", 950}, {"cn-gb", 936}, {"codepage437", 437}, {"cp1026", 1026},
    {"cp1256", 1256}, {"cp367", 20127}, {"cp437", 437}, {"cp500", 775}, {"cp819", 28591}, {"cp852", 852},
    {"cp866", 866}, {"cp870", 870}, {"csascii", 20127}, {"csbig5", 950}, {"cseuckr", 51949},
    {"cseucpkdfmtjapanese", 51932}, {"csgb2312", 936}, {"csgb231280", 936}, {"csiso", 28593},
    {"csiso2022jp", 50221}, {"csiso2022kr", 50225}, {"csiso58gb231280", 936}, {"csisolatin2", 28592},
    {"csisolatin4", 28594}, {"csisolatin5", 28595}, {"csisolatinarabic", 28596},
    {"csisolatincyrillic", 28595}, {"csisolatingreek", 28597}, {"csisolatinhebrew", 28598},
    {"cskoi8r", 20866}, {"csksc56011987", 949}, {"cspc8", 437}, {"csshiftjis", 932},
    {"csunicode11utf7", 65000}, {"cswindows31j", 932}, {"cyrillic", 28595}, {"dos-720", 720},
    {"dos-862", 862}, {"dos-874", 874}, {"ebcdic-cp-us", 37}, {"ecma-114", 28596}, {"ecma-118", 28597},
    {"elot_928", 28597}, {"euc-cn", 51936}, {"euc-jp", 51932}, {"euc-kr", 949},
    {"extended_unix_code_packed_format_for_japanese", 51932}, {"gb2312", 936}, {"gb2312-80", 936},
    {"gb231280", 936}, {"gb_2312-80", 936}, {"gbk", 936}, {"greek", 28597}, {"greek8", 28597},
    {"hebrew", 28598}, {"hz-gb-2312", 52936}, {"ibm367", 20127}, {"ibm437", 437}, {"ibm737", 737},
    {"ibm775", 775}, {"ibm819", 28591}, {"ibm850", 850}, {"ibm852", 852}, {"ibm857", 857}, {"ibm861", 861},
    {"ibm866", 866}, {"ibm869", 869}, {"iso-2022-jp", 50220}, {"iso-2022-kr", 50225}, {"iso-8859-1", 28591},
    {"iso-8859-11", 874}, {"iso-8859-15", 28605}, {"iso-8859-2", 28592}, {"iso-8859-3", 28593},
    {"iso-8859-4", 28594}, {"iso-8859-5", 28595}, {"iso-8859-6", 28596}, {"iso-8859-7", 28597},
    {"iso-8859-8", 28598}, {"iso-8859-8-i", 38598}, {"iso-8859-9", 28599}, {"iso-ir-100", 28591},
    {"iso-ir-101", 28592}, {"iso-ir-109", 28593}, {"iso-ir-110", 28594}, {"iso-ir-126", 28597},
    {"iso-ir-127", 28596}, {"iso-ir-138", 28598}, {"iso-ir-144", 28595}, {"iso-ir-148", 28599},
    {"iso-ir-149", 949}, {"iso-ir-58", 936}, {"iso-ir-6", 1252}, {"iso-ir-6us", 20127}, {"iso646-us", 20127},
    {"iso8859-1", 28591}, {"iso8859-2", 28592}, {"iso_646.irv:1991", 20127}, {"iso_8859-1", 28591},
    {"iso_8859-15", 28605}, {"iso_8859-1:1987", 28591}, {"iso_8859-2", 28592}, {"iso_8859-2:1987", 28592},
    {"iso_8859-3", 28593}, {"iso_8859-3:1988", 28593}, {"iso_8859-4", 28594}, {"iso_8859-4:1988", 28594},
    {"iso_8859-5", 28595}, {"iso_8859-5:1988", 28595}, {"iso_8859-6", 28596}, {"iso_8859-6:1987", 28596},
    {"iso_8859-7", 28597}, {"iso_8859-7:1987", 28597}, {"iso_8859-8", 28598}, {"iso_8859-8-i", 1255},
    {"iso_8859-8:1988", 28598}, {"iso_8859-9", 28599}, {"iso_8859-9:1989", 28599}, {"johab", 1361},
    {"koi", 20866}, {"koi8", 20866}, {"koi8-r", 20866}, {"koi8-ru", 21866}, {"koi8-u", 21866},
    {"koi8r", 20866}, {"korean", 949}, {"ks_c_5601", 949}, {"ks_c_5601-1987", 949}, {"ks_c_5601-1989", 949},
    {"ks_c_5601_1987", 949}, {"ksc5601", 949}, {"ksc_5601", 949}, {"l1", 28591}, {"l2", 28592}, {"l3", 28593},
    {"l4", 28594}, {"l5", 28595}, {"l9", 28605}, {"latin1", 28591}, {"latin2", 28592}, {"latin3", 28593},
    {"latin4", 28594}, {"latin5", 28599}, {"latin9", 28605}, {"logical", 38598}, {"macintosh", 10000},
    {"ms_kanji", 932}, {"shift-jis", 932}, {"shift_jis", 932}, {"tis-620", 874}, {"unicode", 1200},
    {"unicode-1-1-utf-7", 65000}, {"unicode-1-1-utf-8", 65001}, {"unicode-2-0-utf-8", 65001},
    {"unicodefffe", 1201}, {"us", 1252}, {"us-ascii", 20127}, {"utf-16", 1200}, {"utf-7", 65000},
    {"utf-8", 65001}, {"visual", 28598}, {"windows-1250", 1250}, {"windows-1251", 1251},
    {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255},
    {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258}, {"windows-874", 874},
    {"x-ansi", 1252}, {"x-chinese-cns", 20000}, {"x-chinese-eten", 20002}, {"x-cp1250", 1250},
    {"x-cp1251", 1251}, {"x-ebcdic-arabic", 420}, {"x-ebcdic-cp-us-euro", 1140},
    {"x-ebcdic-cyrillicrussian", 20880}, {"x-ebcdic-cyrillicserbianbulgarian", 21025},
    {"x-ebcdic-denmarknorway", 20277}, {"x-ebcdic-denmarknorway-euro", 1142},
    {"x-ebcdic-finlandsweden", 20278}, {"x-ebcdic-finlandsweden-euro", 1143}, {"x-ebcdic-france", 1143},
    {"x-ebcdic-france-euro", 1147}, {"x-ebcdic-germany", 20273}, {"x-ebcdic-germany-euro", 1143},
    {"x-ebcdic-greek", 20423}, {"x-ebcdic-greekmodern", 875}, {"x-ebcdic-hebrew", 20424},
    {"x-ebcdic-icelandic", 20873}, {"x-ebcdic-icelandic-euro", 1149}, {"x-ebcdic-international-euro", 1148},
    {"x-ebcdic-italy", 20280}, {"x-ebcdic-italy-euro", 1144}, {"x-ebcdic-japaneseandjapaneselatin", 50939},
    {"x-ebcdic-japaneseandkana", 50930}, {"x-ebcdic-japaneseanduscanada", 50931},
    {"x-ebcdic-japanesekatakana", 20290}, {"x-ebcdic-koreanandkoreanextended", 50933},
    {"x-ebcdic-koreanextended", 20833}, {"x-ebcdic-simplifiedchinese", 50935}, {"x-ebcdic-spain", 20284},
    {"x-ebcdic-spain-euro", 1145}, {"x-ebcdic-thai", 20838}, {"x-ebcdic-traditionalchinese", 50937},
    {"x-ebcdic-turkish", 20905}, {"x-ebcdic-uk", 20285}, {"x-ebcdic-uk-euro", 1146}, {"x-euc", 51932},
    {"x-euc-cn", 51936}, {"x-euc-jp", 51932}, {"x-europa", 29001}, {"x-ia5", 20105}, {"x-ia5-german", 20106},
    {"x-ia5-norwegian", 20108}, {"x-ia5-swedish", 20107}, {"x-iscii-as", 57006}, {"x-iscii-be", 57003},
    {"x-iscii-de", 57002}, {"x-iscii-gu", 57010}, {"x-iscii-ka", 57008}, {"x-iscii-ma", 57009},
    {"x-iscii-or", 57007}, {"x-iscii-pa", 57011}, {"x-iscii-ta", 57004}, {"x-iscii-te", 57005},
    {"x-mac-arabic", 10004}, {"x-mac-ce", 10029}, {"x-mac-chinesesimp", 10008}, {"x-mac-chinesetrad", 10002},
    {"x-mac-cyrillic", 10007}, {"x-mac-greek", 10006}, {"x-mac-hebrew", 10005}, {"x-mac-icelandic", 10079},
    {"x-mac-japanese", 10001}, {"x-mac-korean", 10003}, {"x-mac-turkish", 10081}, {"x-ms-cp932", 932},
    {"x-sjis", 932}, {"x-unicode-2-0-utf-7", 65000}, {"x-unicode-2-0-utf-8", 65001}, {"x-x-big5", 950},
};

// U+FEFF as each encoding writes it. The arrays have no terminator, so kByteOrderMarks carries
// their lengths.
const unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
const unsigned char kUtf16LeBom[] = {0xFF, 0xFE};
const unsigned char kUtf16BeBom[] = {0xFE, 0xFF};

// iconv's name of a code page that the platform's own conversions (GBK, UTF-8) leave out.
std::string IconvName(int codePage) {
  switch (codePage) {
    // The byte order is spelled out because plain UTF-16 would let iconv expect or write a mark.
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 10000: return "MACINTOSH";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 50220: case 50221: case 50222: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 51932: return "EUC-JP";
    case 51936: return "EUC-CN";
    case 51949: return "EUC-KR";
    case 65000: return "UTF-7";
    case 20932: return "EUC-JP";
    default: break;
  }
  // 28590 is subtracted to get the part number: 28592 is ISO-8859-2 and 28605 is ISO-8859-15.
  if (codePage >= 28591 && codePage <= 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
  // 20866 falls inside the last range, so the switch has to catch it first; 1140 becomes IBM1140.
  if (codePage == 37 || codePage == 500 || codePage == 875 || codePage == 1026 || (codePage >= 1140 && codePage <= 1149) ||
      (codePage >= 20273 && codePage <= 20905))
    return "IBM" + std::to_string(codePage);
  return "CP" + std::to_string(codePage);
}

// Converts with iconv; false when the page is unknown to it. Unconvertible input is
// replaced (U+FFFD or '?') and reported through `lost`.
bool IconvConvert(const char* from, const char* to, const char* in, std::size_t inSize, std::string& out, bool& lost,
                  const char* replacement, std::size_t replacementSize, std::size_t unit) {
  // iconv_open takes the target first, the reverse of this function's parameters. A failure here
  // is the sole way to return false, and it leaves out and lost untouched for the caller's
  // fallback.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char buffer[4096];
  char* input = const_cast<char*>(in);
  std::size_t left = inSize;
  // iconv moves input and left forward itself. When buffer fills up it reports E2BIG, and the next
  // round goes on from there with an empty buffer.
  while (left > 0) {
    char* output = buffer;
    std::size_t room = sizeof buffer;
    std::size_t r = iconv(cd, &input, &left, &output, &room);
    // Whatever was converted before a bad character is stored first, so the replacement lands in
    // its place.
    out.append(buffer, static_cast<std::size_t>(output - buffer));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      lost = true;  // EILSEQ or EINVAL: skip one unit of input
      out.append(replacement, replacementSize);
      // One unit is a byte for encoded input and four bytes for UTF-32; skipping less of UTF-32
      // would misalign all that follows. left is above 0 here, so each error still moves forward
      // by at least one byte.
      std::size_t skip = std::min(left, unit);
      input += skip;
      left -= skip;
    }
  }
  iconv_close(cd);
  return true;
}

std::wstring Utf32ToWide(const std::string& bytes) {
  std::wstring out;
  // Bytes after the last full group of four are dropped.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    // Low byte first: AC 20 00 00 is 20AC. The top byte is widened before its shift, since 0x80 or
    // more moved up 24 bits does not fit an int.
    uint32_t c = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24;
    out += (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? L'\uFFFD' : static_cast<wchar_t>(c);
  }
  return out;
}

std::string WideToUtf32(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    // Writes 20AC as AC 20 00 00. Values are not checked, so a surrogate goes out as it is.
    for (int b = 0; b < 4; ++b) out += static_cast<char>((c >> (8 * b)) & 0xFF);
  }
  return out;
}

}  // namespace

// Load ORs docFlag into the document's flags and Save tests it, so these bits must agree with the
// MDF_ constants. The UTF-16 names have no row in kCodePages: callers convert two-byte units
// themselves.
const ByteOrderMark kByteOrderMarks[3] = {
    {kUtf8Bom, 3, L"UTF-8", 0x4, 1},
    {kUtf16LeBom, 2, L"UTF-16LE", 0x1, 2},
    {kUtf16BeBom, 2, L"UTF-16BE", 0x80, 2},
};

int EncodingCodePage(const std::wstring& name) {
  if (name.empty()) return kAnsiCodePage;
  if (name.compare(0, 6, L"UTF-32") == 0) return kUtf32CodePage;
  if (name.size() >= 100) return kUnknownCodePage;
  std::string key;
  for (wchar_t c : name) {
    // The rows are plain ASCII, so a character from 128 up cannot match and must not be cut to a
    // char.
    if (c >= 128) return kUnknownCodePage;
    key += static_cast<char>((c >= L'A' && c <= L'Z') ? c + 32 : c);
  }
  // lower_bound gives the first row not below the key, which need not be equal: "utf-9" lands on
  // "visual" and gives -1.
  auto it = std::lower_bound(std::begin(kCodePages), std::end(kCodePages), key,
                             [](const CodePageName& e, const std::string& k) { return std::strcmp(e.name, k.c_str()) < 0; });
  return (it != std::end(kCodePages) && key == it->name) ? it->codePage : kUnknownCodePage;
}

std::wstring ToWide(const std::string& bytes, const std::wstring& encoding) {
  int codePage = EncodingCodePage(encoding);
  if (codePage == kUtf32CodePage) return Utf32ToWide(bytes);
  if (codePage == kUtf8CodePage) return plat::Utf8ToWide(bytes);
  // 936 is left out because GbkToWide below handles it, as it does the ANSI and unknown pages.
  if (codePage != kAnsiCodePage && codePage != kUnknownCodePage && codePage != 936) {
    std::string utf32;
    bool lost = false;
    // The replacement is U+FFFD in UTF-32LE; it holds zero bytes, so its length is passed along.
    // Bad bytes are replaced one at a time, and lost goes no further than this block.
    if (IconvConvert(IconvName(codePage).c_str(), "UTF-32LE", bytes.data(), bytes.size(), utf32, lost,
                     "\xFD\xFF\x00\x00", 4, 1))
      return Utf32ToWide(utf32);
  }
  return plat::GbkToWide(bytes);
}

std::string FromWide(const std::wstring& text, const std::wstring& encoding, bool& lost) {
  lost = false;
  int codePage = EncodingCodePage(encoding);
  if (codePage == kUtf32CodePage) return WideToUtf32(text);
  if (codePage == kUtf8CodePage) return plat::WideToUtf8(text);
  if (codePage != kAnsiCodePage && codePage != kUnknownCodePage && codePage != 936) {
    std::string utf32 = WideToUtf32(text);
    std::string out;
    // Here the input is UTF-32, so the unit is four bytes and a character the page lacks becomes
    // one "?".
    if (IconvConvert("UTF-32LE", IconvName(codePage).c_str(), utf32.data(), utf32.size(), out, lost, "?", 1, 4))
      return out;
  }
  bool ok = true;
  // Also reached when iconv cannot open the page; lost then tells about the GBK conversion.
  std::string out = plat::WideToGbk(text, &ok);
  lost = !ok;
  return out;
}

bool LooksLikeUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int follow;
    // F8 to FF start no sequence here. E4 asks for two more bytes, F0 for three.
    if ((c & 0xF8) == 0xF8) return false;
    if ((c & 0xF8) == 0xF0) follow = 3;
    else if ((c & 0xF0) == 0xE0) follow = 2;
    else follow = 1;  // 110xxxxx and, as the class decodes it, 10xxxxxx
    // A follow byte needs its top bit and must lie inside the text: C3 28 fails, and so does E4 B8
    // at the very end. Empty and pure ASCII text pass.
    for (int k = 1; k <= follow; ++k)
      if (i + k >= bytes.size() || !(static_cast<unsigned char>(bytes[i + k]) & 0x80)) return false;
    i += static_cast<std::size_t>(follow) + 1;
  }
  return true;
}

std::wstring DetectDeclaredEncoding(const std::wstring& text) {
  const wchar_t* t = text.c_str();
  const int end = static_cast<int>(text.size());
  bool inHtml = false;
  xmlscan::Token tok;
  for (int pos = 0;;) {
    xmlscan::ScanToken(t, pos, end, tok);
    // Load passes a text cut off after its head, so a tag broken at the cut is an error token and
    // means no encoding was found.
    if (tok.kind == xmlscan::kEnd || tok.kind == xmlscan::kError) return {};
    pos = tok.start + tok.length;
    // Outside HTML the first processing instruction settles the matter: without an encoding it
    // gives an empty name. Starting one character later puts "?" where FindAttribute expects "<".
    if (tok.kind == xmlscan::kProcessingInstruction && !inHtml) {
      int nameLen = xmlscan::TagNameLength(t, tok.start + 2, end);
      std::wstring value;
      if (xmlscan::EqualNoCase(t + tok.start + 2, nameLen, L"xml") &&
          xmlscan::FindAttribute(t, tok.start + 1, tok.length - 1, L"encoding", value))
        return value;
      return {};
    }
    if (tok.kind == xmlscan::kEndTag) {
      if (xmlscan::EqualNoCase(t + tok.nameStart, tok.nameLength, L"head")) return {};
      continue;
    }
    if (tok.kind != xmlscan::kStartTag) continue;
    // A root other than html means plain XML, where the declaration would have come before it.
    if (!inHtml) {
      if (!xmlscan::EqualNoCase(t + tok.nameStart, tok.nameLength, L"html")) return {};
      inHtml = true;
      continue;
    }
    if (!xmlscan::EqualNoCase(t + tok.nameStart, tok.nameLength, L"meta")) continue;
    std::wstring equiv, content;
    if (!xmlscan::FindAttribute(t, tok.start, tok.length, L"http-equiv", equiv) ||
        !xmlscan::EqualNoCase(equiv.c_str(), static_cast<int>(equiv.size()), L"Content-Type") ||
        !xmlscan::FindAttribute(t, tok.start, tok.length, L"content", content))
      continue;
    // Lowered for the search but of the same length, so at is valid in content too and the name
    // returned keeps its case.
    std::wstring lower = content;
    for (auto& c : lower)
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    std::size_t at = lower.find(L"charset");
    if (at == std::wstring::npos) return {};
    // 7 is the length of "charset". In "text/html; charset=gb2312" at is 11, the "=" is at 18, and
    // characters 19 to 24 are returned.
    std::size_t i = at + 7;
    while (i < content.size() && xmlscan::IsSpace(content[i])) ++i;
    if (i >= content.size() || content[i] != L'=') return {};
    ++i;
    while (i < content.size() && xmlscan::IsSpace(content[i])) ++i;
    std::size_t wordEnd = i;
    while (wordEnd < content.size() && !xmlscan::IsSpace(content[wordEnd]) && content[wordEnd] != L';') ++wordEnd;
    return content.substr(i, wordEnd - i);
  }
}

}  // namespace xmlenc
