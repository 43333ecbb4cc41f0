#pragma once
// Another program on the test's display, in Xlib as such programs are written: it owns a
// selection and serves its text from a thread of its own (in one piece, only as Latin-1,
// in increments, quickly or slowly, or not at all), or reads a selection as a program
// pasting it would.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace x11test {

class SelectionPeer {
 public:
  enum class Offer {
    kUtf8,         // UTF8_STRING (and STRING), in one piece
    kLatin1Only,   // refuses UTF8_STRING, gives STRING
    kIncremental,  // UTF8_STRING in pieces of 16 KiB (INCR)
    kTrickle,      // UTF8_STRING in pieces of one byte, each well within a requestor's
                   // patience for one step, as behind a slow link (INCR)
    kSilent,       // never answers
  };

  SelectionPeer();  // its own connection to the test display
  ~SelectionPeer();
  SelectionPeer(const SelectionPeer&) = delete;
  SelectionPeer& operator=(const SelectionPeer&) = delete;

  // Takes a selection ("CLIPBOARD", "PRIMARY") with these bytes; true once it owns it.
  bool Own(const char* selection, std::string bytes, Offer offer = Offer::kUtf8);
  // Whether it still owns the selection (no other program took it).
  bool Owns(const char* selection);
  // How many pieces of incremental answers it has sent.
  std::size_t PiecesSent() const { return pieces_; }

  // A selection converted to a target, as a pasting program asks for it (on a connection
  // of the call's own); nothing when the owner refused or did not answer in `ms`.
  struct Reply {
    std::string type;
    std::string bytes;
    std::vector<std::string> atoms;  // a TARGETS reply's names
  };
  static std::optional<Reply> Read(const char* selection, const char* target, int ms = 10000);

 private:
  struct Held {
    std::string bytes;
    Offer offer;
  };
  struct Transfer {  // an incremental answer under way
    Window requestor;
    Atom property;
    std::string bytes;
    size_t piece;
    std::chrono::steady_clock::duration gap;  // between the requestor taking a piece and the next
    size_t sent = 0;
    bool done = false;
    std::optional<std::chrono::steady_clock::time_point> due;  // of the next piece
  };
  void Serve();
  void Answer(const XSelectionRequestEvent& r);
  void Next(Transfer& t);

  Display* d_ = nullptr;
  Window window_ = 0;
  std::mutex lock_;
  std::map<Atom, Held> held_;  // by selection
  std::vector<Transfer> transfers_;
  std::atomic<std::size_t> pieces_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace x11test
