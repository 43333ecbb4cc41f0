#include "platform/ui/x11/Selections.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Clipboard.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/x11/SelectionText.h"
#include "platform/ui/x11/TimeKeeper.h"
#include "platform/win/CodePage.h"
#include "platform/win/Lock.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace plat::ui::x11 {
namespace {

using clipboard::Selection;
using Clock = std::chrono::steady_clock;

// How long a paste waits for the other program's next step, and for the whole of its
// answer however it trickles (real time: its pace is not ours to hold).
constexpr auto kPatience = std::chrono::seconds(3);
constexpr auto kMostPasteTime = std::chrono::seconds(5);
// A paste's asking thread gives up this long after the paste's own end, whatever the
// event thread is doing (a request to a server that stopped answering, say).
constexpr auto kAskerGrace = std::chrono::seconds(1);
// The event thread's longest wait for the server: a look now and then all the same,
// and a look at a read's time while one is under way.
constexpr int kIdleLookMs = 1000;
constexpr int kReadLookMs = 100;

size_t IndexOf(Selection which) { return which == Selection::kClipboard ? 0 : 1; }

// A text as ISO Latin-1 (ICCCM's STRING); false when it holds other characters.
bool ToLatin1(const std::wstring& text, std::string& out) {
  out.clear();
  for (wchar_t c : text) {
    if (c > 0xFF || (c < 0x20 && c != L'\n' && c != L'\t')) return false;
    out += static_cast<char>(c);
  }
  return true;
}

class DisplaySelections : public clipboard::Store {
 public:
  explicit DisplaySelections(Display* d) : d_(d) {
    const char* names[] = {"CLIPBOARD", "TARGETS", "TIMESTAMP", "UTF8_STRING", "TEXT", "text/plain;charset=utf-8",
                           "INCR", "TRELM_SELECTION_TIME", "TRELM_SELECTION_READ"};
    Atom atoms[9];
    XInternAtoms(d, const_cast<char**>(names), 9, False, atoms);
    selections_ = {atoms[0], XA_PRIMARY};
    targets_ = atoms[1];
    timestamp_ = atoms[2];
    utf8_ = atoms[3];
    text_ = atoms[4];
    plainUtf8_ = atoms[5];
    incr_ = atoms[6];
    timeProperty_ = atoms[7];
    readProperty_ = atoms[8];
    window_ = HiddenWindow();
    // Answers beyond one request are refused (no incremental sending).
    const long units = XExtendedMaxRequestSize(d) ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
    mostSent_ = static_cast<size_t>(units) * 4 - 256;
    // Its thread alone uses the connection: it leaves Xlib once the handler returns, and
    // tells the program, whose presenter may not be reading its own connection just then.
    XSetIOErrorExitHandler(
        d,
        [](Display*, void* self) {
          static_cast<DisplaySelections*>(self)->lost_ = true;
          DisplayLost();
        },
        this);
    XFlush(d);
  }

  bool Start() {
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    std::thread([this] { Loop(); }).detach();
    return true;
  }

  void Put(Selection which, const std::wstring& text) override {
    unsigned generation;
    {
      std::lock_guard g(lock_);
      Holding& h = held_[IndexOf(which)];
      h.utf8 = plat::WideToUtf8(text);
      h.ours = true;
      h.claiming = true;
      generation = ++h.generation;
      commands_.push_back([this, which, generation] {
        AfterTimestamp([this, which, generation](Time t) { Claim(which, generation, t); });
      });
    }
    Wake();
  }

  // The text of the owner the server names at the paste: ours from our own copy, another
  // program's as it answers, within kMostPasteTime.
  std::wstring Get(Selection which) override {
    auto read = std::make_shared<Read>(which, false);
    if (!Ask(read)) return OursOrNothing(which);
    return read->text;
  }

  bool Held(Selection which) override {
    {
      std::lock_guard g(lock_);
      if (held_[IndexOf(which)].ours) return true;
    }
    auto read = std::make_shared<Read>(which, true);
    return Ask(read) && read->owner != None;
  }

 private:
  struct Holding {
    std::string utf8;
    bool ours = false;      // this program holds the selection (or is claiming it)
    bool claiming = false;  // the claim is on its way to the server
    Time since = 0;         // when the server gave it to us
    unsigned generation = 0;
  };
  // A paste, or a question of who holds a selection, from the asking thread to the event
  // thread, which alone touches the rest: `owner` and `text` are set before `answered`.
  struct Read {
    Read(Selection w, bool onlyOwner) : which(w), ownerOnly(onlyOwner), deadline(Clock::now() + kMostPasteTime) {}
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;

