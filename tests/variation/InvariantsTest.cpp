// What must hold, read from timelines made by hand: where an identify error is the
// client's fault and where the device it was identifying went.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Invariants.h"

namespace variation {
namespace {

const char kIdentifyError[] = "提示 | 请您检查以下问题后，点击重试:";

TEST(Invariants, AnIdentifyErrorIsAFaultOnlyWhileTheDeviceStaysAndAnswers) {
  using E = Event;
  struct Case {
    const char* name;
    std::vector<Event> events;
    bool fault;
  } const cases[] = {
      {"plugged and answering", {{E::Plugged, 1}, {E::NoticeShown, 0, kIdentifyError}}, true},
      {"pulled while identified", {{E::Plugged, 1}, {E::Pulled, 1}, {E::NoticeShown, 0, kIdentifyError}}, false},
      {"swapped after its upload",
       {{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::Pulled, 1}, {E::Plugged, 2}, {E::NoticeShown, 0, kIdentifyError}},
       true},
      {"swapped before its upload",
       {{E::Plugged, 1}, {E::Pulled, 1}, {E::Plugged, 2}, {E::NoticeShown, 0, kIdentifyError}},
       false},
      {"swapped before its upload, the new one read since",
       {{E::Plugged, 1}, {E::Pulled, 1}, {E::Plugged, 2}, {E::Arrival}, {E::UploadAccepted, 2},
        {E::NoticeShown, 0, kIdentifyError}},
       true},
      {"the next device plugged by the user", {{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::Pulled, 1}, {E::Arrival},
                                               {E::Plugged, 2}, {E::NoticeShown, 0, kIdentifyError}},
       true},
      {"another notice", {{E::Plugged, 1}, {E::NoticeShown, 0, "数据上传成功！"}}, false},
  };
  Plan plan;
  plan.visits.resize(2);
  std::vector<std::unique_ptr<VariedDevice>> devices;
  RunRecord run;
  run.plan = &plan;
  for (int n = 1; n <= 2; ++n) {
    devices.push_back(VariedDevice::Make(Route::Serial, n, plan.visits[static_cast<std::size_t>(n - 1)]));
    run.devices.push_back(devices.back().get());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.events = c.events;
    EXPECT_EQ(IdentifiedWhatIsThere(run).size(), c.fault ? 1u : 0u);
  }
}

}  // namespace
}  // namespace variation
