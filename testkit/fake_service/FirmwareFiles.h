#pragma once
// The service's download host for firmware: GET "/firmware/<name>" answers with the bytes
// put under that name (an image, its detached signature ".sig"), 404 for any other name.
// Every request is kept by name. A name held answers only once it is let go: a download
// that is still on its way.
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FakeService.h"
#include "SigningKey.h"

namespace fake {

class FirmwareFiles {
 public:
  static constexpr char kPath[] = "/firmware/";

  // Serves the files on `service`; make it before the service starts.
  explicit FirmwareFiles(FakeService& service);
  // Lets every held request go and waits until they have left.
  ~FirmwareFiles();

  void Put(const std::string& name, std::string bytes);
  // `image` under `name`, and under name + ".sig" the key's signature over what a
  // publisher signs for it, `model` and `version` (testing_support::FirmwareStatement).
  void PutSigned(const std::string& name, const std::string& image, const testing_support::SigningKey& key,
                 const std::string& model, const std::string& version);
  // Requests of `name` are recorded, then wait (real time, two minutes at most) until
  // Release().
  void Hold(const std::string& name);
  void Release();
  void Remove(const std::string& name);
  // The names asked for, in order.
  std::vector<std::string> Requests() const;

  // "http://127.0.0.1:<port>/firmware/<name>"
  static std::string Url(int port, const std::string& name);
  // A 131,072-byte image whose every byte depends on its offset.
  static std::string SampleImage(unsigned seed = 1);

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> requests_;
  std::set<std::string> held_;
  int waiting_ = 0;
  bool closing_ = false;
};

}  // namespace fake
