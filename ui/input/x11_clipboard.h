#pragma once
// The clipboard's text read from the X server on a connection of its own,
// for what SDL does not take: a large text that its owner sends in parts
// (the INCR transfer, which most programs use above about a megabyte).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace hv::ui {

// The clipboard's text as UTF-8. Empty when nobody owns the clipboard, when
// its owner has no text to give, or when it stops answering for `wait`
// (never a part of a text). Nothing when there is no X server, or when the
// owner is the client that made `own_window` (this program, whose own
// clipboard SDL serves): the caller asks SDL then.
std::optional<std::string> x11_clipboard_text(std::uint32_t own_window,
                                              std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

}  // namespace hv::ui