    const Selection which;
    const bool ownerOnly;
    const Clock::time_point deadline;  // the paste as a whole gives up then
    Time time = CurrentTime;
    ::Window window = None;    // ours, which the owner writes its answer to
    std::vector<Atom> wanted;  // targets still to ask for, best first
    bool incremental = false;
    std::string bytes;
    Atom type = None;
    Clock::time_point step;
    ::Window owner = None;
    std::wstring text;
    // Answered once: true by the event thread (with `owner` and `text` set before), false
    // when the time ran out or the thread ended.
    const std::shared_ptr<OneAnswer<bool>> answered = std::make_shared<OneAnswer<bool>>();
  };

  std::wstring OursOrNothing(Selection which) {
    std::lock_guard g(lock_);
    const Holding& h = held_[IndexOf(which)];
    return h.ours ? plat::Utf8ToWide(h.utf8) : std::wstring();
  }

  // Hands a read to the event thread and waits for its answer, serving the messages other
  // threads send this one meanwhile (a wait of ours); the event thread answers every read
  // by its deadline, or when it ends, and the time keeper a little after the deadline
  // whatever that thread is doing. False when nothing was answered (the thread has ended,
  // or the time ran out).
  bool Ask(const std::shared_ptr<Read>& read) {
    {
      std::lock_guard g(lock_);
      if (ended_) return false;
      open_.push_back(read);
      commands_.push_back([this, read] { AfterTimestamp([this, read](Time t) { Decide(read, t); }); });
    }
    OneAnswer<bool>::Bound(read->answered, keeper_, read->deadline + kAskerGrace, false);
    Wake();
    if (read->answered->Take()) return true;
    std::lock_guard g(lock_);
    std::erase(open_, read);
    return false;
  }

  void Give(Read& read, std::wstring text) {
    {
      std::lock_guard g(lock_);
      read.text = std::move(text);
      std::erase_if(open_, [&](const std::shared_ptr<Read>& r) { return r.get() == &read; });
    }
    read.answered->Give(true);
  }

  void Wake() {
    char c = 1;
    [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
  }

  ::Window HiddenWindow() {
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    return XCreateWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &a);
  }

  // The server's time now, from the echo of an empty change to our own property: ICCCM
  // wants real times for claims and requests. In order: a paste asked after a copy sees
  // the copy's claim made.
  void AfterTimestamp(std::function<void(Time)> then) {
    XChangeProperty(d_, window_, timeProperty_, XA_STRING, 8, PropModeAppend, nullptr, 0);
    stamps_.push_back(std::move(then));
  }

  void Claim(Selection which, unsigned generation, Time t) {
    {
      std::lock_guard g(lock_);
      if (held_[IndexOf(which)].generation != generation) return;  // a later put claims it
    }
    const Atom selection = selections_[IndexOf(which)];
    XSetSelectionOwner(d_, selection, window_, t);
    const bool got = XGetSelectionOwner(d_, selection) == window_;
    std::lock_guard g(lock_);
    Holding& h = held_[IndexOf(which)];
    if (h.generation != generation) return;
    h.claiming = false;
    h.ours = got;
    if (got) h.since = t;
    else h.utf8.clear();
  }

  // Who holds the selection now, as the server says: our own text is answered from our
  // copy (a SelectionClear on its way may not have reached us), another program's is read.
  void Decide(const std::shared_ptr<Read>& read, Time t) {
    read->time = t;
    read->owner = XGetSelectionOwner(d_, selections_[IndexOf(read->which)]);
    if (read->ownerOnly || read->owner == None) {
      Give(*read, {});
    } else if (read->owner == window_) {
      Give(*read, OursOrNothing(read->which));
    } else {
      reads_.push_back(read);
      if (reads_.size() == 1) Begin();
    }
  }

  // The first read whose time has not run out, on a window of its own: an owner still
  // sending an abandoned answer writes to a window that is gone, never into the next read.
  void Begin() {
    while (!reads_.empty() && Clock::now() >= reads_.front()->deadline) {
      Give(*reads_.front(), {});
      reads_.pop_front();
    }
    if (reads_.empty()) return;
    Read& read = *reads_.front();
    read.window = HiddenWindow();
    read.wanted = {utf8_, XA_STRING};
    Request(read);
  }

