// The progress thread: the percentage in the progress popup while the upload thread
// reads. It only reads the shared flags (atomics) and the pedometer library's progress,
// hands each percentage to the UI thread (SetProgressText), and ends by itself when the
// reading ends or the program does. Its steps keep their pace on the program clock
// (plat::Cadence): a late wake-up does not hold back the later steps.
#include <algorithm>

#include "RecordText.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "platform/win/Clock.h"

namespace {

// Glucose and blood pressure: steps at a fixed pace while the reading runs.
void FixedSteps(CTrelm_NewDlg& w) {
  int steps = 10, step = 9;
  const int users = static_cast<int>(w.m_mapUsers.size());
  const std::string model = RecordText(w.m_MachineInfo.model);
  if (w.m_iDeviceType == 4 && users >= 2) {
    steps = 20 * users;
    step = 4 / users;
  } else if (w.m_iDeviceType == 5 && model == "LN867") {
    steps = 40;
    step = 2;
  } else if (w.m_iDeviceType == 5 && (model == "LN857" || model == "LN887")) {
    steps = 80;
    step = 1;
  }
  int value = 15;
  plat::Cadence pace(100);
  for (int i = 0; i < steps && w.m_bDataReading && !w.Stopping(); ++i) {
    if (value < 99) w.ShowProgressPercent(value);
    pace.Next();
    value += step;
  }
  w.ShowProgressPercent(99);
}

// The scale: up to 80 % while it is read, then to 99 % while its records are confirmed.
void ScaleSteps(CTrelm_NewDlg& w) {
  if (w.m_bUploadStarted) {
    const int users = std::max(1, static_cast<int>(w.m_mapUsers.size()));
    const int steps = 16 * users, step = 4 / users;
    int value = 15;
    plat::Cadence pace(200);
    for (int i = 0; i < steps && !w.Stopping(); ++i) {
      if (!w.m_bDataReading && w.m_bUploadStarted) break;
      if (value < 80) w.ShowProgressPercent(value);
      pace.Next();
      value += step;
    }
    w.ShowProgressPercent(80);
    return;
  }
  const int users = w.m_iScaleUsersWithNew;
  const int steps = 5 * users, step = users > 0 ? 4 / users : 0;
  int value = 80;
  plat::Cadence pace(500);
  for (int i = 0; i < steps && !w.Stopping(); ++i) {
    if (!w.m_bDataReading && w.m_bDataUploaded) break;
    if (value < 99) w.ShowProgressPercent(value);
    pace.Next();
    value += step;
  }
  w.ShowProgressPercent(99);
}

// Pedometers: what the library reports of the read under way.
void PedometerSteps(CTrelm_NewDlg& w) {
  // This thread starts before the upload thread, which sets the reading state first of
  // all: until then the state is still the bind query's, and the loop below would end at
  // once and show nothing of the read.
  while (w.m_bDataReading && w.m_ZolviControl.m_eState == CTRL_BIND_QUERY && !w.Stopping()) Sleep(10);
  while (w.m_bDataReading && w.m_ZolviControl.m_eState == CTRL_DATA_UPLOADING && !w.Stopping()) {
    int percent = 0, kind = 1;
    // Asked while the read holds the device: the progress is no order to the device.
    IComOperation* op = w.m_pComOperation.Peek();
    if (op && op->GetReadProgress(percent, kind) && percent <= 99 && kind == 0) {
      const int shown = w.m_bEarlyProgress ? 15 + percent * 70 / 100 : 90 + percent * 10 / 100;
      if (w.m_IsBlueBoothDevice) w.m_iIdleCount = 0;
      w.ShowProgressPercent(shown);
      Sleep(100);
    } else {
      Sleep(10);
    }
  }
}

}  // namespace

DWORD ThreadDataReadingProgress(LPVOID mainWindow) {
  auto& w = *static_cast<CTrelm_NewDlg*>(mainWindow);
  w.m_bProgressShown = 1;
  switch (w.m_iDeviceType) {
    case 3:
    case 4:
    case 5:
      FixedSteps(w);
      break;
    case 6:
      ScaleSteps(w);
      break;
    default:
      PedometerSteps(w);
      break;
  }
  return 0;
}

void CTrelm_NewDlg::StartSecondProgressPhase() {
  m_iScaleUsersWithNew = static_cast<int>(
      std::count_if(std::begin(m_aiScaleNewRecords), std::end(m_aiScaleNewRecords), [](int n) { return n > 0; }));
  if (m_iScaleUsersWithNew > 0) {
    StartWorker(Worker::DataReadingProgress);
    return;
  }
  plat::Cadence pace(100);
  for (int percent = 83; percent <= 98; percent += 3) {
    ShowProgressPercent(percent);
    pace.Next();
  }
  ShowProgressPercent(99);
}

