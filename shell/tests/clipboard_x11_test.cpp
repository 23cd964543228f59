// The clipboard read from the X server, against an owner written here from
// the selection protocol: one that gives the text whole, one that sends it
// in parts (INCR) as programs do above about a megabyte, one that refuses
// text and one that stops halfway.

#include <gtest/gtest.h>

#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ui/input/x11_clipboard.h"

namespace hv::shell::testing {
namespace {

using namespace std::chrono_literals;

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

enum class Owner { Whole, InParts, Refuses, Stalls };

// Owns the clipboard with `text` on a connection and thread of its own
// until it is destroyed.
class ClipboardOwner {
 public:
  ClipboardOwner(std::string text, Owner how) : text_(std::move(text)), how_(how) {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    clipboard_ = intern(c_, "CLIPBOARD");
    utf8_ = intern(c_, "UTF8_STRING");
    incr_ = intern(c_, "INCR");
    xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    serving_ = std::thread([this] { serve(); });
  }
  ~ClipboardOwner() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    if (c_) xcb_disconnect(c_);
  }
  bool ok() const { return c_ && !xcb_connection_has_error(c_); }
  int error() const { return c_ ? xcb_connection_has_error(c_) : -1; }
  uint32_t window() const { return window_; }
  int parts_sent() const { return parts_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&p, 1, 20);
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) answer(*reinterpret_cast<xcb_selection_request_event_t*>(e));
        if (type == XCB_PROPERTY_NOTIFY) next_part(*reinterpret_cast<xcb_property_notify_event_t*>(e));
        std::free(e);
      }
    }
  }
  void answer(const xcb_selection_request_event_t& r) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = XCB_ATOM_NONE;
    if (how_ != Owner::Refuses && r.target == utf8_) {
      n.property = r.property;
      if (how_ == Owner::Whole) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, utf8_, 8,
                            static_cast<uint32_t>(text_.size()), text_.data());
      } else {
        // In parts: the requestor's deletions of the property ask for each.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, r.requestor, XCB_CW_EVENT_MASK, &mask);
        const uint32_t size = static_cast<uint32_t>(text_.size());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, incr_, 32, 1, &size);
        requestor_ = r.requestor;
        property_ = r.property;
        offset_ = 0;
      }
    }
    xcb_send_event(c_, 0, r.requestor, 0, reinterpret_cast<const char*>(&n));
    xcb_flush(c_);
  }
  void next_part(const xcb_property_notify_event_t& e) {
    if (e.window != requestor_ || e.atom != property_ || e.state != XCB_PROPERTY_DELETE || offset_ > text_.size())
      return;
    if (how_ == Owner::Stalls && parts_ == 2) return;
    const std::size_t n = std::min<std::size_t>(kPart, text_.size() - offset_);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor_, property_, utf8_, 8, static_cast<uint32_t>(n),
                        text_.data() + offset_);
    // The empty part that ends the text moves past the end.
    offset_ += n == 0 ? 1 : n;
    ++parts_;
    xcb_flush(c_);
  }

  static constexpr std::size_t kPart = 64 * 1024;
  std::string text_;
  Owner how_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0, requestor_ = 0;
  xcb_atom_t clipboard_ = 0, utf8_ = 0, incr_ = 0, property_ = 0;
  std::size_t offset_ = 0;
  std::atomic<int> parts_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread serving_;
};

std::string big_text(std::size_t bytes) {
  std::string s;
  for (int line = 0; s.size() < bytes; ++line) s += "-- pasted line " + std::to_string(line) + " é 日\n";
  s.resize(bytes);
  return s;
}

// A server with no client left starts afresh and turns away whoever
// connects meanwhile, as it would between these short connections: one
// connection stays through the tests, as a desktop's clients do.
class X11Clipboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    // Connecting while the server starts afresh may be turned away too.
    for (int tries = 0; tries < 100 && !keeper_; ++tries) {
      keeper_ = xcb_connect(nullptr, nullptr);
      if (!xcb_connection_has_error(keeper_)) break;
      xcb_disconnect(keeper_);
      keeper_ = nullptr;
      std::this_thread::sleep_for(20ms);
    }
  }
  static void TearDownTestSuite() {
    if (keeper_) xcb_disconnect(keeper_);
    keeper_ = nullptr;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    ASSERT_TRUE(keeper_) << "cannot connect to the X server";
  }
  static inline xcb_connection_t* keeper_ = nullptr;
};

TEST_F(X11Clipboard, ReadsWhatTheOwnerGivesWholeOrInParts) {
  struct Case {
    const char* name;
    Owner how;
    std::size_t bytes;
    bool whole;  // else nothing comes
  } cases[] = {
      {"a short text given whole", Owner::Whole, 40, true},
      {"an owner without text", Owner::Refuses, 10, false},
      {"three megabytes in parts", Owner::InParts, 3 * 1024 * 1024 + 17, true},
      {"an empty text in parts", Owner::InParts, 0, true},
      // Never half a text, and no wait beyond the one asked for.
      {"an owner that stops halfway", Owner::Stalls, 1024 * 1024, false},
  };
  for (const Case& c : cases) {
    const std::string text = big_text(c.bytes);
    ClipboardOwner owner(text, c.how);
    ASSERT_TRUE(owner.ok()) << c.name << " " << owner.error();
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::string> got = ui::x11_clipboard_text(0, 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(got) << c.name;
    if (c.whole) {
      EXPECT_EQ(got->size(), text.size()) << c.name;
      EXPECT_TRUE(*got == text) << c.name;
    } else {
      EXPECT_EQ(*got, "") << c.name;
      EXPECT_LT(took, 3s) << c.name;
    }
    if (c.how == Owner::InParts && c.bytes > 0) {
      EXPECT_GT(owner.parts_sent(), 40) << c.name;
    }
  }
}

TEST_F(X11Clipboard, LeavesThisProgramsOwnClipboardToSdl) {
  ClipboardOwner owner("ours", Owner::Whole);
  ASSERT_TRUE(owner.ok());
  // A window of the owner's own client stands for this program's window.
  EXPECT_EQ(ui::x11_clipboard_text(owner.window(), 300ms), std::nullopt);
  EXPECT_EQ(ui::x11_clipboard_text(0, 300ms), "ours");
}

}  // namespace
}  // namespace hv::shell::testing
