// gtest before Xlib, whose macros (None, Success) would rename its names.
#include <gtest/gtest.h>

#include "tests/platform_x11/SelectionPeer.h"

#include <poll.h>

#include <chrono>

#include "tests/platform_x11/X11TestSupport.h"

#include <X11/Xatom.h>

namespace x11test {
namespace {

// Answers selection requests on one X connection and reads selections on another. Own stores the
// bytes and claims the selection. The thread running Serve then passes each request to Answer,
// which replies at once or queues a Transfer. Each time the requestor deletes the property, Serve
// sets a due time and Next writes one more piece. lock_ guards the held bytes and the transfers,
// which both the caller's thread and the serving thread reach.
constexpr size_t kPiece = 16 * 1024;
// A slow link's pace: one byte each fifth of a second.
constexpr auto kTrickleGap = std::chrono::milliseconds(200);

Atom Intern(Display* d, const char* name) { return XInternAtom(d, name, False); }

}  // namespace

SelectionPeer::SelectionPeer() {
  d_ = XOpenDisplay(DisplayName().c_str());
  if (!d_) return;
  window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d_, window_, PropertyChangeMask);
  XFlush(d_);
  thread_ = std::thread([this] { Serve(); });
}

SelectionPeer::~SelectionPeer() {
  // The order matters: Serve leaves its loop only once it sees the flag, and it uses d_ until
  // joined, so the connection closes last.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (d_) XCloseDisplay(d_);
}

bool SelectionPeer::Own(const char* selection, std::string bytes, Offer offer) {
  if (!d_) return false;
  const Atom atom = Intern(d_, selection);
  {
    // The bytes are stored before ownership is claimed, so a request arriving straight after the
    // claim finds them.
    std::lock_guard g(lock_);
    held_[atom] = Held{std::move(bytes), offer};
  }
  XSetSelectionOwner(d_, atom, window_, CurrentTime);
  return XGetSelectionOwner(d_, atom) == window_;
}

bool SelectionPeer::Owns(const char* selection) { return d_ && XGetSelectionOwner(d_, Intern(d_, selection)) == window_; }

void SelectionPeer::Serve() {
  while (!stop_) {
    pollfd p{ConnectionNumber(d_), POLLIN, 0};
    // The 20 ms limit lets the loop notice stop_ and due pieces even when no event arrives.
    poll(&p, 1, 20);
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == SelectionRequest) {
        // Called without lock_ held, since Answer takes this non-recursive mutex itself.
        Answer(e.xselectionrequest);
      } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
        // The requestor took a piece: the next one, after the transfer's gap.
        std::lock_guard g(lock_);
        for (Transfer& t : transfers_)
          if (!t.done && t.requestor == e.xproperty.window && t.property == e.xproperty.atom)
            t.due = std::chrono::steady_clock::now() + t.gap;
      }
    }
    std::lock_guard g(lock_);
    for (Transfer& t : transfers_)
      if (t.due && *t.due <= std::chrono::steady_clock::now()) Next(t);
  }
}

void SelectionPeer::Next(Transfer& t) {
  // Cleared first, so one deletion sends one piece.
  t.due.reset();
  // With 40000 bytes and kPiece the sizes are 16384, 16384, 7232, then 0. The inner min keeps the
  // unsigned subtraction from wrapping.
  const size_t n = std::min(t.piece, t.bytes.size() - std::min(t.sent, t.bytes.size()));
  XChangeProperty(d_, t.requestor, t.property, Intern(d_, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(t.bytes.data() + t.sent), static_cast<int>(n));
  t.sent += n;
  t.done = n == 0;  // the empty piece ends it
  // The closing empty piece counts too, so those 40000 bytes add 4.
  ++pieces_;
  XFlush(d_);
}

void SelectionPeer::Answer(const XSelectionRequestEvent& r) {
  std::lock_guard g(lock_);
  auto held = held_.find(r.selection);
  if (held == held_.end() || held->second.offer == Offer::kSilent) return;
  const std::string& bytes = held->second.bytes;
  const Offer offer = held->second.offer;
  XEvent reply{};
  XSelectionEvent& n = reply.xselection;
  n.type = SelectionNotify;
  n.requestor = r.requestor;
  n.selection = r.selection;
  n.target = r.target;
  n.time = r.time;
  // None means refusal, and it stands unless a branch below stores data: kLatin1Only asked for
  // UTF8_STRING ends up here.
  n.property = None;
  const Atom utf8 = Intern(d_, "UTF8_STRING"), targets = Intern(d_, "TARGETS");
  if (r.target == targets) {
    Atom offered[] = {targets, utf8, XA_STRING};
    XChangeProperty(d_, r.requestor, r.property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(offered),
                    3);
    n.property = r.property;
  } else if (r.target == utf8 && (offer == Offer::kIncremental || offer == Offer::kTrickle)) {
    // Xlib takes format 32 data as an array of long, even where long has 64 bits.
    long size = static_cast<long>(bytes.size());
    // Selected before the INCR property is written, so its deletion, which starts the first piece,
    // is not missed.
    XSelectInput(d_, r.requestor, PropertyChangeMask);
    XChangeProperty(d_, r.requestor, r.property, Intern(d_, "INCR"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&size), 1);
    const bool trickle = offer == Offer::kTrickle;
    // The transfer copies the bytes, so a later Own cannot change an answer under way.
    transfers_.push_back(Transfer{r.requestor, r.property, bytes, trickle ? 1u : kPiece,
                                  trickle ? kTrickleGap : std::chrono::steady_clock::duration::zero(), 0, false,
                                  std::nullopt});
    n.property = r.property;
  } else if ((r.target == utf8 && offer == Offer::kUtf8) || r.target == XA_STRING) {
    XChangeProperty(d_, r.requestor, r.property, r.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    n.property = r.property;
  }
  XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
  XFlush(d_);
}

// Does not follow INCR: such an answer comes back with type "INCR" and no bytes or atoms.
std::optional<SelectionPeer::Reply> SelectionPeer::Read(const char* selection, const char* target, int ms) {
  Display* d = XOpenDisplay(DisplayName().c_str());
  if (!d) return std::nullopt;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = Intern(d, "PEER_PASTE");
  XConvertSelection(d, Intern(d, selection), Intern(d, target), property, w, CurrentTime);
  XFlush(d);
  std::optional<Reply> reply;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Kept apart from reply so that a refusal ends the wait at once instead of running to the
  // deadline.
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < end) {
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 20);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != SelectionNotify || e.xselection.requestor != w) continue;
      answered = true;
      if (e.xselection.property == None) break;
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      // The length is in 4-byte units, so 1 << 20 reads up to 4 MiB.
      XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after, &data);
      Reply r;
      if (type != None) {
        char* name = XGetAtomName(d, type);
        r.type = name ? name : "";
        if (name) XFree(name);
      }
      if (data && format == 8) r.bytes.assign(reinterpret_cast<char*>(data), count);
      if (data && format == 32 && type == XA_ATOM)
        for (unsigned long i = 0; i < count; ++i) {
          char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[i]);
          r.atoms.push_back(name ? name : "");
          if (name) XFree(name);
        }
      if (data) XFree(data);
      reply = r;
    }
  }
  // Closing the connection also destroys the window w.
  XCloseDisplay(d);
  return reply;
}

}  // namespace x11test
