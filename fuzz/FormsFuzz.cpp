// Forms a user fills with any text: the account page's checks, the proxy settings (their
// checks, the application's fixed copies and the stored settings) and the health
// calculators (their checks and formulas). The input's texts are UTF-8, separated by
// zero bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "HealthCalculatorDlg.h"
#include "HealthFormulas.h"
#include "RegisterFormRules.h"
#include "ServiceSettings.h"
#include "ZolviProxySet.h"

namespace {

std::vector<std::wstring> Texts(const fuzz::Input& in, int count) {
  std::vector<std::wstring> texts;
  for (const std::string& part : in.Fields('\0', count - 1)) texts.push_back(fuzz::Input::Wide(part));
  return texts;
}

void Account(const fuzz::Input& in) {
  const std::vector<std::wstring> t = Texts(in, 4);
  const int mode = 1 + in.pick % 3, deviceType = (in.pick >> 2) % 8;
  regform::AnsiLength(t[0]);
  regform::NameCharactersOk(t[0]);
  regform::NameLeft(mode, t[0], t[3]);
  regform::PhoneLeft(mode, t[1]);
  regform::CodeLeft(deviceType, t[2]);
  regform::SendCodeAllowed(mode, t[1]);
  regform::CheckSendCode(t[0], t[1]);
  regform::CheckSubmit(mode, deviceType, t[0], t[1], t[2], t[3]);
}

// The save of the proxy dialog: its checks, then the settings and the application's
// copies (32 and 16 bytes). The edits hold at most 31 and 15 characters, typed or pasted.
void Proxy(const fuzz::Input& in) {
  std::vector<std::wstring> t = Texts(in, 2);
  t[0].resize(std::min<std::size_t>(t[0].size(), ZolviProxySet::kAddressChars));
  t[1].resize(std::min<std::size_t>(t[1].size(), ZolviProxySet::kPortChars));
  const int state = in.pick % 8;
  ZolviProxySet::RefusalFor(CString(t[0].c_str()), CString(t[1].c_str()), state);
  char host[32], port[16];
  std::memset(host, 'x', sizeof host);
  std::memset(port, 'x', sizeof port);
  svc::ProxyTextToAnsi(t[0], host, sizeof host);
  svc::ProxyTextToAnsi(t[1], port, sizeof port);
  fuzz::ExpectTerminated(host);
  fuzz::ExpectTerminated(port);
  if (in.pick & 0x80) {
    // What is stored reads back as written, and the proxies' reading keeps to its buffer.
    const svc::ProxyWrites writes = svc::WriteStoredProxy(1, t[0], t[1]);
    const svc::StoredProxy stored = svc::ReadStoredProxy();
    if (writes.host && (!stored.hasHost || stored.host != CString(t[0].c_str()).GetString()))
      fuzz::Fail("the proxy host does not read back");
    const svc::ProxyValues values = svc::ReadProxyValues();
    fuzz::ExpectTerminated(values.host);
  }
}

// Every calculator's inputs and checks at once, then every formula on what passed.
void Calculator(const fuzz::Input& in) {
  using namespace calc;
  static const Spec kAll{"Calculators", "",
                         {{Input::Height, 1}, {Input::Weight, 2}, {Input::Time, 3}, {Input::Sport, 4},
                          {Input::Sex, 5}, {Input::Age, 6}},
                         {{Input::Height, Check::Text}, {Input::Height, Check::Range}, {Input::Weight, Check::Text},
                          {Input::Weight, Check::Range}, {Input::Time, Check::Text}, {Input::Time, Check::Range},
                          {Input::Sport, Check::Choice}, {Input::Sex, Check::Choice}, {Input::Age, Check::Choice}},
                         0, {}, {}, {}, 0};
  const std::vector<std::wstring> t = Texts(in, 3);
  const int choices[3] = {in.pick % 13, (in.pick >> 4) % 3, (in.pick >> 6) % 4};
  Values values;
  const CString refusal = Validate(
      kAll, [&](int id) { return CString(t[static_cast<std::size_t>(id - 1)].c_str()); },
      [&](int id) { return choices[id - 4]; }, values);
  if (!refusal.IsEmpty()) return;
  if (values.height < 140 || values.height > 299 || values.minutes < 0 || values.minutes > 1440 ||
      !(values.weight >= 10.0 && values.weight <= 999.9))
    fuzz::Fail("a value beyond its range passed the checks");
  const double index = health_calc::BodyMassIndex(values.height, values.weight);
  health_calc::WeightJudgement(index);
  health_calc::StandardWeight(values.height);
  health_calc::SportCalories(values.minutes, static_cast<float>(values.weight), values.sport);
  health_calc::Metabolism(static_cast<float>(values.weight), values.sex, values.age);
  const float energy = health_calc::DailyEnergy(values.height, static_cast<float>(values.weight));
  health_calc::DailyNutrients(energy);
  if (!std::isfinite(index) || !std::isfinite(energy)) fuzz::Fail("a result that is no number");
  CString shown;
  shown.Format(L"%.1f", index);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  const fuzz::Input rest(data + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  switch (in.pick % 3) {
    case 0: Account(rest); break;
    case 1: Proxy(rest); break;
    default: Calculator(rest);
  }
  return 0;
}
