// The Bluetooth adapter: while the client is idle and nothing is linked, the scan worker
// asks the adapter for the devices in reach, links the strongest and opens the data path
// to it; the device is then read like any other (code 1532). The worker shares the
// adapter's port with the road's workers only by turns: it scans while the control state
// is idle and no device is linked, and they run only after 1532. It asks the main window
// for the blood-pressure library's current object on every pass and holds it for the
// pass only, since an upload or an identification replaces that object. The link flags
// are process-wide atomics; 1532 and 1523 are sent outside the pass, so a UI thread
// waiting for this worker serves them (WaitForWorker).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "PauseWhile.h"
#include "RecordText.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "platform/win/Clock.h"
#include "platform/win/PutBack.h"

namespace {

constexpr int kScanReplyBytes = 4096;
constexpr unsigned char kScanReplyMark = 0x80;
constexpr int kMaxDevices = 8;
constexpr DWORD kVersionPause = 2000;
constexpr DWORD kHiddenPause = 100;
// Between checks while the client is busy or a device is linked, and after a scan that
// found nothing: the adapter is asked at this pace at most.
constexpr DWORD kIdlePause = 200;

bool Scanning(const CTrelm_NewDlg& w) { return theApp.m_bScanBlueTooth && !w.Stopping(); }

void Pause(const CTrelm_NewDlg& w, DWORD ms) {
  PauseWhile(ms, [&] { return Scanning(w); });
}

// One device of a scan reply: its signal-strength byte, then its name up to a zero; its
// place among the reply's entries, nameless ones counted, is how the adapter knows it.
struct ScanEntry {
  int strength;
  std::string name;
  int place;
};

constexpr unsigned char kFrameStart = 0x10;
constexpr int kFrameHead = 4;  // 10 80 n check

// The devices of a scan reply in the adapter's order (the link order counts by it). The
// reply is read frame by frame, each by its length byte: bytes after the last frame
// (padding) are no devices, and a second frame in the same read brings its own. The
// strength byte is no part of the name: it changes from scan to scan while the device is
// the same, and it may itself be zero. An entry without a name is no device; one whose
// zero is missing (the frame cut off) is left out.
std::vector<ScanEntry> ScanEntries(const unsigned char* reply, int length) {
  std::vector<ScanEntry> entries;
  int place = 0;
  for (int frame = 0; frame + kFrameHead <= length && reply[frame + 1] == kScanReplyMark;) {
    if (frame > 0 && reply[frame] != kFrameStart) break;
    const int next = frame + kFrameHead + reply[frame + 2];
    const int end = std::min(length, next);
    for (int i = frame + kFrameHead; i + 1 < end;) {
      const int strength = reply[i];
      int zero = i + 1;
      while (zero < end && reply[zero] != 0) ++zero;
      if (zero >= end) break;
      const int from = TRELM_PUT_BACK(StrengthInName) ? i : i + 1;
      if (zero > i + 1)
        entries.push_back({strength, std::string(reinterpret_cast<const char*>(reply + from), zero - from), place});
      ++place;
      i = zero + 1;
    }
    frame = next;
  }
  return entries;
}

}  // namespace

bool CTrelm_NewDlg::ParseBlueToothDeviceNames(const unsigned char* reply, int length, char (*names)[64], int* count) {
  if (!reply || length < 2 || reply[1] != kScanReplyMark) return false;
  *count = 0;
  for (const ScanEntry& entry : ScanEntries(reply, length)) {
    if (*count == kMaxDevices) break;
    std::snprintf(names[*count], 64, "%s", entry.name.c_str());
    ++*count;
  }
  return true;
}

int CTrelm_NewDlg::ChooseBlueToothDevice(const unsigned char* reply, int length, int count, const char* version) {
  Log().Log(1, "◎蓝牙信号强度值越接近0，信号越强");
  if (count < 2 || !reply || std::strcmp(version ? version : "", "1.0.06") <= 0) return 0;
  const std::vector<ScanEntry> entries = ScanEntries(reply, length);
  if (entries.empty()) return 0;
  int best = 1;
  int bestStrength = entries[0].strength;
  Log().Log(1, "◎蓝牙设备Index=%d 信号强度为=%d", 1, bestStrength);
  for (int number = 2; number <= count && number <= static_cast<int>(entries.size()); ++number) {
    const int strength = entries[number - 1].strength;
    if (strength == 0) continue;
    Log().Log(1, "◎蓝牙设备Index=%d 信号强度为=%d", number, strength);
    if (strength < bestStrength) {
      best = number;
      bestStrength = strength;
    }
  }
  Log().Log(1, "◎最终选择的蓝牙设备Index=%d 信号强度为=%d", best, bestStrength);
  return best - 1;
}

int CTrelm_NewDlg::BlueToothDevicePlace(const unsigned char* reply, int length, int index) {
  if (!reply || index < 0) return -1;
  const std::vector<ScanEntry> entries = ScanEntries(reply, length);
  return index < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(index)].place : -1;
}

