#include "FirmwareWriter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "CtrelmLogger.h"
#include "FirmwareFlashRecord.h"
#include "FirmwareProtocol.h"
#include "IComOperation.h"
#include "SerialPortFW.h"
#include "platform/dev/OrderAbort.h"
#include "platform/dev/SerialPorts.h"
#include "platform/win/Clock.h"
#include "platform/win/PutBack.h"

namespace {

// A failed open costs next to nothing here; a short pause after each round of numbers
// keeps the search from spinning while the boot loader's port is still on its way.
constexpr DWORD kRoundPauseMs = 20;

// The serial ports present now, by number, with their identities.
std::map<int, std::string> PresentPorts() {
  std::map<int, std::string> present;
  for (const plat::dev::SerialPortInfo& port : plat::dev::ListSerialPorts())
    present.emplace(static_cast<int>(port.comNumber), port.identity);
  return present;
}

// An end asked for while the flash goes on (the window going, the program ending): said
// once in the log, when it is first seen, and again with how the flash ended.
class EndNotice {
 public:
  explicit EndNotice(std::function<bool()> asked) : asked_(std::move(asked)) {}
  void Look() {
    if (logged_ || !asked_ || !asked_()) return;
    logged_ = true;
    Log().Log(1, "收到结束请求，固件写入继续进行，写完或失败后再结束");
  }
  bool Seen() const { return logged_; }
  void Ended(int result) const {
    if (logged_)
      Log().Log(1, "结束请求之后固件写入已结束：%s", plat::Utf8ToGbk(firmware::ResultText(result)).c_str());
  }

 private:
  std::function<bool()> asked_;
  bool logged_ = false;
};

// One transfer of the image over an open port: its result, and whether a block was taken.
int TransferOver(CSerialPortFW& port, const firmware::ImageBytes& image, const std::function<void(int)>& progress,
                 const std::function<void()>& blockDone, EndNotice& notice, bool& taken) {
  Log().Log(1, "打开串口成功,串口号为%d ", port.PortNumber());
  Log().Log(1, "准备写入bin文件");
  taken = false;
  notice.Look();
  firmware::TransferEvents events;
  events.blockTaken = [&](int block) {
    taken = true;
    if (progress) progress(firmware::Percent(block));
  };
  events.blockDone = [&] {
    if (blockDone) blockDone();
    notice.Look();
    // The port let go in the middle, as an end used to stop the transfer between blocks.
    if (TRELM_PUT_BACK(FlashCutByEnd) && notice.Seen()) port.ClosePort();
  };
  const int result = firmware::SendFirmwareBlocks(port, image.data(), events);
  // The logger turns its format into GBK, not its arguments.
  Log().Log(1, "%s", plat::Utf8ToGbk(firmware::ResultText(result)).c_str());
  notice.Ended(result);
  return result;
}

// One attempt of the writer on an open port. True when it ended the search.
bool WriteOverPort(CFirmwareWriterHost& host, CSerialPortFW& port, const firmware::ImageBytes& image,
                   EndNotice& notice) {
  bool taken = false;
  // Once the boot loader answers, the watchdog has done its part.
  const int result = TransferOver(
      port, image, [&](int percent) { host.Post(firmware::kCodeProgress, percent); }, [&] { host.StopWatchdog(); },
      notice, taken);
  if (result == firmware::kWritten) {
    // The pedometer restarts into its new firmware: nothing is left to finish.
    firmware::ClearFlashRecord();
    host.EndSearch();
    host.Post(firmware::kCodeWritten, 0);
    return true;
  }
  if (taken) {
    // The boot loader was found and has part of an image: trying other ports would
    // only write to devices that are not it. The record finishes it, or the user
    // starts again.
    Log().Log(1, "固件写入中断，停止查找串口");
    host.EndSearch();
    host.Post(firmware::kCodeFailed, 0);
    return true;
  }
  return false;
}

// The search for the boot loader after the boot order, and the transfer. Ports tried:
// those not present before the boot order, and the recorded one.
void SearchAndWrite(CFirmwareWriterHost& host, const FirmwareWriteOrder& order, firmware::FlashRecord& record) {
  host.BeginSearch();
  host.StartWatchdog();
  const plat::ProgramDeadline bound = plat::ProgramDeadline::After(firmware::kSearchBoundMs);
  const std::set<std::string> before(record.portsBefore.begin(), record.portsBefore.end());
  EndNotice notice([&host] { return host.Abandoned(); });
  CSerialPortFW port;
  std::map<int, std::string> present = PresentPorts();
  int n = 0;           // the port number tried
  int lastOpened = 0;  // the last port that opened; the search goes on after it
  for (;;) {
    n = std::max(n + 1, lastOpened + 1);
    const auto at = present.find(n);
    const bool candidate = at != present.end() && (!before.count(at->second) || at->second == record.port);
    if (candidate && port.OpenPort(n) == 0) {
      lastOpened = n;
      // Where the boot loader is tried is recorded before its first block.
      if (record.port != at->second) {
        record.port = at->second;
        firmware::SaveFlashRecord(record);
      }
      WriteOverPort(host, port, order.image.bytes, notice);
      port.ClosePort();
    }
    if (host.SearchOver()) break;
    notice.Look();
    if (bound.Passed()) {
      Log().Log(1, "升级指令后未找到引导程序的串口，停止查找");
      host.EndSearch();
      break;
    }
    if (n >= firmware::kPortsPerRound) {
      n = 0;
      Sleep(kRoundPauseMs);
      present = PresentPorts();
    }
  }
}

// What the writer refuses before the boot order (logged by the caller): the window hears
// that the update failed.
void Refuse(CFirmwareWriterHost& host) {
  host.EndSearch();
  host.Post(firmware::kCodeFailed, 0);
}

// The boot order and everything after it, as one group of orders; `earlier` is the record
// the new one replaced, put back when no boot order went out.
void Flash(CFirmwareWriterHost& host, const FirmwareWriteOrder& order, firmware::FlashRecord& record,
           const std::optional<firmware::FlashRecord>& earlier) {
  auto unrecord = [&] {
    if (earlier)
      firmware::SaveFlashRecord(*earlier);
    else
      firmware::ClearFlashRecord();
  };
  const plat::dev::OrderGroup flash;
  if (!flash.Runs()) {
    unrecord();
    Log().Log(1, "程序正在结束，未发送升级指令");
    Refuse(host);
    return;
  }
  const bool taken = order.device && *order.device && (*order.device)->GixHidUsbBootReady(order.path);
  if (!taken && !TRELM_PUT_BACK(SearchAfterRefusedBootOrder)) {
    // Nothing restarts into a boot loader: no port is searched, and nothing is written.
    unrecord();
    Log().Log(1, "升级指令发送失败，未查找升级串口");
    Refuse(host);
    return;
  }
  SearchAndWrite(host, order, record);
}

}  // namespace

