// The file manager's side of a drop, apart from the editor: against a
// small target written here from the protocol's rules, which notes every
// message and asks for the data as a target does, and against a plain SDL
// window, whose drop events must give back the very paths dragged.

#include "shell/tests/xdnd_source.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <unistd.h>

#include <array>
#include <fstream>
#include <optional>
#include <thread>

// Last: their macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace hv::shell::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A top-level window that takes drops as XDND asks of a target: XdndAware
// of its version, an XdndStatus for each XdndPosition, the data asked for
// with the drop's time on XdndDrop, and XdndFinished once it came.
class RecordingTarget {
 public:
  struct Options {
    int version = 5;  // its XdndAware; below 0, no XdndAware at all
    bool accept = true;
    const char* ask_for = "text/uri-list";
  };
  static constexpr int kX = 100, kY = 80, kSize = 200;

  explicit RecordingTarget(Options options) : options_(options) {
    // The server may be starting over after the last test's clients left.
    for (int tries = 0; !d_ && tries < 100; ++tries) {
      d_ = XOpenDisplay(nullptr);
      if (!d_) std::this_thread::sleep_for(20ms);
    }
    if (!d_) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    window_ = XCreateWindow(d_, DefaultRootWindow(d_), kX, kY, kSize, kSize, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect, &attributes);
    XSelectInput(d_, window_, StructureNotifyMask);
    if (options_.version >= 0) {
      const Atom version = Atom(options_.version);
      XChangeProperty(d_, window_, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&version), 1);
    }
    XMapRaised(d_, window_);
    XEvent event;
    for (auto until = std::chrono::steady_clock::now() + 5s; !mapped_ && std::chrono::steady_clock::now() < until;) {
      mapped_ = XCheckTypedWindowEvent(d_, window_, MapNotify, &event);
      if (!mapped_) std::this_thread::sleep_for(1ms);
    }
    // The pointer over its middle, where the person lets go.
    XTestFakeMotionEvent(d_, DefaultScreen(d_), kX + kSize / 2, kY + kSize / 2, CurrentTime);
    XSync(d_, False);
  }
  ~RecordingTarget() {
    if (!d_) return;
    XDestroyWindow(d_, window_);
    XCloseDisplay(d_);
  }
  bool ready() const { return d_ && mapped_; }
  unsigned long window() const { return window_; }

  // A source that went away makes its answers BadWindow: ignored, as a
  // target must.
  void step() {
    const XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    while (XPending(d_)) {
      XEvent event;
      XNextEvent(d_, &event);
      if (event.type == ClientMessage)
        on_message(event.xclient);
      else if (event.type == SelectionNotify)
        on_data(event.xselection);
    }
    XSync(d_, False);
    XSetErrorHandler(previous);
  }

  // What it saw.
  int entered_version = -1;
  bool type_list_flag = false;
  std::vector<std::string> offered;
  std::optional<std::pair<int, int>> position;
  std::string action;
  bool left = false, dropped = false, refused_data = false;
  std::optional<std::string> data;

 private:
  Atom atom(const char* name) { return XInternAtom(d_, name, False); }
  std::string name_of(long a) {
    char* name = XGetAtomName(d_, Atom(a));
    std::string out = name ? name : "";
    if (name) XFree(name);
    return out;
  }
  void send(Atom type, std::array<long, 5> words) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = source_;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    words[0] = long(window_);
    for (std::size_t i = 0; i < words.size(); ++i) event.xclient.data.l[i] = words[i];
    XSendEvent(d_, source_, False, NoEventMask, &event);
    XFlush(d_);
  }

  void on_message(const XClientMessageEvent& m) {
    const long* l = m.data.l;
    if (m.message_type == atom("XdndEnter")) {
      source_ = Window(l[0]);
      entered_version = int(l[1] >> 24);
      type_list_flag = l[1] & 1;
      for (int i = 2; i < 5; ++i)
        if (l[i] != None) offered.push_back(name_of(l[i]));
    } else if (m.message_type == atom("XdndPosition")) {
      position = std::pair{int(l[2] >> 16), int(l[2] & 0xffff)};
      action = name_of(l[4]);
      send(atom("XdndStatus"),
           {0, options_.accept ? 1 : 0, 0, 0, long(options_.accept ? atom("XdndActionCopy") : None)});
    } else if (m.message_type == atom("XdndLeave")) {
      left = true;
    } else if (m.message_type == atom("XdndDrop")) {
      dropped = true;
      XConvertSelection(d_, atom("XdndSelection"), atom(options_.ask_for), atom("HV_DROPPED"), window_, Time(l[2]));
      XFlush(d_);
    }
  }

  void on_data(const XSelectionEvent& n) {
    if (n.property == None) {
      refused_data = true;
    } else {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* bytes = nullptr;
      XGetWindowProperty(d_, window_, n.property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                         &bytes);
      if (bytes) data = std::string(reinterpret_cast<const char*>(bytes), count);
      if (bytes) XFree(bytes);
    }
    // Version 5 says whether the drop was taken and with which action.
    if (entered_version >= 5)
      send(atom("XdndFinished"), {0, data ? 1 : 0, long(data ? atom("XdndActionCopy") : None), 0, 0});
    else
      send(atom("XdndFinished"), {0, 0, 0, 0, 0});
  }

  Options options_;
  ::Display* d_ = nullptr;
  Window window_ = 0, source_ = 0;
  bool mapped_ = false;
};

