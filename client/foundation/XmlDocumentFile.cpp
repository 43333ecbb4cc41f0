// Loading and saving XmlDocument as a file, with byte-order marks and encodings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "XmlDocument.h"
#include "XmlEncoding.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"

namespace {

// Without a byte-order mark, Load looks for a declared encoding in this many leading bytes; a
// declaration that ends further in is not found.
constexpr std::size_t kSniffBytes = 1024;
constexpr std::size_t kMaxErrorText = 100;

// The system's message for an error number: its first line, at most 100 characters.
std::wstring SystemErrorText(int error) {
  // This is the GNU strerror_r: it returns the text, which may lie outside buffer, so the result
  // is read and not buffer itself.
  char buffer[256];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  std::string line(text);
  line = line.substr(0, line.find_first_of("\r\n"));
  if (line.size() > kMaxErrorText) line.resize(kMaxErrorText);
  return plat::Utf8ToWide(line);
}

// fread gives 0 both at the end and on an error, so ferror decides the result. An empty file
// succeeds with nothing appended; after an error the bytes read so far stay in the string.
bool ReadAll(FILE* file, std::string& bytes) {
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  return !std::ferror(file);
}

std::wstring Number(long long n) { return std::to_wstring(n); }

// UTF-16 units to wide text; pairs become one code point, since wchar_t holds it whole.
std::wstring Utf16ToWide(const std::vector<uint16_t>& units) {
  std::wstring out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 1F600. A surrogate without its partner
    // passes through as it is.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

std::vector<uint16_t> WideToUtf16(const std::wstring& text) {
  std::vector<uint16_t> units;
  units.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    // The reverse of Utf16ToWide: 1F600 less 0x10000 is F600, whose upper ten bits 3D and lower
    // ten bits 200 make D83D DE00. Lone surrogates stay single units.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(c > 0x10FFFF ? 0xFFFD : c));
    }
  }
  return units;
}

}  // namespace

bool XmlDocument::Load(const wchar_t* fileName) {
  // The mark flags describe the file last loaded and Save picks its mark from them, so they are
  // cleared before anything can fail.
  m_nDocFlags &= ~(MDF_UTF16LEFILE | MDF_UTF8PREAMBLE | MDF_UTF16BEFILE);
  FILE* file = fileName ? std::fopen(plat::NativePath(fileName).c_str(), "rb") : nullptr;
  std::string bytes;
  bool readOk = file && ReadAll(file, bytes);
  int error = file ? (readOk ? 0 : EIO) : (fileName ? errno : ENOENT);
  if (file) std::fclose(file);
  if (!readOk || bytes.size() > kMaxDocLength) {
    // Nothing of the old document stays: empty text, empty index, no positions.
    m_strDoc.clear();
    ResetIndex(8);
    ResetPositions();
    m_strResult = SystemErrorText(bytes.size() > kMaxDocLength ? EFBIG : error);
    return false;
  }

  std::wstring encoding;
  bool fromBom = false;
  int unitSize = 1;
  std::size_t pos = 0;
  for (const auto& bom : xmlenc::kByteOrderMarks) {
    if (bytes.size() >= static_cast<std::size_t>(bom.length) && std::memcmp(bytes.data(), bom.bytes, static_cast<std::size_t>(bom.length)) == 0) {
      encoding = bom.encoding;
      fromBom = true;
      unitSize = bom.unitSize;
      m_nDocFlags |= bom.docFlag;
      pos = static_cast<std::size_t>(bom.length);
      break;
    }
  }
  if (!fromBom) {
    std::string head = bytes.substr(0, kSniffBytes);
    encoding = xmlenc::DetectDeclaredEncoding(plat::Utf8ToWide(head));
    // Markup without a declaration is taken as UTF-8, so the guess by content further down is left
    // for text that does not start with an angle bracket.
    if (encoding.empty() && !bytes.empty() && bytes[0] == '<') encoding = L"UTF-8";
  }
  bool knownEarly = !encoding.empty();

  std::wstring report;
  std::wstring text;
  const std::size_t remaining = bytes.size() - pos;
  if (remaining == 0) {
    report = knownEarly ? encoding + (fromBom ? L" BOM +" : L"") + L" " : L"ANSI ";
    report += L"0 length ";
  } else if (unitSize == 2) {
    std::vector<uint16_t> units;
    // count includes zero units, which are dropped from the text but reported. Seven remaining
    // bytes give three units; the odd last byte is not read.
    std::size_t count = remaining / 2;
    long long nulls = 0;
    bool bigEndian = (m_nDocFlags & MDF_UTF16BEFILE) != 0;
    for (std::size_t i = 0; i < count; ++i) {
      auto b0 = static_cast<unsigned char>(bytes[pos + 2 * i]);
      auto b1 = static_cast<unsigned char>(bytes[pos + 2 * i + 1]);
      // Built from single bytes, so the host's own byte order plays no part: 00 3C is 003C when
      // big-endian, 3C00 otherwise.
      uint16_t u = bigEndian ? static_cast<uint16_t>(b0 << 8 | b1) : static_cast<uint16_t>(b1 << 8 | b0);
      if (u == 0) {
        ++nulls;
        continue;
      }
      units.push_back(u);
    }
    text = Utf16ToWide(units);
    report = encoding + L" BOM + length " + Number(static_cast<long long>(count)) + L" ";
    if (nulls) report += L"(" + Number(nulls) + L" nulls removed) ";
    if (bigEndian) report += L"endian swap ";
    report += L"to " + Number(static_cast<long long>(text.size())) + L" wide chars ";
  } else {
    std::string body;
    body.reserve(remaining);
    long long nulls = 0;
    for (std::size_t i = pos; i < bytes.size(); ++i) {
      if (bytes[i] == 0)
        ++nulls;
      else
        body += bytes[i];
    }
    bool detected = false;
    // The whole body is tested, not just its head. If it fails, encoding stays empty and ToWide
    // reads the bytes as GBK; the report mentions the detection in both cases.
    if (!knownEarly) {
      detected = true;
      if (xmlenc::LooksLikeUtf8(body)) encoding = L"UTF-8";
    }
    text = xmlenc::ToWide(body, encoding);
    if (knownEarly)
      report = encoding + (fromBom ? L" BOM +" : L"") + L" ";
    else
      report = encoding.empty() ? L"ANSI " : encoding + L" ";
    report += L"length " + Number(static_cast<long long>(remaining)) + L" ";
    if (nulls) report += L"(" + Number(nulls) + L" nulls removed) ";
    if (detected) report += L"(used UTF-8 detection) ";
    report += L"to " + Number(static_cast<long long>(text.size())) + L" wide chars ";
  }
  m_strDoc = std::move(text);
  m_strResult = report;
  return ParseDoc();
}

