/*
 * Answers what the main window asks about a worker kind before or while it runs one: which
 * procedure to start, what to call it, and whether its work stops with the client. Those three
 * answers come from one constant table, indexed directly by the enum's value, without a search or
 * a range check. Membership of the road is decided apart from the table, by comparing kinds.
 */
#include "Workers.h"

#include <iterator>

#include "WorkerThreads.h"

namespace {

struct WorkerEntry {
  Worker kind;
  WorkerProc proc;
  const char* name;
  // Its service calls and device orders end when the client does (between groups of
  // orders): its work is a road's, or stands on one, and is done again at the next start.
  bool endsWithClient;
};

// Rows must stand in the order of the Worker enum, because a lookup goes by position and does not
// read the kind column: BindDevice has the value 18, so row 18 has to be its row.
constexpr WorkerEntry kWorkers[] = {
    {Worker::OperationBegin, ThreadOperationBegin, "ThreadOperationBegin", true},
    {Worker::PreDataUpload, ThreadPreDataUpload, "ThreadPreDataUpload", true},
    {Worker::DataReadingProgress, ThreadDataReadingProgress, "ThreadDataReadingProgress", true},
    {Worker::DataUploading, ThreadDataUploading, "ThreadDataUploading", true},
    {Worker::NetMonitor, ThreadNetMonitor, "ThreadNetMonitor", true},
    {Worker::GetD3N4, ThreadGetD3N4, "ThreadGetD3N4", true},
    {Worker::ProGetRule, ThreadProGetRule, "ThreadProGetRule", true},
    {Worker::PrescriptionSync, ThreadPrescriptionSync, "ThreadPrescriptionSync", true},
    {Worker::PrescriptionUpgrade, ThreadPrescriptionUpgrade, "ThreadPrescriptionUpgrade", true},
    {Worker::ScaleUsers, ThreadScaleUsers, "ThreadScaleUsers", true},
    {Worker::TimeZoneInfoSet, ThreadTimeZoneInfoSet, "ThreadTimeZoneInfoSet", true},
    {Worker::BackUploaded, ThreadBackUploaded, "ThreadBackUploaded", true},
    {Worker::UpdatePictures, ThreadUpdatePictures, "ThreadUpdatePictures", false},
    {Worker::ScanBlueTooth, ThreadSacnBlueBoothDevices, "ThreadSacnBlueBoothDevices", false},
    {Worker::GetAllBindInfo, ThreadGetAllBindInfo, "ThreadGetAllBindInfo", true},
    {Worker::DownLoadFirmware, ThreadDownLoadFirmware, "ThreadDownLoadFirmware", false},
    {Worker::FirmwareUpdate, ThreadFirmwareUpdate, "ThreadFirmwareUpdate", false},
    {Worker::DropBlueTooth, ThreadDropBlueTooth, "ThreadDropBlueTooth", false},
    {Worker::BindDevice, ThreadBindDevice, "ThreadBindDevice", true},
    {Worker::Task, ThreadTask, "ThreadTask", true},
    {Worker::FirmwareCheck, ThreadFirmwareCheck, "ThreadFirmwareCheck", true},
    {Worker::IdentifyAgain, ThreadIdentifyAgain, "ThreadIdentifyAgain", true},
    {Worker::FirmwareFinish, ThreadFirmwareFinish, "ThreadFirmwareFinish", false},
};
// Stops the build when a kind is added without a row. It compares counts only, so two swapped rows
// still pass.
static_assert(std::size(kWorkers) == static_cast<size_t>(Worker::Count));

}  // namespace

// Worker::Count is no valid argument here: it would index one past the last row.
WorkerProc WorkerProcOf(Worker kind) { return kWorkers[static_cast<int>(kind)].proc; }
const char* WorkerName(Worker kind) { return kWorkers[static_cast<int>(kind)].name; }
bool EndsWithClient(Worker kind) { return kWorkers[static_cast<int>(kind)].endsWithClient; }

// A new kind that writes the device's records has to be added here by hand.
bool IsRoadWorker(Worker kind) {
  return kind == Worker::OperationBegin || kind == Worker::PreDataUpload || kind == Worker::DataUploading ||
         kind == Worker::BindDevice || kind == Worker::IdentifyAgain;
}
