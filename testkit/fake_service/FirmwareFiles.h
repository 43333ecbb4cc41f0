#pragma once
// The service's download host for firmware: GET "/firmware/<name>" answers with the bytes
// put under that name (an image, its detached signature ".sig"), 404 for any other name.
// Every request is kept by name.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FakeService.h"

namespace fake {

class FirmwareFiles {
 public:
  static constexpr char kPath[] = "/firmware/";

  // Serves the files on `service`; make it before the service starts.
  explicit FirmwareFiles(FakeService& service);

  void Put(const std::string& name, std::string bytes);
  void Remove(const std::string& name);
  // The names asked for, in order.
  std::vector<std::string> Requests() const;

  // "http://127.0.0.1:<port>/firmware/<name>"
  static std::string Url(int port, const std::string& name);
  // A 131,072-byte image whose every byte depends on its offset.
  static std::string SampleImage(unsigned seed = 1);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> requests_;
};

}  // namespace fake
