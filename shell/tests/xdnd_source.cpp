#include "shell/tests/xdnd_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <cstdlib>
#include <thread>

#include "shell/tests/x_input.h"

namespace hv::shell::testing {

namespace {

// The atoms of the protocol, in the order of kAtomNames.
enum AtomIndex {
  kAware,
  kSelection,
  kEnter,
  kPosition,
  kStatus,
  kLeave,
  kDrop,
  kFinished,
  kActionCopy,
  kUriList,
  kStamp,
  kAtomCount
};
constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "XdndAware", "XdndSelection", "XdndEnter",      "XdndPosition",  "XdndStatus",        "XdndLeave",
    "XdndDrop",  "XdndFinished",  "XdndActionCopy", "text/uri-list", "HALVERN_XDND_TIME",
};

// The highest protocol version this source speaks, and the lowest: from 3
// on XdndAware sits on the top-level window, where the source looks for it.
constexpr int kVersion = 5, kOldestVersion = 3;

// X errors of one source's requests, caught while it makes them: the
// default handler would end the process (a target window that went away
// is a BadWindow). Each source call runs on one thread and syncs before it
// puts the previous handler back, so no error of another connection's
// requests lands here.
class ErrorTrap {
 public:
  explicit ErrorTrap(::Display* d) : d_(d) {
    XSync(d_, False);
    outer_ = current_;
    current_ = this;
    previous_ = XSetErrorHandler(&ErrorTrap::handle);
  }
  ~ErrorTrap() { (void)close(); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // The first error of the requests made since, once they reached the
  // server; empty when there was none.
  std::string close() {
    if (!d_) return first_;
    XSync(d_, False);
    XSetErrorHandler(previous_);
    current_ = outer_;
    d_ = nullptr;
    return first_;
  }

 private:
  static int handle(::Display* d, XErrorEvent* e) {
    if (current_ && d == current_->d_) {
      if (current_->first_.empty()) {
        std::array<char, 256> text{};
        XGetErrorText(d, e->error_code, text.data(), int(text.size()));
        current_->first_ = std::string(text.data()) + " (request " + std::to_string(int(e->request_code)) + ")";
      }
      return 0;
    }
    return current_ && current_->previous_ ? current_->previous_(d, e) : 0;
  }

  static inline thread_local ErrorTrap* current_ = nullptr;
  ::Display* d_;
  ErrorTrap* outer_ = nullptr;
  XErrorHandler previous_ = nullptr;
  std::string first_;
};

// The XdndAware version of a window; -1 without the property.
int aware_version(::Display* d, Window w, Atom aware) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int version = -1;
  if (XGetWindowProperty(d, w, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success && data &&
      type == XA_ATOM && format == 32 && count == 1)
    version = int(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return version;
}

void send_client_message(::Display* d, Window to, Atom type, const std::array<long, 5>& words) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = d;
  event.xclient.window = to;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  for (std::size_t i = 0; i < words.size(); ++i) event.xclient.data.l[i] = words[i];
  XSendEvent(d, to, False, NoEventMask, &event);
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (const unsigned char c : path.native()) {
    if (unreserved(c) || c == '/') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

struct XdndSource::X {
  ::Display* display = nullptr;
  Window window = 0;
  std::array<Atom, kAtomCount> atoms{};
  // The server's time when the selection was taken: the drop's time, which
  // the target's request for the data must not be older than.
  Time taken = CurrentTime;
};

XdndSource::XdndSource() : x_(std::make_unique<X>()) {
  x_->display = open_x_display();
  if (!x_->display) {
    error_ = "no X display";
    return;
  }
  ::Display* d = x_->display;
  XInternAtoms(d, const_cast<char**>(kAtomNames.data()), kAtomCount, False, x_->atoms.data());
  // Unmapped: it only owns the selection and receives the target's answers.
  x_->window = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(d, x_->window, PropertyChangeMask);
  XSync(d, False);
}

XdndSource::~XdndSource() {
  if (!open()) return;
  ::Display* d = x_->display;
  {
    ErrorTrap trap(d);
    if (stage_ == Stage::Offered) send_client_message(d, target_, x_->atoms[kLeave], {long(x_->window), 0, 0, 0, 0});
    XDestroyWindow(d, x_->window);
  }
  XCloseDisplay(d);
}

bool XdndSource::open() const { return x_->display != nullptr; }

void XdndSource::fail(std::string why) {
  if (stage_ == Stage::Failed) return;
  stage_ = Stage::Failed;
  error_ = std::move(why);
}

bool XdndSource::drag(const std::vector<std::filesystem::path>& files) {
  if (!open()) return false;
  if (stage_ == Stage::Offered || stage_ == Stage::Dropped) {
    error_ = "a drag is under way";
    return false;
  }
  stage_ = Stage::Idle;
  error_.clear();
  target_ = 0;
  version_ = 0;
  accepted_ = false;
  data_requests_ = 0;
  if (files.empty()) {
    fail("nothing to drag");
    return false;
  }
  uri_list_.clear();
  for (const std::filesystem::path& file : files) {
    if (!file.is_absolute()) {
      fail(file.string() + " is not an absolute path");
      return false;
    }
    uri_list_ += file_uri(file) + "\r\n";
  }

  ::Display* d = x_->display;
  const auto& a = x_->atoms;
  const Window root = DefaultRootWindow(d);
  ErrorTrap trap(d);

  // The window under the pointer that takes drops, looked for from the top
  // level down (a window manager's frame may stand between).
  Window r = 0, child = 0;
  int root_x = 0, root_y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(d, root, &r, &child, &root_x, &root_y, &wx, &wy, &mask);
  int version = -1;
  for (Window w = root; version < 0;) {
    Window below = 0;
    if (!XTranslateCoordinates(d, root, w, root_x, root_y, &wx, &wy, &below) || below == 0) break;
    w = below;
    version = aware_version(d, w, a[kAware]);
    if (version >= 0) target_ = w;
  }
  if (version < 0) {
    fail("no window under the pointer (" + std::to_string(root_x) + ", " + std::to_string(root_y) +
         ") takes drops: none has XdndAware");
    return false;
  }
  if (version < kOldestVersion) {
    fail("the window under the pointer speaks XDND version " + std::to_string(version) + ", older than " +
         std::to_string(kOldestVersion));
    return false;
  }
  version_ = std::min(version, kVersion);

  // A real timestamp for the selection, from the server: a property change
  // of no bytes that it answers with the time.
  XChangeProperty(d, x_->window, a[kStamp], XA_STRING, 8, PropModeAppend, nullptr, 0);
  XFlush(d);
  XEvent event;
  bool stamped = false;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       !stamped && std::chrono::steady_clock::now() < until;) {
    stamped = XCheckTypedWindowEvent(d, x_->window, PropertyNotify, &event);
    if (!stamped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!stamped) {
    fail("the X server gave no time for the selection");
    return false;
  }
  x_->taken = event.xproperty.time;
  XSetSelectionOwner(d, a[kSelection], x_->window, x_->taken);
  if (XGetSelectionOwner(d, a[kSelection]) != x_->window) {
    fail("could not take the XdndSelection");
    return false;
  }

  // Three types fit in the message; the list needs no XdndTypeList.
  send_client_message(d, target_, a[kEnter],
                      {long(x_->window), long(version_) << 24, long(a[kUriList]), long(None), long(None)});
  send_client_message(d, target_, a[kPosition],
                      {long(x_->window), 0, long(root_x) << 16 | long(root_y), long(x_->taken), long(a[kActionCopy])});
  if (const std::string refused = trap.close(); !refused.empty()) {
    fail("the X server refused the drag: " + refused);
    return false;
  }
  stage_ = Stage::Offered;
  return true;
}

bool XdndSource::step() {
  if (!open() || (stage_ != Stage::Offered && stage_ != Stage::Dropped)) return false;
  ::Display* d = x_->display;
  const auto& a = x_->atoms;
  ErrorTrap trap(d);
  while (XPending(d)) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == ClientMessage && Window(event.xclient.data.l[0]) == target_) {
      const XClientMessageEvent& m = event.xclient;
      if (m.message_type == a[kStatus] && stage_ == Stage::Offered) {
        // The person lets go as soon as the window says it takes the files.
        if (m.data.l[1] & 1) {
          send_client_message(d, target_, a[kDrop], {long(x_->window), 0, long(x_->taken), 0, 0});
          stage_ = Stage::Dropped;
        } else {
          send_client_message(d, target_, a[kLeave], {long(x_->window), 0, 0, 0, 0});
          fail("the window under the pointer refused the drop");
        }
      } else if (m.message_type == a[kFinished] && stage_ == Stage::Dropped) {
        stage_ = Stage::Finished;
        accepted_ = version_ < 5 || (m.data.l[1] & 1);
        XSetSelectionOwner(d, a[kSelection], None, x_->taken);
      }
    } else if (event.type == SelectionRequest) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent reply{};
      XSelectionEvent& notify = reply.xselection;
      notify.type = SelectionNotify;
      notify.display = d;
      notify.requestor = request.requestor;
      notify.selection = request.selection;
      notify.target = request.target;
      notify.time = request.time;
      notify.property = None;
      // Only the offered type; anything else is refused with no property.
      // The lists of the tests are far below a request's size: no INCR.
      if (request.owner == x_->window && request.selection == a[kSelection] && request.target == a[kUriList]) {
        // An old client names no property: the target's name serves.
        const Atom property = request.property != None ? request.property : request.target;
        XChangeProperty(d, request.requestor, property, a[kUriList], 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uri_list_.data()), int(uri_list_.size()));
        notify.property = property;
        ++data_requests_;
      }
      XSendEvent(d, request.requestor, False, NoEventMask, &reply);
    } else if (event.type == SelectionClear && event.xselectionclear.selection == a[kSelection]) {
      // Letting go at the end of the last drag clears it too: only an owner
      // other than this window now is a loss.
      if ((stage_ == Stage::Offered || stage_ == Stage::Dropped) && XGetSelectionOwner(d, a[kSelection]) != x_->window)
        fail("another client took the XdndSelection");
    }
  }
  if (const std::string refused = trap.close(); !refused.empty()) fail("the X server refused the drag: " + refused);
  return stage_ == Stage::Offered || stage_ == Stage::Dropped;
}

bool XdndSource::finish(std::chrono::milliseconds limit, const std::function<void()>& between) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (step()) {
    if (between) between();
    if (std::chrono::steady_clock::now() > until) {
      fail("the window did not finish the drop within " + std::to_string(limit.count()) + " ms");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return stage_ == Stage::Finished;
}

}  // namespace hv::shell::testing
