/*
 * Builds small XML request documents and picks single fields out of the XML answers. Narrow values
 * are widened as they enter the document, and the finished document is narrowed again so that it
 * can travel as one text. On the way back the answer is widened, and a reader copies each field
 * into a caller's variable or fixed buffer. A missing field leaves its destination alone, so any
 * default has to be there beforehand.
 */
#include "Payload.h"

#include <cstring>
#include <cwchar>
#include <climits>
#include <ctime>

#include "Base64.h"
#include "PedometerRecords.h"
#include "ServiceRecords.h"
#include "XmlDocument.h"
#include "platform/win/CodePage.h"

namespace zolvi {

namespace {

// A narrow text of the thread's ANSI code page as wide text; false when it does not
// convert.
bool ToWide(const char* narrow, std::wstring& wide) {
  bool ok = true;
  wide = plat::GbkToWide(narrow ? narrow : "", &ok);
  return ok;
}

std::string ToNarrow(const std::wstring& wide) { return plat::WideToGbk(wide); }

}  // namespace

Payload::Payload(const wchar_t* root) : doc_(std::make_unique<XmlDocument>()) {
  // Keeps the low 32 bits of the seconds count as a signed number: 2147483648 is written as
  // -2147483648. The text is fixed here, so one builder sends the same value however often
  // SequenceId() is called.
  sequenceId_ = std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr))));
  doc_->AddElem(root, nullptr, 0);
}

// Defined here because the header only forward-declares XmlDocument, and unique_ptr needs the
// complete type to delete it.
Payload::~Payload() = default;

Payload& Payload::Text(const wchar_t* name, const char* narrow) {
  std::wstring wide;
  if (!ToWide(narrow, wide)) wide.clear();
  doc_->AddChildElem(name, wide.c_str());
  return *this;
}

Payload& Payload::Wide(const wchar_t* name, const wchar_t* value) {
  doc_->AddChildElem(name, value);
  return *this;
}

Payload& Payload::Number(const wchar_t* name, int value) {
  doc_->AddChildElem(name, value);
  return *this;
}

Payload& Payload::DeviceType(const MachineInfo& info) { return Text(L"deviceType", FieldText(info.model)); }

Payload& Payload::DeviceSerial(const MachineInfo& info, bool base64) {
  return Text(L"deviceserial", base64 ? SerialBase64(info) : FieldText(info.serialNumber));
}

Payload& Payload::Enter(const wchar_t* name) {
  doc_->AddChildElem(name);
  doc_->IntoElem();
  return *this;
}

Payload& Payload::Leave() {
  doc_->OutOfElem();
  return *this;
}

std::wstring Payload::Doc() const { return doc_->GetDoc(); }

std::string Base64Text(const char* text) {
  if (!text) return std::string();
  return Base64Encode(text, static_cast<int>(std::strlen(text)));
}

std::string AccountText(const wchar_t* text) {
  if (!text) return std::string();
  // The limit applies to the code-page bytes before encoding; the Base64 result may be longer.
  char buffer[kAccountTextBytes + 1] = {};
  plat::CopyGbk(buffer, sizeof buffer, plat::WideToGbk(text));
  return Base64Text(buffer);
}

int ComputerTimeZoneHours() {
  tzset();
  const long biasMinutes = ::timezone / 60;  // minutes west of UTC, standard time
  // UTC+5:30 has timezone -19800, so -330 minutes and then 5; UTC-3:30 gives 210 and then -3.
  return static_cast<int>(biasMinutes / -60);
}

std::string PayloadToNarrow(const std::wstring& payload) { return ToNarrow(payload); }

std::wstring AnswerToWide(const char* out) {
  std::wstring wide;
  ToWide(out, wide);
  return wide;
}

bool AnswerReader::Find(const wchar_t* name, std::wstring& text) const {
  // A local document leaves no search position behind, so fields can be read in any order.
  XmlDocument doc;
  doc.SetDocString(answer_);
  if (!doc.FindChildElem(name)) return false;
  text = doc.GetChildData();
  return true;
}

bool AnswerReader::Int(const wchar_t* name, int& out) const {
  std::wstring text;
  if (!Find(name, text)) return false;
  const long long value = std::wcstoll(text.c_str(), nullptr, 10);
  // Clamped, not wrapped: "3000000000" gives 2147483647. Text without digits gives 0 and still
  // counts as found.
  out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
  return true;
}

void AnswerReader::Decoded(const wchar_t* name, char* buffer, std::size_t capacity) const {
  std::wstring text;
  if (!Find(name, text) || !buffer || capacity == 0) return;
  const std::string narrow = ToNarrow(text);
  int count = 0;
  const std::string decoded = Base64DecodeCounted(narrow.c_str(), static_cast<int>(narrow.size()), count);
  plat::CopyGbk(buffer, capacity, std::string(decoded.c_str()));  // up to the first NUL
}

void AnswerReader::Text(const wchar_t* name, char* buffer, std::size_t capacity) const {
  std::wstring text;
  if (!Find(name, text) || !buffer || capacity == 0) return;
  plat::CopyGbk(buffer, capacity, ToNarrow(text));
}

}  // namespace zolvi
