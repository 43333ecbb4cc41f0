#pragma once
// The fake service as a seed's world sees it: it answers every device by the serial its
// requests carry (each device of a seed its own walking settings and prescriptions, so a
// device holding another's shows), fails the one call the plan names, and keeps what it
// accepted: uploads, prescriptions it was told of, log texts. Accepted means answered with
// success: a call that failed stored nothing.
#include <json/json.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "AfterRoadSupport.h"
#include "Plan.h"
#include "ShellTestSupport.h"
#include "Timeline.h"

namespace variation {

// The device number a serial text names: the libraries write each serial byte as three
// digits, and a device of a seed ends its serial with its number (1 to 9); 0 for another
// text.
int IdentityOfSerial(const std::string& text);

class ServiceWorld {
 public:
  ServiceWorld(shelltest::Environment& env, Timeline& timeline, Failure failure, int failCall);
  ~ServiceWorld();
  ServiceWorld(const ServiceWorld&) = delete;
  ServiceWorld& operator=(const ServiceWorld&) = delete;

  // A device the service knows: the answer to its bind query, and whether the service has
  // a new prescription for it (the client then opens its page after the upload).
  void AddDevice(int identity, Json::Value bindAnswer, bool newPrescription);
  // Runs on the server's thread as a device's bind query or upload arrives, before it is
  // answered (where the plan pulls a device).
  void OnDeviceCall(std::function<void(int identity, PullAt call)> hook);

  // What the service gives a device.
  static roadtest::WalkingSettings PeriodsFor(int identity);
  static int CurrentRecipe(int identity) { return 20 + identity; }
  static int NextRecipe(int identity) { return 40 + identity; }

  struct Upload {
    int identity;
    Json::Value json;
  };
  std::vector<Upload> AcceptedUploads() const;
  // The log texts of the accepted log uploads, decoded, in order.
  std::vector<std::string> AcceptedLogs() const;
  // The prescriptions the service accepted as written to a device: identity, number.
  std::vector<std::pair<int, int>> PrescriptionsTold() const;
  // Calls so far, failed ones included, and their names in order.
  int Calls() const;
  std::vector<std::string> CallNames() const;
  // From now on no call fails.
  void Disarm();

 private:
  struct Known {
    Json::Value bind;
    bool newPrescription = false;
  };
  // The failure of this call, if it is the one; counts it.
  Failure Fails(const std::string& name);
  void WaitBeyondPatience(std::int64_t programMs) const;
  void Hook(int identity, PullAt call);
  Json::Value RecipeAnswer(int identity);

  shelltest::Environment& env_;
  Timeline& timeline_;
  Failure failure_;
  const int failCall_;
  mutable std::mutex lock_;
  int calls_ = 0;
  std::vector<std::string> callNames_;
  std::map<int, Known> devices_;
  std::function<void(int, PullAt)> hook_;
  std::vector<Upload> uploads_;
  std::vector<std::string> logs_;
  std::vector<std::pair<int, int>> told_;
};

}  // namespace variation
