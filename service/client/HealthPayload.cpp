/*
 * Reads the XML answers of the health services into caller buffers and records. The answer readers
 * build on one another: ReadCodeAndMessage decides whether there is a usable answer, and the login
 * and upload readers add their addresses after it. Bind-query lists are walked by
 * ForEachListEntry, which lends its callback a view of the current list element. Members that are
 * absent leave their target as it was, so records must be given their defaults before they are
 * read.
 */
#include "HealthPayload.h"

#include <climits>
#include <cstdio>
#include <cwchar>

#include "Base64.h"
#include "HttpClient.h"
#include "PedometerRecords.h"
#include "ServiceRecords.h"
#include "XmlDocument.h"
#include "platform/win/CodePage.h"

namespace zolvi {

// The Base64 decoder works on narrow text, so the answer is narrowed first, and the decoded bytes,
// which are in the Chinese code page, are widened again.
std::wstring DecodeBindQueryAnswer(const std::wstring& answer) {
  const std::string narrow = plat::WideToGbk(answer);
  int count = 0;
  const std::string decoded = Base64DecodeCounted(narrow.c_str(), static_cast<int>(narrow.size()), count);
  return NarrowToWideChs(decoded);
}

// Nothing is written for an answer without a result code.
bool ReadCodeAndMessage(const std::wstring& answer, char* message, int& code) {
  const AnswerReader reader(answer);
  int result = 0;
  // The code is read into a local before the message is touched, so a false return leaves both
  // outputs unchanged.
  if (!reader.Int(L"resultCode", result)) return false;
  reader.Message(message, kMessageCapacity);
  code = result;
  return true;
}

// True means only that a result code was present; the code itself may still report a failure.
bool ReadLoginAnswer(const std::wstring& answer, char* loginUrl, char* message, int& code) {
  if (!ReadCodeAndMessage(answer, message, code)) return false;
  AnswerReader(answer).Text(L"loginurl", loginUrl, kPageAddressCapacity);
  return true;
}

bool ReadUploadAnswer(const std::wstring& answer, char* url, char* hmsUrl, char* message, int& code) {
  if (!ReadCodeAndMessage(answer, message, code)) return false;
  const AnswerReader reader(answer);
  // Both addresses are read before the code is judged, so an answer with a nonzero code can fill
  // them and still return false.
  reader.Text(L"url", url, kPageAddressCapacity);
  reader.Text(L"hmsurl", hmsUrl, kPageAddressCapacity);
  return code == 0;
}

namespace {

// Holds only a reference to the document and reads whichever list element it currently stands on,
// so an entry must not be kept beyond the callback it is passed to.
class DocumentListEntry : public ListEntry {
 public:
  explicit DocumentListEntry(XmlDocument& doc) : doc_(doc) {}

  void Int(const wchar_t* name, std::int32_t& out) const override {
    std::wstring text;
    if (!Find(name, text)) return;
    // Parsing in 64 bits lets values beyond int be clamped instead of wrapped: "3000000000"
    // becomes 2147483647. Text without digits gives 0.
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
  }
  void Text(const wchar_t* name, char* buffer, std::size_t capacity) const override {
    std::wstring text;
    if (Find(name, text)) plat::CopyGbk(buffer, capacity, plat::WideToGbk(text));
  }
  void Decoded(const wchar_t* name, char* buffer, std::size_t capacity) const override {
    std::wstring text;
    if (!Find(name, text)) return;
    const std::string narrow = plat::WideToGbk(text);
    int count = 0;
    const std::string decoded = Base64DecodeCounted(narrow.c_str(), static_cast<int>(narrow.size()), count);
    // The decoded bytes are already in the buffer's code page and are copied without conversion.
    plat::CopyGbk(buffer, capacity, std::string(decoded.c_str()));  // up to the first NUL
  }

 private:
  // Enters the list element afresh for every child, so each search starts at its first.
  bool Find(const wchar_t* name, std::wstring& text) const {
    doc_.IntoElem();
    const bool found = doc_.FindChildElem(name);
    if (found) text = doc_.GetChildData();
    // Stepping out again, found or not, puts the document back on the list element, from which
    // ForEachListEntry searches for the next one.
    doc_.OutOfElem();
    return found;
  }

  XmlDocument& doc_;
};

}  // namespace

int ForEachListEntry(const std::wstring& document, const wchar_t* listName, int capacity,
                     const std::function<void(int, const ListEntry&)>& read) {
  XmlDocument doc;
  doc.SetDocString(document);
  int count = 0;
  // The capacity is tested first, so the index handed to the callback stays below it; a capacity
  // of 0 reads nothing.
  while (count < capacity && doc.FindChildElem(listName)) {
    const DocumentListEntry entry(doc);
    read(count, entry);
    ++count;
  }
  return count;
}

std::string RecordTime(const char (&date)[32], const char (&time)[32]) {
  char text[64] = {};
  // Two fields of 31 characters and the space make 63, which just fits with the terminator;
  // anything longer is cut.
  std::snprintf(text, sizeof text, "%s %s", FieldText(date).c_str(), FieldText(time).c_str());
  return text;
}

}  // namespace zolvi
