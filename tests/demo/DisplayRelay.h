#pragma once
// A display of its own number that passes every connection on to a real one, until the
// test has it take nothing more from the programs: each write of theirs then fails as a
// write to a display that went away fails (EPIPE), while what they read waits on and the
// server's events still reach them. So the program's next write, not a read, is the first
// to find its display gone.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace demo {

class DisplayRelay {
 public:
  DisplayRelay() = default;
  ~DisplayRelay();
  DisplayRelay(const DisplayRelay&) = delete;
  DisplayRelay& operator=(const DisplayRelay&) = delete;

  // Relays the display `target` (":N") on a display number nobody uses; false with the reason.
  bool Start(const std::string& target, std::string& error);
  // ":M", for DISPLAY.
  const std::string& Name() const { return name_; }
  // From now on no connection, made or to come, takes anything from its program.
  void RefuseWrites();

 private:
  struct Pair {
    int program = -1;  // the program's connection, accepted here
    int server = -1;   // ours to the real display
  };
  void Run();
  void Accept();

  std::string target_;
  std::string name_;
  int listener_ = -1;
  int wake_ = -1;
  std::mutex lock_;
  std::vector<Pair> pairs_;
  bool refused_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace demo