  void Request(Read& read) {
    read.step = Clock::now();
    XDeleteProperty(d_, read.window, readProperty_);
    XConvertSelection(d_, selections_[IndexOf(read.which)], read.wanted.front(), readProperty_, read.window, read.time);
  }

  void Finish(std::wstring text) {
    auto read = reads_.front();
    reads_.pop_front();
    XDestroyWindow(d_, read->window);
    Give(*read, std::move(text));
    if (!reads_.empty()) Begin();
  }

  std::wstring Decoded(const Read& read) const {
    const SelectionEncoding encoding = read.type == XA_STRING ? SelectionEncoding::kLatin1
                                       : read.type == utf8_ || read.type == text_ || read.type == plainUtf8_
                                           ? SelectionEncoding::kUtf8
                                           : SelectionEncoding::kOther;
    return SelectionText(encoding, read.bytes);
  }

  // Takes the read's property's value (and deletes it); false when there is none.
  bool TakeProperty(const Read& read, Atom& type, std::string& bytes) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const long most = static_cast<long>(kMostPasted / 4 + 1);
    if (XGetWindowProperty(d_, read.window, readProperty_, 0, most, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success) {
      return false;
    }
    if (after) XDeleteProperty(d_, read.window, readProperty_);
    if (data && format == 8) bytes.assign(reinterpret_cast<char*>(data), count);
    else bytes.clear();
    if (data) XFree(data);
    return type != None;
  }

  void Converted(const XSelectionEvent& e) {
    Read& read = *reads_.front();
    if (read.incremental || e.selection != selections_[IndexOf(read.which)] || e.target != read.wanted.front()) return;
    Atom type = None;
    std::string bytes;
    if (e.property == None || !TakeProperty(read, type, bytes)) {
      // Refused: the next target, else nothing to paste.
      read.wanted.erase(read.wanted.begin());
      if (read.wanted.empty()) Finish({});
      else Request(read);
      return;
    }
    read.type = type;
    if (type == incr_) {
      // The owner sends it in pieces, each once we have deleted the last (done above).
      read.incremental = true;
      read.step = Clock::now();
      return;
    }
    read.bytes = std::move(bytes);
    Finish(Decoded(read));
  }

  void Piece() {
    Read& read = *reads_.front();
    if (!read.incremental) return;
    Atom type = None;
    std::string bytes;
    if (!TakeProperty(read, type, bytes)) return;
    read.step = Clock::now();
    read.type = type;
    if (bytes.empty()) {
      Finish(Decoded(read));
      return;
    }
    read.bytes += bytes;
    // Enough: the rest is not waited for.
    if (read.bytes.size() >= kMostPasted) Finish(Decoded(read));
  }

  void Answer(const XSelectionRequestEvent& r) {
    XEvent reply{};
    XSelectionEvent& n = reply.xselection;
    n.type = SelectionNotify;
    n.display = d_;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.time = r.time;
    n.property = None;
    // Clients of old name no property: the target stands for it.
    const Atom property = r.property == None ? r.target : r.property;
    int index = r.selection == selections_[0] ? 0 : r.selection == selections_[1] ? 1 : -1;
    Holding h;
    if (index >= 0) {
      std::lock_guard g(lock_);
      h = held_[static_cast<size_t>(index)];
    }
    const bool ours = index >= 0 && h.ours && r.owner == window_ && (r.time == CurrentTime || r.time >= h.since);
    std::string latin1;
    const bool hasLatin1 = ours && ToLatin1(plat::Utf8ToWide(h.utf8), latin1);
    if (ours && r.target == targets_) {
      std::vector<Atom> offered{targets_, timestamp_, utf8_, text_, plainUtf8_};
      if (hasLatin1) offered.push_back(XA_STRING);
      XChangeProperty(d_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered.data()), static_cast<int>(offered.size()));
      n.property = property;
    } else if (ours && r.target == timestamp_) {
      long since = static_cast<long>(h.since);
      XChangeProperty(d_, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&since), 1);
      n.property = property;
    } else if (ours && (r.target == utf8_ || r.target == text_ || r.target == plainUtf8_ ||
                        (r.target == XA_STRING && hasLatin1))) {
      const std::string& bytes = r.target == XA_STRING ? latin1 : h.utf8;
      const Atom type = r.target == XA_STRING ? XA_STRING : r.target == plainUtf8_ ? plainUtf8_ : utf8_;
      if (bytes.size() <= mostSent_) {
        XChangeProperty(d_, r.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        n.property = property;
      }
    }
    XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
  }

