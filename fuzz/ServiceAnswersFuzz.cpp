// The service's answers as the service client reads them: Base64 in both decoders, the
// JSON answers of the pedometer requests (walking periods, prescriptions, the common
// answer rule, the bind query's Base64 of JSON and the upload's answer), the pedometer's
// single-text SOAP answers, the bind-query and upload answers of the health services
// (Base64 of an XML document in the Chinese code page) and the server's last-upload time.
#include <string>
#include <vector>

#include "Base64.h"
#include "FuzzInput.h"
#include "HealthBindRecords.h"
#include "HealthPayload.h"
#include "JsonAnswer.h"
#include "Payload.h"
#include "PedometerAnswers.h"
#include "PedometerPayloads.h"
#include "ServiceRecords.h"
#include "ZolviControl.h"

namespace {

// One control for the process, as the client's main window keeps one: a control keeps its
// HTTP client until the process ends, so one per input grew the heap on every run.
CZolviControl& Control() {
  static CZolviControl* const control = new CZolviControl();
  return *control;
}

void Base64(const fuzz::Input& in) {
  const std::string text = in.Text();
  Base64Decode(text);
  int count = 0;
  Base64DecodeCounted(text.c_str(), static_cast<int>(text.size()), count);
}

void JsonAnswers(const fuzz::Input& in) {
  Json::Value root;
  char message[zolvi::kMessageCapacity] = {};
  if (zolvi::ParseJson(zolvi::CutToBraces(in.Text()), root)) {
    // The client's calls run these inside LoggedCall, which turns the exception of a
    // member of the wrong kind into a failed request.
    try {
      zolvi::ResultCode(root);
      for (const std::string& name : root.isObject() ? root.getMemberNames() : std::vector<std::string>()) {
        zolvi::DecimalValue(root[name]);
        zolvi::CopyOut(message, zolvi::TextOf(root[name]));
      }
    } catch (const std::exception&) {
    }
  }
  CZolviControl& control = Control();
  GixBindQueryInfo bind{};
  DAY3NIGHT4 periods{};
  int code = 0;
  try {
    control.GixDay3Night4DeSerialization(in.Text(), bind, periods, message, code);
  } catch (const std::exception&) {
  }
  int status = 0;
  PrescriptionInfo current{}, next{};
  try {
    control.GixRecipesDeSerialization(status, &current, &next, in.Text(), message, code);
  } catch (const std::exception&) {
  }
}

// The pedometer road's bind query and upload answers, into the records the road keeps.
void PedometerAnswers(const fuzz::Input& in) {
  const std::string answer = in.Text();
  GixBindQueryInfo bind{};
  int code = -1;
  fuzz::Guarded([&] { return zolvi::ReadBindQueryAnswer(answer, bind, code); });
  fuzz::ExpectTerminated(bind.respMsg);
  fuzz::ExpectTerminated(bind.lastuploadTime);
  fuzz::ExpectTerminated(bind.timezone);
  fuzz::ExpectTerminated(bind.nickname);
  fuzz::ExpectTerminated(bind.accessToken);
  fuzz::ExpectTerminated(bind.servertime);
  char page[zolvi::kPageAddressCapacity] = {}, hms[zolvi::kPageAddressCapacity] = {};
  char message[zolvi::kMessageCapacity] = {};
  fuzz::Guarded([&] { return zolvi::ReadUploadAnswer(answer, page, hms, message, code); });
  fuzz::ExpectTerminated(page);
  fuzz::ExpectTerminated(hms);
  fuzz::ExpectTerminated(message);
}

// The pedometer's single-text SOAP answers, into buffers of the callers' sizes.
void PedometerSoapAnswers(const fuzz::Input& in) {
  const std::wstring answer = zolvi::AnswerToWide(in.Text().c_str());
  char message[zolvi::kMessageCapacity] = {}, login[zolvi::kPageAddressCapacity] = {};
  int code = -1;
  bool (*const readers[])(std::wstring, char*, int&) = {RegistUsrDeSerialization, BindUsrDeSerialization,
                                                        BasicInfoSyncDeSerialization, SyncRecipeDeSerialization,
                                                        LogUploadDeSerialization};
  for (auto read : readers) {
    fuzz::Guarded([&] { return read(answer, message, code); });
    fuzz::ExpectTerminated(message);
  }
  fuzz::Guarded([&] { return AutoLogOnDeSerialization(answer, login, message, code); });
  fuzz::ExpectTerminated(login);
  fuzz::ExpectTerminated(message);
}

void HealthAnswers(const fuzz::Input& in) {
  const std::wstring answer = zolvi::AnswerToWide(in.Text().c_str());
  const std::wstring document = zolvi::DecodeBindQueryAnswer(answer);
  char message[zolvi::kMessageCapacity] = {};
  char url[zolvi::kPageAddressCapacity] = {}, hms[zolvi::kPageAddressCapacity] = {};
  int code = 0;
  zolvi::ReadCodeAndMessage(document, message, code);
  BloodBindQueryInfo blood[zolvi::kBloodBindEntries];
  WeghtBindQueryInfo weight[zolvi::kWeightBindEntries];
  zolvi::ReadBindEntries(document, L"bloodQueryList", blood, zolvi::kBloodBindEntries);
  zolvi::ReadBindEntries(document, L"weightQueryList", weight, zolvi::kWeightBindEntries);
  zolvi::ReadUploadAnswer(answer, url, hms, message, code);
  zolvi::ReadLoginAnswer(answer, url, message, code);
}

// The server's last-upload time against the records read from a device.
void LastUpload(const fuzz::Input& in) {
  std::vector<CommhosuInfo> days(31);
  for (int i = 0; i < 31; ++i) std::snprintf(days[static_cast<std::size_t>(i)].walkdate, 16, "202403%02d", i + 1);
  int count = 31;
  try {
    Control().RemoveDayDataByLastUptime(days.data(), count, in.Text().c_str(), in.pick);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  switch (in.pick % 6) {
    case 0: Base64(in); break;
    case 1: JsonAnswers(in); break;
    case 2: HealthAnswers(in); break;
    case 3: LastUpload(in); break;
    case 4: PedometerAnswers(in); break;
    default: PedometerSoapAnswers(in);
  }
  return 0;
}
