#pragma once
// The JSON side of the pedometer requests: building the form body, reading an answer by
// the common rule, and bounded copies of what the answer carries.
#include <json/json.h>

#include <cstddef>
#include <string>

#include "HttpClient.h"

namespace zolvi {

constexpr char kClientVersion[] = "6.5.3";
constexpr char kUploadFlowsPath[] = "/ZolviDataServer_NEW/PCPedUploadFlowsService";
// The result code given to an answer that carries none: the service did not say that it
// took the request, so the caller must not read the answer as a success.
constexpr int kNoResultCode = -1;

// The data server's upload path, on the host and port of the settings.
HttpTarget UploadFlowsTarget();

// "commond=<command>&ReqMessageBody=" and the compact JSON text of `request`, not
// percent-encoded, with the writer's closing line feed.
std::string FormBody(const char* command, const Json::Value& request);

// A narrow (ANSI code page) text as a JSON string: JSON texts are UTF-8.
Json::Value JsonText(const char* gbk);

// Seconds since 1970 (low 32 bits, signed), decimal.
std::string SequenceId();

// One POST of a JSON request. The answer is emptied when the server did not answer with a
// 2xx status, so it reads as no answer.
std::string PostJson(CHttpClient& client, const HttpTarget& target, const std::string& body);

// Step 1 of the answer rule: true (and one log line of `logFormat`, which holds one %s)
// when the answer is an error page.
bool IsErrorPage(const std::string& answer, const char* logFormat);

// Step 2: the text from the first "{" through the last "}" when it has both.
std::string CutToBraces(const std::string& answer);

// Steps 4 and 5: false for an empty text or one that does not parse.
bool ParseJson(const std::string& text, Json::Value& root);

// The decimal value of a member read as text ("0000" is 0); 0 without digits. Out of
// range values are clamped.
int DecimalValue(const Json::Value& value);

// The answer's result code, or kNoResultCode when it has none.
int ResultCode(const Json::Value& root);

// A member read as text; a missing member is empty, an array or object throws.
std::string TextOf(const Json::Value& value);

// Copies a text into a caller buffer of `capacity` bytes, terminated and cut at a
// character boundary. A null buffer is left alone.
void CopyOut(char* buffer, std::size_t capacity, const std::string& text);

template <std::size_t N>
void CopyOut(char (&field)[N], const std::string& text) {
  CopyOut(field, N, text);
}

// Writes "<operation><outcome>" to the library log.
void LogOutcome(const wchar_t* operation, const wchar_t* outcome);

// Runs one JSON operation: logs "数据解析成功" or "数据解析失败" after its answer, and
// turns a standard exception into false with "请求发生异常".
template <class Call>
bool LoggedCall(const wchar_t* operation, Call call) {
  try {
    const bool ok = call();
    LogOutcome(operation, ok ? L"数据解析成功" : L"数据解析失败");
    return ok;
  } catch (const std::exception&) {
    LogOutcome(operation, L"请求发生异常");
    return false;
  }
}

}  // namespace zolvi
