#pragma once
// The reading half of the language-server wire: bytes from the server's
// standard output in, one JSON value per complete "Content-Length" frame
// out. What it cannot use (a header without a length, one that never ends,
// a frame too large to hold, a body that is not JSON) it drops without a
// word and goes on, so a confused server costs its messages, never the
// editor.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/value/value.h"

namespace hv::code {

// One read from the server's output.
inline constexpr std::size_t kLspReadBytes = 16384;
// The header and its "\r\n\r\n" must end within this many bytes, which
// allows a header of 8,192 bytes.
inline constexpr std::size_t kLspHeaderWithin = 8196;
// A larger body is thrown away as it arrives, never held whole.
inline constexpr uint64_t kLspBodyLimit = uint64_t{64} << 20;

// The body length a header announces: the first line whose name is
// "content-length" in any case (surrounding white space trimmed) and whose
// trimmed value is an unsigned decimal number with an optional "+".
std::optional<uint64_t> lsp_content_length(std::string_view header);

class LspFrameReader {
 public:
  // Takes the bytes of one read and hands every message completed by them
  // to `deliver`, in order. `deliver` answers false to stop; feed then
  // answers false too and the rest stays unread.
  bool feed(std::string_view bytes, const std::function<bool(json::Value&&)>& deliver);
  // The same framing, handing on each complete body's bytes unread (valid
  // during the call only); the reader thread passes them on this way, so
  // that values are made and freed on the thread that uses them.
  bool feed_bodies(std::string_view bytes, const std::function<bool(std::string_view)>& deliver);

  std::size_t buffered() const { return buffer_.size() - start_; }
  uint64_t skipping() const { return skip_; }

 private:
  std::string_view pending() const { return std::string_view(buffer_).substr(start_); }
  void consume(std::size_t n);

  std::string buffer_;
  std::size_t start_ = 0;  // bytes of buffer_ already taken
  uint64_t skip_ = 0;      // bytes of an oversized body still to come
};

}  // namespace hv::code