bool CTrelm_NewDlg::DisconnectBlueTooth() {
  int port = theApp.g_iGixPortNum;
  const int index = m_iBlueToothDeviceIndex;
  const MachineInfo device = m_MachineInfo;
  const bool rx442 = RecordText(device.model) == "RX442";
  // The link's end is one group of orders, over the conversation with the devices: it
  // waits for the order or group under way (a step after the upload, a page's write) and
  // nothing comes between its own orders.
  const bool dropped = WithBloodObject([&](IBloodComOperation* adapter) {
    if (adapter && adapter->CheckConnectAnswer(0) && !rx442) {
      // A health device: the orders of the order class, on the meter's and the scale's objects.
      auto drop = [port, index](CZolviHealthPulicOrder* orders) {
        return orders && (orders->HPBlueDisConnectBlue(port, index) || orders->HPBlueRestartAdapter(port));
      };
      IGloComOperation* meter = m_pGloComOperation.Object();
      IWeightComOperation* scale = m_pWeightComOperation.Object();
      // The meter's object keeps the adapter's port open after its last good order; held
      // so, the port opens for no other object and the link could never be dropped.
      if (meter) meter->HPBlueClosePort();
      if (RecordText(device.deviceKind) == "GLUC") return drop(scale);
      return drop(meter) || drop(scale);
    }
    if (rx442) return adapter && (adapter->UnlinkBlueToothDevice(&port, index) || adapter->RestartBlueToothAdapter(&port));
    if (IComOperation* pedometer = m_pComOperation.Object()) pedometer->ConnectEndBlue(port, index);
    return adapter && adapter->RestartBlueToothAdapter(&port);
  });
  if (!dropped) return false;
  // The linked device is gone for the road that read it.
  ++m_iDeviceRemovals;
  // The names go before the link flag: the scan writes them once it sees no link.
  m_iBlueToothDeviceIndex = -1;
  for (auto& name : m_BlueToothDeviceNames) name[0] = '\0';
  m_iBlueToothDeviceCount = 0;
  theApp.m_bBlueToothConnected = 0;
  const bool pedometer = m_iDeviceType == 1 || m_iDeviceType == 2;
  OnUiThread([this, pedometer] {
    if (!pedometer) LogOut();
    StopHomeBlink();
  });
  SendMessage(WM_MYMSG, UM_CHOOSE_MENU, 0);
  return true;
}

void CTrelm_NewDlg::ReleaseLinkedBlueTooth() {
  std::lock_guard lock(m_blueNamesLock);
  if (m_linkedBlueTooth.empty()) return;
  m_releasedBlueTooth = m_linkedBlueTooth;
  Log().Log(1, "蓝牙设备【%s】已断开，在范围内时不再自动连接", m_releasedBlueTooth.c_str());
}

bool CTrelm_NewDlg::ForgetReleasedBlueTooth() {
  std::lock_guard lock(m_blueNamesLock);
  if (m_releasedBlueTooth.empty()) return false;
  Log().Log(1, "重新连接蓝牙设备【%s】", m_releasedBlueTooth.c_str());
  m_releasedBlueTooth.clear();
  return true;
}

bool CTrelm_NewDlg::MayLinkBlueTooth(const char (*names)[64], int count, int chosen) {
  std::lock_guard lock(m_blueNamesLock);
  if (m_releasedBlueTooth.empty()) return true;
  bool inReach = false;
  for (int i = 0; i < count; ++i) inReach = inReach || m_releasedBlueTooth == names[i];
  if (!inReach) {
    Log().Log(1, "已断开的蓝牙设备【%s】已离开范围", m_releasedBlueTooth.c_str());
    m_releasedBlueTooth.clear();
    return true;
  }
  return chosen < 0 || chosen >= count || m_releasedBlueTooth != names[chosen];
}

void CTrelm_NewDlg::NoteLinkedBlueTooth(const char* name) {
  std::lock_guard lock(m_blueNamesLock);
  m_linkedBlueTooth = name;
}

DWORD ThreadDropBlueTooth(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  const std::string failedStep = w.m_dropLinkFor;
  const bool dropped = w.DisconnectBlueTooth();
  // After a failed step the device may be linked again at once.
  Log().Log(1, dropped ? "断开蓝牙连接成功 of %s" : "断开蓝牙连接失败 of %s",
            failedStep.empty() ? "UM_ONBTNOFFBLUETOOTH" : failedStep.c_str());
  // The user or the idle timer let it go: not linked again at once, and the scan may look
  // again the moment the link flag falls.
  if (dropped && failedStep.empty()) w.ReleaseLinkedBlueTooth();
  // Read by the UI thread once this worker's end has arrived.
  w.m_bLinkDropped = dropped;
  return 0;
}

bool CTrelm_NewDlg::DisconnectAndReset() {
  if (!DisconnectBlueTooth()) return false;
  ReleaseLinkedBlueTooth();
  Log().Log(1, "断开蓝牙连接成功，客户端恢复至初始状态");
  m_ZolviControl.ChangeState(CTRL_IDLE);
  Log().Log(1, "客户端状态ZolviIdleState--- %d ", 0);
  HideProgress();
  ShowStatusPicture(134);
  ShowDisconnectButton(false);
  return true;
}