bool XmlDocument::Save(const wchar_t* fileName) {
  if (!fileName) return false;
  uint32_t flags = m_nDocFlags | MDF_WRITEFILE;
  std::wstring report;
  std::wstring encoding;
  std::string bytes;
  int unitSize = 1;
  for (const auto& bom : xmlenc::kByteOrderMarks) {
    if (!(flags & bom.docFlag)) continue;
    bytes.assign(reinterpret_cast<const char*>(bom.bytes), static_cast<std::size_t>(bom.length));
    if (bom.unitSize == 2) {
      unitSize = 2;
      encoding = bom.encoding;
      report = encoding + L" BOM + ";
    }
    break;
  }
  // A UTF-16 mark has already fixed the encoding; otherwise the text's own declaration decides,
  // then a leading angle bracket. A name left empty makes FromWide write GBK.
  if (encoding.empty() && !m_strDoc.empty()) {
    encoding = xmlenc::DetectDeclaredEncoding(m_strDoc);
    if (encoding.empty() && m_strDoc[0] == L'<') encoding = L"UTF-8";
    if (!encoding.empty()) report += encoding + L" ";
  }
  if (m_strDoc.empty()) {
    report += L"0 length ";
  } else if (unitSize == 2) {
    bool bigEndian = (flags & MDF_UTF16BEFILE) != 0;
    std::vector<uint16_t> units = WideToUtf16(m_strDoc);
    for (uint16_t u : units) {
      unsigned char lo = static_cast<unsigned char>(u & 0xFF), hi = static_cast<unsigned char>(u >> 8);
      bytes += static_cast<char>(bigEndian ? hi : lo);
      bytes += static_cast<char>(bigEndian ? lo : hi);
    }
    if (bigEndian) report += L"endian swap ";
    report += L"length " + Number(static_cast<long long>(units.size())) + L" ";
  } else {
    bool lost = false;
    // A lossy conversion does not fail the save; it shows in the result text alone.
    std::string converted = xmlenc::FromWide(m_strDoc, encoding, lost);
    bytes += converted;
    report += L"length " + Number(static_cast<long long>(converted.size())) + L" ";
    report += L"from wide length " + Number(static_cast<long long>(m_strDoc.size())) + L" ";
    if (lost) report += L"(chars lost in conversion!) ";
  }

  // Written beside the target and renamed over it, so a failed save leaves the old file whole.
  std::string target = plat::NativePath(fileName);
  // mkstemp needs the six X at the end and writes the real name over them. The temporary sits in
  // the target's directory because rename works within one file system.
  std::string temp = target + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  bool ok = fd >= 0;
  int error = ok ? 0 : errno;
  // mkstemp creates the file with mode 0600, so it is given 0644 less the umask. The umask can be
  // read just by setting it, hence the set and restore.
  if (ok) {
    ::fchmod(fd, 0644 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from written. An interrupted call
    // is repeated; a return of 0 is treated as a full disk, which keeps the loop from spinning.
    while (ok && written < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        error = n < 0 ? errno : ENOSPC;
      } else {
        written += static_cast<std::size_t>(n);
      }
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) {
      ok = false;
      error = errno;
    }
    if (::close(fd) != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
      ok = false;
      error = errno;
    }
    if (!ok) ::unlink(temp.c_str());
  }
  m_nDocFlags = flags & ~(MDF_READFILE | MDF_WRITEFILE | MDF_APPENDFILE);
  m_strResult = ok ? report : SystemErrorText(error);
  return ok;
}