#define HV_NEED_X(x)                                                        \
  do {                                                                      \
    if (!(x).open()) {                                                      \
      if (std::getenv("CI")) FAIL() << "no X display for this test";        \
      GTEST_SKIP() << "no X display (run under xvfb-run): " << (x).error(); \
    }                                                                       \
  } while (false)

std::string lines(const std::vector<std::string>& uris) {
  std::string out;
  for (const std::string& u : uris) out += u + "\r\n";
  return out;
}

struct UriCase {
  const char* name;
  const char* path;
  const char* uri;
};
const UriCase kUris[] = {
    {"plain", "/tmp/drops/badge.png", "file:///tmp/drops/badge.png"},
    {"space and percent", "/tmp/my notes/50% done.lua", "file:///tmp/my%20notes/50%25%20done.lua"},
    {"not ASCII", "/tmp/\xC3\x84/\xC3\xA9t\xC3\xA9.txt", "file:///tmp/%C3%84/%C3%A9t%C3%A9.txt"},
    {"reserved", "/tmp/a#b?c&d+e=f;g:h@i.txt", "file:///tmp/a%23b%3Fc%26d%2Be%3Df%3Bg%3Ah%40i.txt"},
    {"unreserved", "/tmp/A-z_0.9~x", "file:///tmp/A-z_0.9~x"},
};

TEST(XdndSource, FileUrisEscapeAllButTheUnreservedBytes) {
  for (const UriCase& c : kUris) EXPECT_EQ(file_uri(c.path), c.uri) << c.name;
}

// Every row's path dragged at once reaches the target as the list of their
// URIs, one a line, with the type, the point and the action it was offered.
TEST(XdndSource, HandsTheTargetTheUriListOfTheFiles) {
  XdndSource source;
  HV_NEED_X(source);
  RecordingTarget target({});
  ASSERT_TRUE(target.ready());
  std::vector<fs::path> files;
  std::vector<std::string> uris;
  for (const UriCase& c : kUris) {
    files.emplace_back(c.path);
    uris.emplace_back(c.uri);
  }
  ASSERT_TRUE(source.drag(files)) << source.error();
  EXPECT_EQ(source.target(), target.window());
  ASSERT_TRUE(source.finish(5s, [&] { target.step(); })) << source.error();
  EXPECT_EQ(target.offered, (std::vector<std::string>{"text/uri-list"}));
  EXPECT_FALSE(target.type_list_flag);
  EXPECT_EQ(target.position, (std::pair{RecordingTarget::kX + RecordingTarget::kSize / 2,
                                        RecordingTarget::kY + RecordingTarget::kSize / 2}));
  EXPECT_EQ(target.action, "XdndActionCopy");
  EXPECT_EQ(target.data, lines(uris));
  EXPECT_EQ(source.uri_list(), lines(uris));
  EXPECT_EQ(source.data_requests(), 1);

  // The same source drags again once the last drag finished.
  ASSERT_TRUE(source.drag({"/tmp/drops/second.png"})) << source.error();
  ASSERT_TRUE(source.finish(5s, [&] { target.step(); })) << source.error();
  EXPECT_EQ(target.data, "file:///tmp/drops/second.png\r\n");
  EXPECT_EQ(source.data_requests(), 1);
}

