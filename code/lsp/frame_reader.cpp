/*
 * Cuts a byte stream into message bodies, whatever the sizes of the reads. New bytes first pay off
 * what is left of an oversized body, then join the buffer, from which complete frames are taken in
 * a loop; an unfinished frame waits there for the next call. feed only adds JSON parsing on top of
 * feed_bodies.
 */
#include "code/lsp/frame_reader.h"

#include <cstring>

#include "json/text/reader.h"
#include "platform/text/ascii_case.h"
#include "platform/text/decimal.h"
#include "platform/text/white_space.h"

namespace hv::code {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

}  // namespace

std::optional<uint64_t> lsp_content_length(std::string_view header) {
  while (!header.empty()) {
    std::size_t end = header.find('\n');
    std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!ascii_iequals(trim_white_space(line.substr(0, colon)), "content-length")) continue;
    // A value that is not a number does not end the search; a later matching line can still give
    // the length.
    if (auto n = parse_unsigned_decimal(trim_white_space(line.substr(colon + 1)))) return n;
  }
  return std::nullopt;
}

void LspFrameReader::consume(std::size_t n) {
  start_ += n;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
}

bool LspFrameReader::feed(std::string_view bytes, const std::function<bool(json::Value&&)>& deliver) {
  return feed_bodies(bytes, [&](std::string_view body) {
    auto value = json::parse(body);
    // A body that does not parse answers true, so reading goes on with the next frame.
    return !value || deliver(std::move(*value));
  });
}

bool LspFrameReader::feed_bodies(std::string_view bytes, const std::function<bool(std::string_view)>& deliver) {
  const std::size_t skipped = static_cast<std::size_t>(std::min<uint64_t>(skip_, bytes.size()));
  skip_ -= skipped;
  // skip_ is above zero only after the whole buffer was consumed, so these bytes directly continue
  // the oversized body.
  bytes.remove_prefix(skipped);
  // Taken bytes are dropped before the buffer grows, so it holds at most one
  // unfinished frame and one read.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);

  while (buffered() >= kHeaderEnd.size()) {
    const std::string_view rest = pending();
    const std::string_view window = rest.substr(0, kLspHeaderWithin);
    const void* found = ::memmem(window.data(), window.size(), kHeaderEnd.data(), kHeaderEnd.size());
    if (!found) {
      // The header may still be arriving while no more than the limit is held. Beyond that the
      // buffered bytes are thrown away, since no frame start can be told in them.
      if (rest.size() <= kLspHeaderWithin) return true;
      consume(rest.size());
      continue;
    }
    const std::size_t header_size = static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
    const std::size_t body_at = header_size + kHeaderEnd.size();
    const std::optional<uint64_t> length = lsp_content_length(rest.substr(0, header_size));
    // Only the header is dropped here; whatever follows it is searched as a new header.
    if (!length) {
      consume(body_at);
      continue;
    }
    if (*length > kLspBodyLimit) {
      // Of a body of 100 MiB with 10 KiB already here, the 10 KiB are consumed now and skip_ holds
      // the rest for later reads.
      const std::size_t held = std::min<std::size_t>(rest.size() - body_at, static_cast<std::size_t>(*length));
      skip_ = *length - held;
      consume(body_at + held);
      continue;
    }
    const std::size_t n = static_cast<std::size_t>(*length);
    if (rest.size() - body_at < n) return true;
    const std::string_view body = rest.substr(body_at, n);
    const bool more = deliver(body);
    // The body is a view into buffer_, so it is consumed only after deliver returns. A refused
    // message counts as taken too.
    consume(body_at + n);
    if (!more) return false;
  }
  return true;
}

}  // namespace hv::code
