#pragma once
// The fake service with the portal pages, pointed at by both hosts' settings, and the
// helpers the health and public client tests share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GixRecords.h"
#include "HealthAnswers.h"
#include "PedometerFixture.h"
#include "PortalPages.h"
#include "PortalSettings.h"
#include "platform/win/CodePage.h"

namespace health_test {

// A caller buffer filled with a mark, with guard bytes behind the part the library
// may write.
template <std::size_t N>
struct Guarded {
  char text[N];
  char guard[16];
  Guarded() { Fill(); }
  void Fill() {
    std::memset(text, 'm', sizeof text);
    text[N - 1] = '\0';
    std::memset(guard, 'G', sizeof guard);
  }
  bool Untouched() const { return std::string(text) == std::string(N - 1, 'm') && GuardIntact(); }
  bool GuardIntact() const { return std::string(guard, sizeof guard) == std::string(sizeof guard, 'G'); }
  std::string Str() const { return std::string(text, strnlen(text, N)); }
};

inline std::string Gbk(const char* utf8) { return plat::Utf8ToGbk(utf8); }

inline fake::Answer Kind(fake::AnswerKind kind) {
  fake::Answer answer;
  answer.kind = kind;
  return answer;
}

// The SOAP outcomes that carry no readable answer, and one that carries no result code.
struct Refusal {
  const char* name;
  fake::Answer answer;
};
inline std::vector<Refusal> Refusals() {
  return {{"SOAP fault", Kind(fake::AnswerKind::Fault)},
          {"nil out", Kind(fake::AnswerKind::NilOut)},
          {"missing out", Kind(fake::AnswerKind::MissingOut)},
          {"empty out", Kind(fake::AnswerKind::EmptyOut)},
          {"error page", Kind(fake::AnswerKind::Html500)},
          {"not XML", fake::OutText("plain words")},
          {"no result code", fake::OutText(fake::AnswerDocument({{"respMsg", fake::Base64Gbk("x")}}))}};
}

class HealthFixture : public pedometer_test::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    const std::wstring host = L"127.0.0.1";
    pedometer_test::SetMachineValue(zolvi::kPortalHostValue, &host, 0);
    pedometer_test::SetMachineValue(zolvi::kPortalPortValue, nullptr, static_cast<DWORD>(service_.Port()));
    std::strcpy(info_.model, "QM801");
    std::strcpy(info_.firmwareVersion, "V1.02");
    std::strcpy(info_.productionDate, "20190301");
    std::strcpy(info_.serialNumber, "SN000123");
  }

  // The one payload of `operation` that reached the service.
  fake::SentPayload SentOnce(const char* operation) {
    const auto sent = fake::SentPayloads(service_, operation);
    EXPECT_EQ(sent.size(), 1u) << operation;
    if (sent.empty()) return {};
    EXPECT_TRUE(sent.back().parsed) << sent.back().xml;
    return sent.back();
  }

  fake::PortalPages portal_{service_};
  MachineInfo info_{};
};

}  // namespace health_test