// How the drag ends with each kind of window under the pointer.
TEST(XdndSource, EndsAsTheTargetAnswers) {
  struct Case {
    const char* name;
    RecordingTarget::Options target;
    bool begins;
    XdndSource::Stage stage;
    bool accepted;
    int version;        // spoken, as the enter message said
    bool data;          // the target got the list
    bool left;          // the target was told the drag left
    const char* error;  // part of the source's error, when it has one
  };
  const Case cases[] = {
      {"takes it", {}, true, XdndSource::Stage::Finished, true, 5, true, false, ""},
      // A newer target hears version 5; an older one its own, and its
      // finish cannot say no.
      {"newer", {.version = 7}, true, XdndSource::Stage::Finished, true, 5, true, false, ""},
      {"version 4", {.version = 4}, true, XdndSource::Stage::Finished, true, 4, true, false, ""},
      {"refuses", {.accept = false}, true, XdndSource::Stage::Failed, false, 5, false, true, "refused the drop"},
      {"asks for a type not offered",
       {.ask_for = "text/plain"},
       true,
       XdndSource::Stage::Finished,
       false,
       5,
       false,
       false,
       ""},
      {"no XdndAware",
       {.version = -1},
       false,
       XdndSource::Stage::Failed,
       false,
       -1,
       false,
       false,
       "none has XdndAware"},
      {"too old", {.version = 2}, false, XdndSource::Stage::Failed, false, -1, false, false, "older than 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XdndSource source;
    HV_NEED_X(source);
    RecordingTarget target(c.target);
    ASSERT_TRUE(target.ready());
    EXPECT_EQ(source.drag({"/tmp/drops/badge.png"}), c.begins) << source.error();
    if (c.begins) {
      EXPECT_EQ(source.finish(5s, [&] { target.step(); }), c.stage == XdndSource::Stage::Finished);
    }
    // What is still on its way to the target.
    for (int i = 0; i < 20; ++i, std::this_thread::sleep_for(1ms)) target.step();
    EXPECT_EQ(source.stage(), c.stage);
    EXPECT_EQ(source.accepted(), c.accepted);
    if (*c.error) {
      EXPECT_NE(source.error().find(c.error), std::string::npos) << source.error();
    } else {
      EXPECT_EQ(source.error(), "");
    }
    EXPECT_EQ(target.entered_version, c.version);
    EXPECT_EQ(target.dropped, c.stage == XdndSource::Stage::Finished);
    EXPECT_EQ(target.data.has_value(), c.data);
    EXPECT_EQ(target.refused_data, c.stage == XdndSource::Stage::Finished && !c.data);
    EXPECT_EQ(source.data_requests(), c.data ? 1 : 0);
    EXPECT_EQ(target.left, c.left);
  }
}

TEST(XdndSource, OneGoneBeforeTheAnswerLeavesTheTarget) {
  auto source = std::make_unique<XdndSource>();
  HV_NEED_X(*source);
  RecordingTarget target({});
  ASSERT_TRUE(target.ready());
  ASSERT_TRUE(source->drag({"/tmp/drops/badge.png"}));
  EXPECT_FALSE(source->drag({"/tmp/drops/other.png"})) << "a second drag while one is under way";
  EXPECT_EQ(source->error(), "a drag is under way");
  source.reset();
  for (int i = 0; i < 200 && !target.left; ++i, std::this_thread::sleep_for(1ms)) target.step();
  EXPECT_TRUE(target.left);
  EXPECT_FALSE(target.dropped);
}

// A plain SDL window: its drop events carry back the paths as dragged,
// names with spaces, percent signs and letters outside ASCII included.
TEST(XdndSource, AnSdlWindowGetsThePathsBack) {
  XdndSource source;
  HV_NEED_X(source);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("drop", 60, 60, 320, 240, SDL_WINDOW_SHOWN);
  ASSERT_TRUE(window) << SDL_GetError();
  const fs::path folder = fs::temp_directory_path() / ("hv-xdnd-" + std::to_string(::getpid()));
  fs::create_directories(folder / "my notes");
  const std::vector<fs::path> files = {folder / "badge.png", folder / "my notes" / "50% done.lua",
                                       folder / "\xC3\xA9t\xC3\xA9.txt"};
  for (const fs::path& f : files) std::ofstream(f) << "x";

  std::vector<Uint32> kinds;
  std::vector<std::string> dropped;
  Uint32 dropped_on = 0;
  auto pump = [&] {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type != SDL_DROPBEGIN && event.type != SDL_DROPFILE && event.type != SDL_DROPCOMPLETE &&
          event.type != SDL_DROPTEXT)
        continue;
      kinds.push_back(event.type);
      dropped_on = event.drop.windowID;
      if (event.drop.file) {
        dropped.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
      }
    }
  };
  // Shown, then the pointer over it.
  for (int i = 0; i < 50; ++i, std::this_thread::sleep_for(2ms)) pump();
  int x = 0, y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  {
    ::Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    XTestFakeMotionEvent(d, DefaultScreen(d), x + 160, y + 120, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
  }
  ASSERT_TRUE(source.drag(files)) << source.error();
  EXPECT_TRUE(source.finish(10s, pump)) << source.error();
  for (int i = 0; i < 50 && (kinds.empty() || kinds.back() != SDL_DROPCOMPLETE); ++i, std::this_thread::sleep_for(2ms))
    pump();
  EXPECT_TRUE(source.accepted());
  EXPECT_EQ(dropped, (std::vector<std::string>{files[0].string(), files[1].string(), files[2].string()}));
  EXPECT_EQ(kinds, (std::vector<Uint32>{SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPFILE, SDL_DROPFILE, SDL_DROPCOMPLETE}));
  EXPECT_EQ(dropped_on, SDL_GetWindowID(window));

  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace hv::shell::testing