  void Cleared(const XSelectionClearEvent& e) {
    int index = e.selection == selections_[0] ? 0 : e.selection == selections_[1] ? 1 : -1;
    if (index < 0) return;
    std::lock_guard g(lock_);
    Holding& h = held_[static_cast<size_t>(index)];
    if (h.claiming || e.time < h.since) return;  // about an ownership we have given up already
    h.ours = false;
    h.utf8.clear();
  }

  // Whether an event is about the read under way (its own window's).
  bool ForTheRead(::Window w) const { return !reads_.empty() && w == reads_.front()->window; }

  void Handle(XEvent& e) {
    switch (e.type) {
      case PropertyNotify:
        if (e.xproperty.window == window_ && e.xproperty.atom == timeProperty_ && !stamps_.empty()) {
          auto then = std::move(stamps_.front());
          stamps_.pop_front();
          then(e.xproperty.time);
        } else if (ForTheRead(e.xproperty.window) && e.xproperty.atom == readProperty_ &&
                   e.xproperty.state == PropertyNewValue) {
          Piece();
        }
        break;
      case SelectionNotify:
        if (ForTheRead(e.xselection.requestor)) Converted(e.xselection);
        break;
      case SelectionRequest: Answer(e.xselectionrequest); break;
      case SelectionClear: Cleared(e.xselectionclear); break;
      default: break;
    }
  }

  // The one thread that uses the connection. It waits for the server only when Xlib holds
  // no event and has sent everything asked of it: an event that a request's flush or
  // reply read into Xlib's queue would otherwise wait there, unseen, for the next one.
  void Loop() {
    pthread_setname_np(pthread_self(), "trelm-x11-sel");
    const int fd = ConnectionNumber(d_);
    while (!lost_) {
      std::deque<std::function<void()>> commands;
      {
        std::lock_guard g(lock_);
        commands.swap(commands_);
      }
      for (auto& c : commands) c();
      // Sends what the commands and handlers asked, then takes what has come, until
      // nothing is left anywhere.
      while (!lost_ && XEventsQueued(d_, QueuedAfterFlush) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        Handle(e);
      }
      if (lost_) break;
      // An owner that stopped answering, or answers too slowly, leaves nothing to paste.
      if (!reads_.empty()) {
        const Read& read = *reads_.front();
        const auto now = Clock::now();
        if (now - read.step > kPatience || now >= read.deadline) {
          Finish({});
          continue;  // the next read's requests go out first
        }
      }
      {
        std::lock_guard g(lock_);
        if (!commands_.empty()) continue;
      }
      pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(p, 2, reads_.empty() ? kIdleLookMs : kReadLookMs);
      char buffer[64];
      while (read(wake_[0], buffer, sizeof buffer) > 0) {}
    }
    // Every read asked and not answered ends with nothing.
    std::vector<std::shared_ptr<Read>> open;
    {
      std::lock_guard g(lock_);
      ended_ = true;
      open.swap(open_);
    }
    for (auto& r : open) r->answered->Give(false);
  }

  Display* d_;
  ::Window window_ = 0;
  std::array<Atom, 2> selections_{};
  Atom targets_ = 0, timestamp_ = 0, utf8_ = 0, text_ = 0, plainUtf8_ = 0, incr_ = 0;
  Atom timeProperty_ = 0, readProperty_ = 0;
  size_t mostSent_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> lost_{false};
  plat::Lock lock_;
  std::array<Holding, 2> held_;                    // under lock_
  std::deque<std::function<void()>> commands_;     // under lock_: run on the event thread
  std::vector<std::shared_ptr<Read>> open_;        // under lock_: asked and not answered
  bool ended_ = false;                             // under lock_: the event thread has ended
  // The event thread's own.
  std::deque<std::function<void(Time)>> stamps_;  // waiting for the server's time, in order
  std::deque<std::shared_ptr<Read>> reads_;       // the first is under way
  TimeKeeper keeper_;
};

}  // namespace

bool InstallSelections(const char* display) {
  static plat::Lock once;
  static bool installed = false;
  std::lock_guard g(once);
  if (installed) return true;
  Display* d = XOpenDisplay(display);
  if (!d) return false;
  // The store serves other programs from its thread for as long as the process runs.
  auto store = std::make_unique<DisplaySelections>(d);
  if (!store->Start()) {
    XCloseDisplay(d);
    return false;
  }
  clipboard::SetStore(std::move(store));
  installed = true;
  return true;
}

}  // namespace plat::ui::x11
