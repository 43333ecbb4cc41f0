/*
 * Reads a client's log text into one RoadOutcome in a single pass. The text is turned from GBK
 * into UTF-8 first, since the phrases it is searched for are UTF-8 literals. Each line from the
 * wanted time on is then matched by substring: identity and state lines are gathered throughout,
 * while the first line with an ending phrase settles success or failure.
 */
#include "RoadOutcome.h"

#include <sstream>

#include "platform/win/CodePage.h"

namespace demo {
namespace {

constexpr char kSuccess[] = "数据上传成功弹窗";

// The lines the client logs where a road ends without an upload.
constexpr const char* kFailures[] = {
    "设备识别失败",           "数据读取失败!串口通信失败！", "处方数据读取失败!串口通信失败！",
    "数据上传失败!",          "用户登录失败!",               "客户端与Server通信超时",
    "网络未连接，网络未连接！", "UM_DATAUPLOAD_ERROR END",     "当前计步器设备未绑定成功",
};

// The text after the log line's time and level.
std::string Message(const std::string& line) {
  // A tab ends the time and level, else the first run of four spaces does; a line with neither is
  // taken whole.
  const std::size_t tab = line.find('\t');
  if (tab != std::string::npos) return line.substr(tab + 1);
  const std::size_t gap = line.find("    ");
  return gap == std::string::npos ? line : line.substr(gap + 4);
}

// "2026-01-02 03:04:05: ..."
bool IsStamped(const std::string& line) {
  // The stamp is 19 characters long, so the size check also keeps the indexes up to 16 in range.
  return line.size() > 19 && line[4] == '-' && line[7] == '-' && line[10] == ' ' && line[13] == ':' && line[16] == ':';
}

}  // namespace

RoadOutcome ReadRoadOutcome(const std::string& gbkLog, const std::string& since) {
  RoadOutcome outcome;
  std::istringstream lines(plat::GbkToUtf8(gbkLog));
  bool reading = since.empty();
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Lines without a stamp continue the one before.
    if (!since.empty() && IsStamped(line)) reading = line.compare(0, since.size(), since) >= 0;
    // Stamps have fixed width with the largest unit first, so comparing them as text compares
    // times: `since` "2026-01-02 03:04:05" drops a line of 03:04:04 and takes one of 03:04:05.
    if (!reading) continue;
    const std::string message = Message(line);
    if (message.find("【序列号】") != std::string::npos) outcome.device = message;
    if (const std::size_t at = message.find("客户端状态"); at != std::string::npos) {
      // "客户端状态DataUploadedState--- 4 "
      std::string state = message.substr(at + std::string("客户端状态").size());
      // Cuts the dashes out: "DataUploadedState--- 4" becomes "DataUploadedState 4".
      const std::size_t dashes = state.find("---");
      if (dashes != std::string::npos) state = state.substr(0, dashes) + state.substr(dashes + 3);
      outcome.states.push_back(state);
    }
    // Later endings do not overwrite the first one; the device and the states above are still
    // read.
    if (outcome.ended) continue;
    if (message.find(kSuccess) != std::string::npos) {
      outcome.ended = outcome.success = true;
      continue;
    }
    for (const char* failure : kFailures)
      if (message.find(failure) != std::string::npos) {
        outcome.ended = true;
        outcome.failure = message;
      }
  }
  return outcome;
}

}  // namespace demo