namespace {

// One pass of the scan with the adapter's object held: the devices in reach, the
// strongest linked and its data path opened.
enum class ScanPass { NothingLinked, Linked, PathFailed };

ScanPass ScanOnce(CTrelm_NewDlg& w, IBloodComOperation* adapter) {
  if (!adapter) return ScanPass::NothingLinked;
  unsigned char reply[kScanReplyBytes] = {};
  int length = 0;
  int port = theApp.g_iGixPortNum;
  int count = 0;
  if (!adapter->GetBlueToothDeviceNames(&port, reply, &length) || length <= 0 ||
      !CTrelm_NewDlg::ParseBlueToothDeviceNames(reply, std::min(length, kScanReplyBytes), w.m_BlueToothDeviceNames,
                                                &count))
    return ScanPass::NothingLinked;
  if (count == 0) {
    // Nothing in reach: a device let go has left it.
    w.MayLinkBlueTooth(w.m_BlueToothDeviceNames, 0, -1);
    return ScanPass::NothingLinked;
  }
  // The device let go, alone in reach: nothing to choose, nothing to log at each pass.
  if (count == 1 && !w.MayLinkBlueTooth(w.m_BlueToothDeviceNames, count, 0)) return ScanPass::NothingLinked;
  w.m_iBlueToothDeviceCount = count;
  Log().Log(1, "适配器版本为:%s 扫描到的设备个数为:%d", w.m_szAdapterVersion, count);
  int index = CTrelm_NewDlg::ChooseBlueToothDevice(reply, std::min(length, kScanReplyBytes), count, w.m_szAdapterVersion);
  if (!w.MayLinkBlueTooth(w.m_BlueToothDeviceNames, count, index)) return ScanPass::NothingLinked;
  const std::string chosen = index >= 0 && index < count ? w.m_BlueToothDeviceNames[index] : "";
  // The index goes before the link order: from here until a failed link or the drop it
  // tells that a device is being linked, while the link flag waits for the answer.
  w.m_iBlueToothDeviceIndex = index;
  // The order names the device by its place in the adapter's reply, which counts the
  // nameless entries the names leave out; the answer's link number takes its place.
  index = TRELM_PUT_BACK(LinkFirstInScan)
              ? 0
              : CTrelm_NewDlg::BlueToothDevicePlace(reply, std::min(length, kScanReplyBytes), index);
  if (index < 0 || !adapter->ConnectBlueToothDevice(&port, 0, &index)) {
    Log().Log(1, "扫描到蓝牙后建立连接失败");
    w.m_iBlueToothDeviceIndex = -1;
    w.m_iBlueToothDeviceCount = 0;
    return ScanPass::NothingLinked;
  }
  w.m_iBlueToothDeviceIndex = index;
  w.NoteLinkedBlueTooth(chosen.c_str());
  Log().Log(1, "扫描到蓝牙后建立连接成功，连接号：%d", index);
  theApp.m_bBlueToothConnected = 1;
  return adapter->OpenBlueToothDataChannel(&port, index) ? ScanPass::Linked : ScanPass::PathFailed;
}

}  // namespace

DWORD ThreadSacnBlueBoothDevices(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  int port = theApp.g_iGixPortNum;
  const int version = w.WithBloodObject([&](IBloodComOperation* adapter) {
    return adapter ? (adapter->GetAdapterVertion(&port, w.m_szAdapterVersion) ? 1 : 0) : -1;
  });
  if (version < 0) return 0;
  if (version == 0) Log().Log(1, "GetAdapterVertion获取适配器版本失败");
  Pause(w, kVersionPause);
  while (Scanning(w)) {
    if (w.m_ZolviControl.m_eState != CTRL_IDLE || theApp.m_bBlueToothConnected) {
      Pause(w, kIdlePause);
      continue;
    }
    // A link just lost: the adapter settles first.
    const std::uint64_t now = plat::ProgramMilliseconds(), notBefore = w.m_blueScanNotBefore;
    if (now < notBefore) {
      Pause(w, static_cast<DWORD>(std::min<std::uint64_t>(notBefore - now, kIdlePause)));
      continue;
    }
    if (!w.IsWindowVisible()) {
      Pause(w, kHiddenPause);
      continue;
    }
    switch (w.WithBloodObject([&](IBloodComOperation* adapter) { return ScanOnce(w, adapter); })) {
      case ScanPass::NothingLinked:
        Pause(w, kIdlePause);
        break;
      case ScanPass::Linked:
        w.SendMessage(WM_MYMSG, UM_BLUE_PORT_SUCCESS, 0);
        break;
      case ScanPass::PathFailed:
        Log().Log(1, "打开蓝牙端口失败，将断开连接重新扫描");
        Log().Log(1, w.DisconnectBlueTooth() ? "断开蓝牙连接成功 of 打开蓝牙端口失败"
                                             : "断开蓝牙连接失败 of 打开蓝牙端口失败");
        break;
    }
  }
  return 0;
}
