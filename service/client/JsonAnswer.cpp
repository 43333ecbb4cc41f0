#include "JsonAnswer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "ServiceSettings.h"
#include "SimpleLog.h"
#include "platform/win/CodePage.h"

// FastWriter and Reader are the writer and reader whose output the service expects.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace zolvi {

namespace {
constexpr std::size_t kLogLine = 2048;
}

HttpTarget UploadFlowsTarget() {
  HttpTarget target;
  target.host = svc::DataServerHost();
  target.port = static_cast<unsigned short>(svc::DataServerPort());
  target.path = kUploadFlowsPath;
  return target;
}

std::string FormBody(const char* command, const Json::Value& request) {
  Json::FastWriter writer;
  return std::string("commond=") + command + "&ReqMessageBody=" + writer.write(request);
}

Json::Value JsonText(const char* gbk) { return Json::Value(plat::GbkToUtf8(gbk ? gbk : "")); }

std::string SequenceId() {
  return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr))));
}

std::string PostJson(CHttpClient& client, const HttpTarget& target, const std::string& body) {
  std::string reply;
  int status = -1;
  unsigned short lastError = 0;
  const int result = client.Post(target, body, &status, reply, lastError);
  if (result != CHttpClient::kCompleted) return std::string();  // a broken transfer is no answer
  if (status < 200 || status > 299) {
    // An error page is still shown to the answer rule, which logs it.
    if (reply.find("<html>") == std::string::npos) reply.clear();
  }
  return reply;
}

bool IsErrorPage(const std::string& answer, const char* logFormat) {
  // The format is one of our own texts (UTF-8 source) holding one %s.
  if (answer.empty() || answer.find("<html>") == std::string::npos) return false;
  char line[kLogLine];
  const std::string format = plat::Utf8ToGbk(logFormat);  // the log is in the ANSI code page
  std::snprintf(line, sizeof line, format.c_str(), answer.c_str());  // cut to the line buffer
  CSimpleLog::Instance().Write(line);
  return true;
}

std::string CutToBraces(const std::string& answer) {
  const auto first = answer.find('{');
  const auto last = answer.rfind('}');
  if (first == std::string::npos || last == std::string::npos || last < first) return answer;
  return answer.substr(first, last - first + 1);
}

bool ParseJson(const std::string& text, Json::Value& root) {
  if (text.empty()) return false;
  Json::Reader reader;
  return reader.parse(text, root, true);
}

int DecimalValue(const Json::Value& value) {
  const std::string text = TextOf(value);
  errno = 0;
  const long long n = std::strtoll(text.c_str(), nullptr, 10);
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

int ResultCode(const Json::Value& root) {
  if (!root.isObject() || !root.isMember("resultCode")) return kNoResultCode;
  return DecimalValue(root["resultCode"]);
}

std::string TextOf(const Json::Value& value) {
  if (value.isNull()) return std::string();
  return value.asString();  // throws for arrays and objects
}

void LogOutcome(const wchar_t* operation, const wchar_t* outcome) {
  CSimpleLog::Instance().WriteW((std::wstring(operation) + outcome).c_str());
}

void CopyOut(char* buffer, std::size_t capacity, const std::string& text) {
  if (!buffer || capacity == 0) return;
  plat::CopyGbk(buffer, capacity, text);
}

}  // namespace zolvi

#pragma GCC diagnostic pop
