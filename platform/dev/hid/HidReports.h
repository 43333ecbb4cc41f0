#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// One open HID device as a stream of whole reports, laid out as Windows hands them over:
// the report-ID byte first (0 for devices without numbered reports), then the report.
// The device is a hidraw node or, for the test doubles, a SOCK_SEQPACKET socket from the
// device table; both are plain file descriptors and take the same code path.
namespace plat::dev {

// Report size of the pedometers: report ID plus 64 bytes.
constexpr std::size_t kHidReportSize = 65;

enum class HidOpenResult { Ok, NotFound, AccessDenied, Failed };
enum class HidReadResult { Report, Empty, Gone };

// True when a HID report descriptor declares report IDs: such devices put the ID in front
// of every report themselves; the others get a 0 put there for them.
bool DescriptorHasReportIds(const std::uint8_t* descriptor, std::size_t size);

class HidReportChannel {
 public:
  HidReportChannel() = default;
  ~HidReportChannel();
  HidReportChannel(const HidReportChannel&) = delete;
  HidReportChannel& operator=(const HidReportChannel&) = delete;

  // `path` is a device path as the enumeration gives it or a plain node/socket path.
  HidOpenResult Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  // Takes one waiting report without blocking. `received` is its length with the
  // report-ID byte; a report longer than `capacity` is cut to it.
  HidReadResult Read(std::uint8_t* report, std::size_t capacity, std::size_t& received);
  // Waits up to `timeoutMs` of real time for a report; false on time-out.
  bool WaitReadable(int timeoutMs) const;
  // Sends one report, report-ID byte first. False when the device refused or is gone.
  bool Write(const std::uint8_t* report, std::size_t length);

 private:
  int fd_ = -1;
  bool isSocket_ = false;
  bool prependReportId_ = false;  // hidraw device without numbered reports
};

}  // namespace plat::dev
