#pragma once
// Files dragged onto a window through the X server, as a person's file
// manager drags them: the XDND protocol's source side on a connection of
// its own. It owns an unmapped X window, takes the XdndSelection, offers
// `text/uri-list` to the XDND-aware window under the pointer (XdndEnter,
// XdndPosition), drops once that window accepts (XdndDrop), hands over the
// `file://` list when the window asks for the selection, and ends when the
// window reports XdndFinished.
//
// Nothing blocks: a drag moves on in step(), which the caller runs between
// the target's own passes (the target may be a window of this very
// process). As a file manager does, the source holds the pointer's button
// under its own grab, so the target sees no button of the drag: none is
// sent. The X headers stay in xdnd_source.cpp.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hv::shell::testing {

// The URI of a file in a `text/uri-list`: "file://" and the absolute path,
// every byte but the unreserved ones (letters, digits, "-._~") and "/"
// written as "%" and two upper-case hex digits.
std::string file_uri(const std::filesystem::path& path);

class XdndSource {
 public:
  enum class Stage {
    Idle,      // no drag begun
    Offered,   // entered and positioned, waiting for the window's XdndStatus
    Dropped,   // XdndDrop sent, waiting for XdndFinished
    Finished,  // the window reported XdndFinished
    Failed,    // see error()
  };

  // Opens $DISPLAY; error() says why when that failed.
  XdndSource();
  // A drag that has not finished leaves the window (XdndLeave), so that it
  // waits for nothing.
  ~XdndSource();
  XdndSource(const XdndSource&) = delete;
  XdndSource& operator=(const XdndSource&) = delete;

  bool open() const;
  const std::string& error() const { return error_; }

  // Begins dragging `files` (absolute paths) over the window under the
  // pointer, wherever XTest or a person left it: the first window on the
  // way down from the root there that has XdndAware. False, with error(),
  // when none does or the X server refused.
  bool drag(const std::vector<std::filesystem::path>& files);

  // Handles what the X server brought for the drag, without waiting; true
  // while the drag goes on.
  bool step();
  // Steps until the drag ends, calling `between` after each step (the
  // target's loop when it runs on this thread); false when it failed or did
  // not end within `limit`.
  bool finish(std::chrono::milliseconds limit, const std::function<void()>& between = {});

  Stage stage() const { return stage_; }
  // The XDND version the drag speaks: the lower of the window's and 5.
  int version() const { return version_; }
  // The X window the drag went to.
  unsigned long target() const { return target_; }
  // Whether XdndFinished said the drop was taken (before version 5 it
  // cannot say otherwise).
  bool accepted() const { return accepted_; }
  // How many times the window asked for the list and got it.
  int data_requests() const { return data_requests_; }
  // The list handed over: one URI a line, each line ended by CR LF.
  const std::string& uri_list() const { return uri_list_; }

 private:
  struct X;
  void fail(std::string why);
  std::unique_ptr<X> x_;
  Stage stage_ = Stage::Idle;
  int version_ = 0;
  unsigned long target_ = 0;
  bool accepted_ = false;
  int data_requests_ = 0;
  std::string uri_list_;
  std::string error_;
};

}  // namespace hv::shell::testing
