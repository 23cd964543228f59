/*
 * Shows finished frames in an X11 window by copying them into System V shared memory that the X
 * server maps as well. Opening connects and checks that the window's pixel layout matches the
 * frames byte for byte, so showing needs no conversion. Resizing makes the segments and sets the
 * size that showing relies on, so it has to succeed before a frame can be shown. Requests whose
 * outcome matters are sent checked and waited for, which turns an X error into a returned status.
 */
#include "render/present/shared_memory_window.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hv::render {

namespace {

// The only depth the frames are shown at (see open).
constexpr uint8_t kDepth = 24;

RenderError window_error(const std::string& text) { return RenderError{RenderErrorKind::Swapchain, text}; }

// An xcb reply, freed with the pointer.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
Reply<T> reply(T* made) {
  return Reply<T>(made, &std::free);
}

// The checked request's error, as a line for a person; empty when it went through.
std::string request_error(xcb_connection_t* c, xcb_void_cookie_t cookie, const char* what) {
  // Waits until the server has handled the request. A null result can also mean that the
  // connection broke, so that is asked separately below.
  Reply<xcb_generic_error_t> error = reply(xcb_request_check(c, cookie));
  if (error) return std::string(what) + " (X error " + std::to_string(error->error_code) + ")";
  if (xcb_connection_has_error(c)) return std::string(what) + " (the connection to the X server broke)";
  return {};
}

// Searches all screens and depths, because the window's attributes give only the visual's id. The
// result points into the connection's setup data and must not outlive the connection.
const xcb_visualtype_t* find_visual(const xcb_setup_t* setup, xcb_visualid_t id) {
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
      for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
        if (visual.data->visual_id == id) return visual.data;
      }
    }
  }
  return nullptr;
}

// Depth alone does not tell how pixels are stored: a server may pad 24-bit pixels to 32 bits or
// pack them, so open also checks bits_per_pixel.
const xcb_format_t* find_pixmap_format(const xcb_setup_t* setup, uint8_t depth) {
  for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format)) {
    if (format.data->depth == depth) return format.data;
  }
  return nullptr;
}

}  // namespace

// Owns the connection and its graphics context, so an early return from open gives back whatever
// was made by then.
struct SharedMemoryWindow::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;

  ~Connection() {
    if (gc) xcb_free_gc(c, gc);
    if (c) xcb_disconnect(c);
  }
};

