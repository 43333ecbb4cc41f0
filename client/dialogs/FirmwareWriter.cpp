#include "FirmwareWriter.h"

#include <algorithm>
#include <set>

#include "CtrelmLogger.h"
#include "FirmwareProtocol.h"
#include "FirmwareUpdateState.h"
#include "IComOperation.h"
#include "SerialPortFW.h"
#include "platform/dev/SerialPorts.h"

namespace {

// A failed open costs next to nothing here; a short pause after each round of numbers
// keeps the search from spinning while the boot loader's port is still on its way.
constexpr DWORD kRoundPauseMs = 20;

// The serial ports present now. The boot loader's port is new after the boot order; the
// search never writes to a port that was there before.
std::set<int> PresentPorts() {
  std::set<int> present;
  for (const plat::dev::SerialPortInfo& port : plat::dev::ListSerialPorts())
    present.insert(static_cast<int>(port.comNumber));
  return present;
}

// The port where a try found the boot loader: the first that answered in the protocol,
// else the last the image went to (a port that appeared after the boot order, the rule by
// which the writer took it for the boot loader's, or the one known from the try before).
class BootLoaderFinding {
 public:
  void Wrote(int port) {
    if (!answered_) firmware::SetKnownBootLoaderPort(port);
  }
  void Answered(int port) {
    answered_ = true;
    firmware::SetKnownBootLoaderPort(port);
  }

 private:
  bool answered_ = false;
};

// One attempt on an open port. True when it ended the search.
bool WriteOverPort(CFirmwareWriterHost& host, CSerialPortFW& port, const firmware::ImageBytes& image,
                   BootLoaderFinding& finding) {
  Log().Log(1, "打开串口成功,串口号为%d ", port.PortNumber());
  Log().Log(1, "准备写入bin文件");
  bool taken = false;
  firmware::TransferEvents events;
  events.answered = [&] { finding.Answered(port.PortNumber()); };
  events.blockTaken = [&](int block) {
    taken = true;
    host.Post(firmware::kCodeProgress, firmware::Percent(block));
  };
  // Once the boot loader answers, the watchdog has done its part.
  events.blockDone = [&] { host.StopWatchdog(); };
  events.stopped = [&] { return host.Abandoned(); };
  const int result = firmware::SendFirmwareBlocks(port, image.data(), events);
  // The logger turns its format into GBK, not its arguments.
  Log().Log(1, "%s", plat::Utf8ToGbk(firmware::ResultText(result)).c_str());
  if (result != firmware::kStopped) finding.Wrote(port.PortNumber());
  if (result == firmware::kWritten) {
    // The pedometer restarts into its new firmware: no boot loader is left to retry on.
    firmware::SetKnownBootLoaderPort(0);
    host.EndSearch();
    host.Post(firmware::kCodeWritten, 0);
    return true;
  }
  if (taken) {
    // The boot loader was found and has part of an image: trying other ports would
    // only write to devices that are not it. The user can start again.
    Log().Log(1, "固件写入中断，停止查找串口");
    host.EndSearch();
    host.Post(firmware::kCodeFailed, 0);
    return true;
  }
  return false;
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
  if (order.image.size() != static_cast<std::size_t>(firmware::kImageBytes)) {
    Log().Log(1, "固件数据长度不符：%d，未发送升级指令", static_cast<int>(order.image.size()));
    host.EndSearch();
    host.Post(firmware::kCodeFailed, 0);
    host.Finished();
    return;
  }
  const std::set<int> before = PresentPorts();
  const int known = firmware::KnownBootLoaderPort();
  if (order.device && *order.device) (*order.device)->GixHidUsbBootReady(order.path);
  host.BeginSearch();
  host.StartWatchdog();

  CSerialPortFW port;
  BootLoaderFinding finding;
  int n = 0;          // the port number tried
  int lastOpened = 0;  // the last port that opened; the search goes on after it
  int tried = 0;
  for (;;) {
    n = std::max(n + 1, lastOpened + 1);
    const bool candidate = !before.count(n) || n == known;
    if (candidate && port.OpenPort(n) == 0) {
      lastOpened = n;
      WriteOverPort(host, port, order.image, finding);
      port.ClosePort();
    }
    if (n == firmware::kPortsPerRound) n = 0;
    if (host.SearchOver()) break;
    if (++tried % firmware::kPortsPerRound == 0) Sleep(kRoundPauseMs);
  }
  host.Finished();
}