void RunFirmwareWriter(CFirmwareWriterHost& host, const FirmwareWriteOrder& order) {
  if (order.postStarted) host.Post(firmware::kCodeStarted, 0);
  Log().Log(1, "%s", order.firstLogLine);
  // Called off before the boot order: the pedometer stays as it is.
  if (host.Abandoned()) {
    Log().Log(1, "固件更新已取消，未发送升级指令");
    host.Finished();
    return;
  }
  // Only a whole image is sent: anything else never reaches the pedometer, nor does the
  // boot order.
  if (order.image.bytes.size() != static_cast<std::size_t>(firmware::kImageBytes)) {
    Log().Log(1, "固件数据长度不符：%d，未发送升级指令", static_cast<int>(order.image.bytes.size()));
    Refuse(host);
    host.Finished();
    return;
  }
  if (!host.StillTheRoadsDevice() && !TRELM_PUT_BACK(BootOrderToAnyDevice)) {
    Log().Log(1, "设备已更换或拔出，未发送升级指令");
    Refuse(host);
    host.Finished();
    return;
  }
  firmware::FlashRecord record;
  record.model = order.model;
  record.version = order.version;
  record.serial = order.serial;
  record.image = order.image.bytes;
  record.signature = order.image.signature;
  std::optional<firmware::FlashRecord> earlier;
  if (firmware::FlashRecord found; firmware::ReadFlashRecord(found) == firmware::RecordRead::Read) {
    // A try before, on the same device, may have left its boot loader running where it
    // was tried.
    if (found.model == record.model && found.serial == record.serial) record.port = found.port;
    else Log().Log(1, "新的固件更新取代设备【%s】未完成的固件更新记录", found.serial.c_str());
    earlier = std::move(found);
  }
  for (const auto& [number, identity] : PresentPorts()) record.portsBefore.push_back(identity);
  if (!firmware::SaveFlashRecord(record)) {
    Log().Log(1, "固件更新记录未能保存，未发送升级指令");
    Refuse(host);
    host.Finished();
    return;
  }
  Flash(host, order, record, earlier);
  host.Finished();
}

namespace firmware {

Finish FinishRecordedFlash(const std::function<void(int percent)>& progress, const std::function<bool()>& ending) {
  FlashRecord record;
  switch (ReadFlashRecord(record)) {
    case RecordRead::None: return Finish::kNothing;
    case RecordRead::Refused: return Finish::kRefused;
    case RecordRead::Read: break;
  }
  const std::set<std::string> before(record.portsBefore.begin(), record.portsBefore.end());
  std::vector<std::pair<int, std::string>> candidates;
  for (const auto& [number, identity] : PresentPorts())
    if (record.port.empty() ? !before.count(identity) : identity == record.port) candidates.emplace_back(number, identity);
  if (candidates.empty()) return Finish::kNothing;
  if (!SignatureHolds(record.model, record.version, record.image, record.signature)) {
    if (!UpdatesEnabled()) {
      // The key may be set again: the record waits for it.
      Log().Log(1, "未设置固件发布者公钥（FirmwarePublisherKey），未完成的固件更新暂不写入");
      return Finish::kNothing;
    }
    SetAsideFlashRecord("签名校验失败");
    return Finish::kRefused;
  }
  Log().Log(1, "继续未完成的固件更新：设备【%s】，版本%s", record.serial.c_str(), plat::Utf8ToGbk(record.version).c_str());
  const plat::dev::OrderGroup flash;
  if (!flash.Runs()) return Finish::kNothing;
  EndNotice notice(ending);
  for (const auto& [number, identity] : candidates) {
    CSerialPortFW port;
    if (port.OpenPort(number) != 0) continue;
    if (record.port != identity) {
      record.port = identity;
      SaveFlashRecord(record);
    }
    bool taken = false;
    const int result = TransferOver(port, record.image, progress, nullptr, notice, taken);
    if (result == kWritten) {
      ClearFlashRecord();
      Log().Log(1, "未完成的固件更新已写入完成");
      return Finish::kWritten;
    }
    if (taken) {
      Log().Log(1, "未完成的固件更新再次中断");
      return Finish::kFailed;
    }
  }
  return Finish::kNothing;
}

}  // namespace firmware
