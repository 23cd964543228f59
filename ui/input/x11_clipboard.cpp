#include "ui/input/x11_clipboard.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace hv::ui {

namespace {

using Clock = std::chrono::steady_clock;

struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
  ~Connection() {
    if (!c) return;
    if (window) xcb_destroy_window(c, window);
    xcb_disconnect(c);
  }
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

// The next event of the kind `type` that `wanted` accepts (the caller frees
// it), or none once `deadline` has passed.
template <class Wanted>
xcb_generic_event_t* wait_for(xcb_connection_t* c, uint8_t type, Clock::time_point deadline, Wanted&& wanted) {
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7f) == type && wanted(e)) return e;
      std::free(e);
    }
    if (xcb_connection_has_error(c)) return nullptr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return nullptr;
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

struct Property {
  xcb_atom_t type = XCB_ATOM_NONE;
  std::string value;
};

// The property's whole value, read in pieces as long as it is, and then
// deleted (which tells an owner sending in parts to send the next).
std::optional<Property> take_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  Property p;
  uint32_t offset = 0;  // in 32-bit units, as the request counts
  for (;;) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, 1u << 20), nullptr);
    if (!r) return std::nullopt;
    p.type = r->type;
    const int length = xcb_get_property_value_length(r);
    p.value.append(static_cast<const char*>(xcb_get_property_value(r)), static_cast<std::size_t>(length));
    const uint32_t after = r->bytes_after;
    std::free(r);
    if (after == 0 || length <= 0) break;
    offset += static_cast<uint32_t>(length) / 4;
  }
  xcb_delete_property(c, window, property);
  xcb_flush(c);
  return p;
}

}  // namespace

std::optional<std::string> x11_clipboard_text(std::uint32_t own_window, std::chrono::milliseconds wait) {
  Connection x;
  int screen_number = 0;
  x.c = xcb_connect(nullptr, &screen_number);
  if (!x.c || xcb_connection_has_error(x.c)) return std::nullopt;
  const xcb_setup_t* setup = xcb_get_setup(x.c);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return std::nullopt;

  const xcb_atom_t clipboard = atom(x.c, "CLIPBOARD"), utf8 = atom(x.c, "UTF8_STRING"), incr = atom(x.c, "INCR"),
                   into = atom(x.c, "HALVERN_CLIPBOARD");
  xcb_get_selection_owner_reply_t* owned =
      xcb_get_selection_owner_reply(x.c, xcb_get_selection_owner(x.c, clipboard), nullptr);
  const xcb_window_t owner = owned ? owned->owner : xcb_window_t{XCB_WINDOW_NONE};
  std::free(owned);
  if (owner == XCB_WINDOW_NONE) return std::string();
  // A client's windows share the bits above the server's id mask.
  const uint32_t mask = setup->resource_id_mask;
  if (own_window && (owner & ~mask) == (own_window & ~mask)) return std::nullopt;

  x.window = xcb_generate_id(x.c);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(x.c, XCB_COPY_FROM_PARENT, x.window, screens.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  xcb_convert_selection(x.c, x.window, clipboard, utf8, into, XCB_CURRENT_TIME);
  xcb_flush(x.c);

  xcb_generic_event_t* e = wait_for(x.c, XCB_SELECTION_NOTIFY, Clock::now() + wait, [&](xcb_generic_event_t* e) {
    return reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == x.window;
  });
  if (!e) return std::string();
  const xcb_atom_t given = reinterpret_cast<xcb_selection_notify_event_t*>(e)->property;
  std::free(e);
  // The owner has no text to give.
  if (given == XCB_ATOM_NONE) return std::string();

  std::optional<Property> first = take_property(x.c, x.window, into);
  if (!first) return std::string();
  if (first->type != incr) return first->type == utf8 ? first->value : std::string();

  // In parts: each is a new value of the property, taken and deleted,
  // until an empty one ends the text.
  std::string text;
  for (;;) {
    e = wait_for(x.c, XCB_PROPERTY_NOTIFY, Clock::now() + wait, [&](xcb_generic_event_t* e) {
      const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
      return p->window == x.window && p->atom == into && p->state == XCB_PROPERTY_NEW_VALUE;
    });
    // An owner that stopped sending: what came is only part of the text,
    // and a part is not pasted.
    if (!e) return std::string();
    std::free(e);
    std::optional<Property> part = take_property(x.c, x.window, into);
    if (!part) return std::string();
    if (part->value.empty()) return text;
    text += part->value;
  }
}

}  // namespace hv::ui
