// The upload state machine: which operation works in which state, shared state objects,
// copies sharing their HTTP client.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "PedometerFixture.h"
#include "ZolviControl.h"
#include "ZolviState.h"

namespace {

using pedometer_test::HomeFixture;

// Checks that a control's current state decides which calls it accepts. A table pairs each
// state-bound operation with the state it works in, and small callers give them one signature, so
// a single loop can try each of them outside its state. Marker values put into the outputs
// beforehand show whether a refused call wrote anything. The other tests compare state and client
// pointers between separate controls, copies and threads.
MachineInfo Rx442() {
  MachineInfo info{};
  std::strcpy(info.deviceKind, "PEDO");
  std::strcpy(info.model, "RX442");
  std::strcpy(info.serialNumber, "001002003004005006007008");
  return info;
}

// Every state-bound operation, called so that a refusal must leave every output as it was.
struct Outputs {
  GixBindQueryInfo bind{};
  char message[64];
  char url1[16], url2[16];
  int code = 4242;
  Outputs() {
    std::memset(message, 'm', sizeof message);
    std::memset(url1, 'u', sizeof url1);
    std::memset(url2, 'v', sizeof url2);
    bind.userid = 77;
  }
  // The arrays are compared byte by byte because the markers fill them to the last byte, leaving
  // no terminator for a string comparison to stop at.
  bool Untouched() const {
    for (char c : message) {
      if (c != 'm') return false;
    }
    for (char c : url1) {
      if (c != 'u') return false;
    }
    return code == 4242 && bind.userid == 77 && bind.respMsg[0] == 0;
  }
};

bool CallBindQuery(CZolviControl& control, Outputs& out) {
  return control.BindQuery(nullptr, Rx442(), out.bind, out.message, out.code);
}
bool CallDataUpload(CZolviControl& control, Outputs& out) {
  CommHosuInitInfo init{};
  int dayCount = 0, hourCount = 0;
  CommhosuInfo day{}, hour{};
  PresEveryData pres[31] = {};
  return control.DataUpload("t", Rx442(), init, 1, 1, dayCount, hourCount, &day, &hour, pres, out.url1, out.url2,
                            out.message, out.code);
}
bool CallRegistUsr(CZolviControl& control, Outputs& out) {
  wchar_t name[] = L"n";
  char date[] = "200101";
  return control.RegistUsr(name, name, name, name, name, Rx442(), CommHosuInitInfo{}, date, out.message, out.code);
}
bool CallBindUsr(CZolviControl& control, Outputs& out) {
  wchar_t name[] = L"n";
  char date[] = "200101";
  return control.BindUsr(name, name, Rx442(), CommHosuInitInfo{}, date, nullptr, 1, out.message, out.code);
}

// The state is the one value the refusal loop skips for this operation; the name only labels a
// failure.
struct BoundOperation {
  const char* name;
  CTRL_STATE state;
  bool (*call)(CZolviControl&, Outputs&);
};

const BoundOperation kBound[] = {
    {"BindQuery", CTRL_BIND_QUERY, CallBindQuery},
    {"DataUpload", CTRL_DATA_UPLOADING, CallDataUpload},
    {"RegistUsr", CTRL_REGISTERING, CallRegistUsr},
    {"BindUsr", CTRL_REGISTERING, CallBindUsr},
};

class StateMachine : public HomeFixture {};

TEST_F(StateMachine, NewControlIsIdleAndCopiesShareStateObjectsAndClient) {
  CZolviControl a;
  EXPECT_EQ(a.GetCurrentState(), CTRL_IDLE);
  EXPECT_EQ(a.m_pState, ZolviStateObject(CTRL_IDLE));
  ASSERT_NE(a.m_pHttpClient, nullptr);
  EXPECT_EQ(a.m_pHttpClient->TimeOut(), 5000);

  CZolviControl b;
  a.ChangeState(CTRL_BIND_QUERY);
  b.ChangeState(CTRL_BIND_QUERY);
  // Two unrelated controls in the same state hold the same state object, while each built its own
  // HTTP client.
  EXPECT_EQ(a.m_pState, b.m_pState);
  EXPECT_NE(a.m_pHttpClient, b.m_pHttpClient);

  // Made on the heap so that it can be destroyed while the control it was copied from and the one
  // assigned from it still live.
  auto* copy = new CZolviControl(a);
  EXPECT_EQ(copy->m_pHttpClient, a.m_pHttpClient);
  EXPECT_EQ(copy->GetCurrentState(), CTRL_BIND_QUERY);
  CZolviControl assigned;
  assigned = *copy;
  delete copy;  // the others stay usable
  EXPECT_EQ(assigned.m_pHttpClient, a.m_pHttpClient);
  // Reads through the shared pointer after one holder is gone; a copy that freed the client on
  // destruction would break this.
  EXPECT_EQ(a.m_pHttpClient->TimeOut(), 5000);
  a.ChangeState(CTRL_REGISTERING);
  EXPECT_EQ(a.GetCurrentState(), CTRL_REGISTERING);
  EXPECT_EQ(a.m_pState, ZolviStateObject(CTRL_REGISTERING));
}

// Every bound operation outside its state: false, nothing written, nothing sent (the
// settings point nowhere, so a request that went out would fail differently).
TEST_F(StateMachine, BoundOperationsRefuseOutsideTheirState) {
  for (const BoundOperation& op : kBound) {
    for (int s = 0; s <= 7; ++s) {
      if (s == op.state) continue;
      // A fresh control for each pair, so nothing carries over from the previous refusal.
      CZolviControl control;
      control.ChangeState(static_cast<CTRL_STATE>(s));
      Outputs out;
      EXPECT_FALSE(op.call(control, out)) << op.name << " in state " << s;
      EXPECT_TRUE(out.Untouched()) << op.name << " in state " << s;
    }
  }
  // Refusing is silent too: no call in the loop may leave a line in the log.
  EXPECT_TRUE(LogText().empty());
}

TEST_F(StateMachine, DeviceIdentificationOnlyInItsState) {
  for (int s = 0; s <= 7; ++s) {
    CZolviControl control;
    control.ChangeState(static_cast<CTRL_STATE>(s));
    MachineInfo info = Rx442();
    std::strcpy(info.model, "RX422");
    std::strcpy(info.firmwareVersion, "fbd901");
    // Starts as a type the successful call does not give, so both outcomes show: RX422 with
    // firmware fbd901 becomes RX484 in the right state, and stays RX422 with GIX_ZE400 elsewhere.
    GIXTYPE type = GIX_ZE400;
    const bool worked = control.SerchDeviceSomething(info, type);
    EXPECT_EQ(worked, s == CTRL_DEVICE_DISTINGUISH) << s;
    EXPECT_STREQ(info.model, worked ? "RX484" : "RX422");
    EXPECT_EQ(type, worked ? GIX_RX484 : GIX_ZE400);
  }
}

TEST_F(StateMachine, FirstSelectionFromManyThreadsMakesOneObject) {
  // Sized before the threads start, so each writes only its own element and needs no lock.
  std::vector<IZolviState*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([&seen, i] {
      CZolviControl control;
      control.ChangeState(CTRL_NO_USER);
      seen[i] = control.m_pState;
    });
  }
  for (auto& t : threads) t.join();
  // Read only after every join; the pointers are compared, not followed, as the controls that
  // supplied them are gone.
  for (IZolviState* s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
