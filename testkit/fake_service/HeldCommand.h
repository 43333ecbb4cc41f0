#pragma once
// The service holding its answer to a client's call: the first request of a JSON command
// or a SOAP operation waits at the service (the client's call meanwhile waits for its
// answer) until the test lets it go, or the holder goes; then it, and every later request,
// answers as scripted. It takes the place of the commands' or the service's interceptor.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "FakeService.h"
#include "JsonCommands.h"

namespace fake {

class HeldCommand {
 public:
  HeldCommand(JsonCommands& json, std::string command) : state_(std::make_shared<State>()) {
    json.Intercept([state = state_, command = std::move(command)](const JsonRequest& request) {
      state->HoldFirst(request.command == command);
      return std::optional<JsonAnswer>();
    });
  }
  // A SOAP operation, by its local name.
  HeldCommand(FakeService& service, std::string operation) : state_(std::make_shared<State>()) {
    service.Intercept([state = state_, operation = std::move(operation)](const RecordedRequest& request) {
      state->HoldFirst(request.operation == operation);
      return std::optional<Answer>();
    });
  }
  ~HeldCommand() { Release(); }
  HeldCommand(const HeldCommand&) = delete;
  HeldCommand& operator=(const HeldCommand&) = delete;

  void Release() {
    std::lock_guard g(state_->lock);
    state_->free = true;
    state_->released.notify_all();
  }

 private:
  struct State {
    void HoldFirst(bool named) {
      if (!named || !first.exchange(false)) return;
      std::unique_lock g(lock);
      released.wait(g, [&] { return free; });
    }
    std::atomic<bool> first{true};
    std::mutex lock;
    std::condition_variable released;
    bool free = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace fake