SharedMemoryWindow::SharedMemoryWindow(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

// The detach requests need the connection, which is still there in this body; connection_ is
// destroyed only afterwards.
SharedMemoryWindow::~SharedMemoryWindow() { release(segments_); }

RenderResult<std::unique_ptr<SharedMemoryWindow>> SharedMemoryWindow::open(const std::string& display,
                                                                          uint32_t window) {
  auto made = std::make_unique<Connection>();
  made->c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  xcb_connection_t* c = made->c;
  // xcb_connect does not return null on failure: it gives an object in an error state, which still
  // has to be disconnected, as ~Connection does.
  if (xcb_connection_has_error(c))
    return std::unexpected(window_error("cannot connect to the X server at \"" + display + "\""));
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (!shm || !shm->present) return std::unexpected(window_error("the X server has no shared memory"));
  made->window = window;
  Reply<xcb_get_geometry_reply_t> geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  Reply<xcb_get_window_attributes_reply_t> attributes =
      reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!geometry || !attributes) return std::unexpected(window_error("the X server does not know the window"));
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_visualtype_t* visual = find_visual(setup, attributes->visual);
  const xcb_format_t* format = find_pixmap_format(setup, geometry->depth);
  // Blue, green, red and a spare byte, lowest address first: the bytes of
  // a B8G8R8A8 image. A window of depth 32 would take the fourth byte for
  // its opacity, which the frames do not keep at one. The window layer may
  // pick a direct-colour visual, whose pixels are written the same way.
  const bool direct = visual && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                 visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
  // Under these masks the pixel 0x00112233 has red 0x11, green 0x22 and blue 0x33; least
  // significant byte first, it lies in memory as 33 22 11 00.
  if (!direct || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff ||
      !format || format->bits_per_pixel != 32 || geometry->depth != kDepth ||
      setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
    return std::unexpected(window_error("the window's pixels are not 24-bit blue, green, red"));
  made->gc = xcb_generate_id(c);
  // Turns off the exposure events a context asks for by default, as nothing here reads events from
  // this connection.
  const uint32_t no_exposures = 0;
  if (std::string why = request_error(
          c, xcb_create_gc_checked(c, made->gc, window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures), "cannot draw");
      !why.empty()) {
    // The server made no context under this id, so ~Connection must not free it.
    made->gc = 0;
    return std::unexpected(window_error(why + " in the window"));
  }
  return std::unique_ptr<SharedMemoryWindow>(new SharedMemoryWindow(std::move(made)));
}

// Handles half-made segments too: an id of 0 was not attached by the server, and null pixels were
// not mapped here.
void SharedMemoryWindow::release(std::vector<Segment>& segments) {
  for (const Segment& segment : segments) {
    if (segment.id) xcb_shm_detach(connection_->c, segment.id);
    if (segment.pixels) shmdt(segment.pixels);
  }
  segments.clear();
  // The detaches reach the server before anything else is asked of it.
  xcb_flush(connection_->c);
}

RenderStatus SharedMemoryWindow::resize(VkExtent2D size, uint32_t count) {
  // At least one pixel each way, since a segment of zero bytes cannot be made: 0 by 600 becomes 1
  // by 600, or 2400 bytes.
  const VkExtent2D made_size{std::max(size.width, 1u), std::max(size.height, 1u)};
  const size_t bytes = size_t(made_size.width) * made_size.height * 4;
  xcb_connection_t* c = connection_->c;
  // Built apart from segments_ and swapped in only when complete, so that after a failure
  // segments_ and size_ still match each other.
  std::vector<Segment> made;
  for (uint32_t i = 0; i < count; ++i) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
      // Taken before release, whose own calls may change errno.
      const std::string why = std::strerror(errno);
      release(made);
      return render_fail(RenderErrorKind::Resource,
                         "cannot make " + std::to_string(bytes) + " bytes of shared memory: " + why);
    }
    void* pixels = shmat(id, nullptr, 0);
    Segment segment;
    // shmat reports failure as -1, not null; the segment keeps null to mean unmapped.
    if (pixels != reinterpret_cast<void*>(-1)) segment.pixels = static_cast<uint8_t*>(pixels);
    std::string why = segment.pixels ? std::string() : std::string("cannot map shared memory: ") + std::strerror(errno);
    if (segment.pixels) {
      segment.id = xcb_generate_id(c);
      // The last argument makes the server's mapping read-only. The attach is waited for before
      // the removal below, since a segment marked for removal cannot portably be attached anew.
      why = request_error(c, xcb_shm_attach_checked(c, segment.id, uint32_t(id), 1),
                          "the X server cannot read this program's shared memory");
      if (!why.empty()) segment.id = 0;
    }
    // Gone with its last mapping, the server's or this program's, whatever happens to either.
    shmctl(id, IPC_RMID, nullptr);
    // Added even when the attach failed, so that release unmaps this one along with the earlier
    // ones.
    made.push_back(segment);
    if (!why.empty()) {
      release(made);
      return render_fail(RenderErrorKind::Swapchain, why);
    }
  }
  release(segments_);
  segments_ = std::move(made);
  size_ = made_size;
  return {};
}

RenderStatus SharedMemoryWindow::show(uint32_t slot, const uint8_t* rows, size_t row_bytes) {
  if (slot >= segments_.size()) return render_fail(RenderErrorKind::Swapchain, "no shared memory for this frame");
  uint8_t* pixels = segments_[slot].pixels;
  const size_t line = size_t(size_.width) * 4;
  // Rows without padding go in one copy; otherwise the padding is left out. At width 100 a line is
  // 400 bytes, so with row_bytes 512 row 2 is read from byte 1024 and written at byte 800.
  if (row_bytes == line) {
    std::memcpy(pixels, rows, line * size_.height);
  } else {
    for (uint32_t y = 0; y < size_.height; ++y) std::memcpy(pixels + line * y, rows + row_bytes * y, line);
  }
  xcb_connection_t* c = connection_->c;
  const auto w = uint16_t(std::min(size_.width, 65535u)), h = uint16_t(std::min(size_.height, 65535u));
  // The reply to the checked request comes after the server has drawn from
  // the segment, so the segment is free again when this returns.
  const xcb_void_cookie_t drawn =
      xcb_shm_put_image_checked(c, connection_->window, connection_->gc, w, h, 0, 0, w, h, 0, 0, kDepth,
                                XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segments_[slot].id, 0);
  if (std::string why = request_error(c, drawn, "the X server did not draw the frame"); !why.empty())
    return render_fail(RenderErrorKind::Swapchain, why);
  return {};
}

}  // namespace hv::render
