#include "Workers.h"

#include <iterator>

#include "WorkerThreads.h"

namespace {

struct WorkerEntry {
  Worker kind;
  WorkerProc proc;
  const char* name;
};

constexpr WorkerEntry kWorkers[] = {
    {Worker::OperationBegin, ThreadOperationBegin, "ThreadOperationBegin"},
    {Worker::PreDataUpload, ThreadPreDataUpload, "ThreadPreDataUpload"},
    {Worker::DataReadingProgress, ThreadDataReadingProgress, "ThreadDataReadingProgress"},
    {Worker::DataUploading, ThreadDataUploading, "ThreadDataUploading"},
    {Worker::NetMonitor, ThreadNetMonitor, "ThreadNetMonitor"},
    {Worker::GetD3N4, ThreadGetD3N4, "ThreadGetD3N4"},
    {Worker::ProGetRule, ThreadProGetRule, "ThreadProGetRule"},
    {Worker::PrescriptionSync, ThreadPrescriptionSync, "ThreadPrescriptionSync"},
    {Worker::PrescriptionUpgrade, ThreadPrescriptionUpgrade, "ThreadPrescriptionUpgrade"},
    {Worker::ScaleUsers, ThreadScaleUsers, "ThreadScaleUsers"},
    {Worker::TimeZoneInfoSet, ThreadTimeZoneInfoSet, "ThreadTimeZoneInfoSet"},
    {Worker::BackUploaded, ThreadBackUploaded, "ThreadBackUploaded"},
    {Worker::UpdatePictures, ThreadUpdatePictures, "ThreadUpdatePictures"},
    {Worker::ScanBlueTooth, ThreadSacnBlueBoothDevices, "ThreadSacnBlueBoothDevices"},
    {Worker::GetAllBindInfo, ThreadGetAllBindInfo, "ThreadGetAllBindInfo"},
    {Worker::DownLoadFirmware, ThreadDownLoadFirmware, "ThreadDownLoadFirmware"},
    {Worker::FirmwareUpdate, ThreadFirmwareUpdate, "ThreadFirmwareUpdate"},
    {Worker::DropBlueTooth, ThreadDropBlueTooth, "ThreadDropBlueTooth"},
    {Worker::BindDevice, ThreadBindDevice, "ThreadBindDevice"},
    {Worker::Task, ThreadTask, "ThreadTask"},
    {Worker::FirmwareCheck, ThreadFirmwareCheck, "ThreadFirmwareCheck"},
    {Worker::IdentifyAgain, ThreadIdentifyAgain, "ThreadIdentifyAgain"},
};
static_assert(std::size(kWorkers) == static_cast<size_t>(Worker::Count));

}  // namespace

WorkerProc WorkerProcOf(Worker kind) { return kWorkers[static_cast<int>(kind)].proc; }
const char* WorkerName(Worker kind) { return kWorkers[static_cast<int>(kind)].name; }

bool IsRoadWorker(Worker kind) {
  return kind == Worker::OperationBegin || kind == Worker::PreDataUpload || kind == Worker::DataUploading ||
         kind == Worker::BindDevice || kind == Worker::IdentifyAgain;
}
