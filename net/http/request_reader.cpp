/*
 * Reads requests through one fixed buffer whose unread bytes lie between begin_ and end_.
 * read_header_line and read_exact drain that window and call fill only once it is empty, since
 * fill overwrites the buffer from its start. read_request_head takes lines up to the blank one and
 * leaves whatever followed in the buffer, so the body has to be read with read_exact on the same
 * reader. A late or failed read sets broken_, which makes discard_rest do nothing.
 */
#include "net/http/request_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/net/loopback.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::net {

namespace {

// What a body's string takes before its bytes have come: a head may claim
// any length up to the server's limit without sending it.
constexpr size_t kReserveAhead = size_t{64} << 10;

bool valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const size_t n = hv::decode_utf8(text, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Bytes from 0x80 up are ruled out first, so a byte inside a multi-byte character never splits a
// word.
bool ascii_space(char c) { return static_cast<unsigned char>(c) < 0x80 && is_white_space(static_cast<unsigned char>(c)); }

bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The first two words of a line, split at white space.
std::pair<std::string_view, std::string_view> first_two_words(std::string_view line) {
  // "GET /a HTTP/1.1" gives "GET" and "/a"; a missing word stays empty. Both views point into
  // `line`.
  std::string_view words[2];
  size_t found = 0;
  size_t i = 0;
  while (found < 2) {
    while (i < line.size() && ascii_space(line[i])) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && !ascii_space(line[j])) ++j;
    words[found++] = line.substr(i, j - i);
    i = j;
  }
  return {words[0], words[1]};
}

}  // namespace

RequestReader::RequestReader(const Socket& socket, RequestClock::time_point deadline, std::string_view arrived)
    : socket_(socket), deadline_(deadline) {
  end_ = std::min(arrived.size(), sizeof buffer_);
  std::memcpy(buffer_, arrived.data(), end_);
}

Result<bool> RequestReader::fill() {
  if (only_arrived_) {
    // The one read happened: its bytes stay in the buffer for arrived().
    if (read_once_) return fail("the request has not arrived whole");
    read_once_ = true;
    Result<size_t> n = receive_arrived(socket_, buffer_, sizeof buffer_);
    if (!n) {
      // Nothing having arrived yet is no fault of the connection, so it leaves broken_ unset.
      if (n.error().message != kNothingYet) broken_ = true;
      return std::unexpected(n.error());
    }
    begin_ = 0;
    end_ = *n;
    return *n > 0;
  }
  const RequestClock::time_point now = RequestClock::now();
  if (now >= deadline_) {
    broken_ = true;
    return fail(std::string(kRequestLate));
  }
  // Each read gets only what is left until the deadline, so a client sending byte by byte gains no
  // extra time.
  Result<size_t> n = receive(socket_, buffer_, sizeof buffer_, deadline_ - now);
  if (!n) {
    broken_ = true;
    return fail(n.error().message == kTimedOut ? std::string(kRequestLate) : n.error().message);
  }
  begin_ = 0;
  end_ = *n;
  return *n > 0;
}

Result<size_t> RequestReader::read_header_line(std::string& line) {
  line.clear();
  while (line.size() < kHeaderLineLimit) {
    if (begin_ == end_) {
      Result<bool> more = fill();
      if (!more) return std::unexpected(more.error());
      // The end of input ends a line too: bytes already gathered are returned without a line feed,
      // and none at all give 0.
      if (!*more) break;
    }
    const size_t want = std::min(end_ - begin_, kHeaderLineLimit - line.size());
    const char* start = buffer_ + begin_;
    const void* nl = std::memchr(start, '\n', want);
    const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) + 1 : want;
    line.append(start, take);
    begin_ += take;
    if (nl) break;
  }
  // A line that reaches 8,193 bytes fails even when its last byte is the line feed, so the longest
  // one accepted has 8,192.
  if (line.size() >= kHeaderLineLimit) return fail("header line too long");
  // Checked on the whole line, because a character may be split between two refills.
  if (!valid_utf8(line)) return fail("stream did not contain valid UTF-8");
  return line.size();
}

Status RequestReader::read_exact(size_t n, std::string& out) {
  out.clear();
  out.reserve(std::min(n, kReserveAhead));
  while (out.size() < n) {
    if (begin_ == end_) {
      Result<bool> more = fill();
      if (!more) return std::unexpected(more.error());
      if (!*more) return fail("body shorter than Content-Length");
    }
    // Never takes more than the body still lacks, so bytes of a following request stay in the
    // buffer.
    const size_t take = std::min(end_ - begin_, n - out.size());
    out.append(buffer_ + begin_, take);
    begin_ += take;
  }
  return {};
}

void RequestReader::discard_rest(size_t most, RequestClock::duration time) {
  if (broken_) return;
  shut_down_sending(socket_);
  const RequestClock::time_point until = RequestClock::now() + time;
  // Bytes already buffered count towards `most`: with 3,000 of them and a limit of 10,000, reading
  // stops once 7,000 more have come.
  size_t dropped = end_ - begin_;
  begin_ = end_;
  while (dropped < most) {
    const RequestClock::time_point now = RequestClock::now();
    if (now >= until) return;
    Result<size_t> n = receive(socket_, buffer_, sizeof buffer_, until - now);
    if (!n || *n == 0) return;
    dropped += *n;
  }
}

std::string_view RequestHead::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (ascii_iequals(k, name)) return v;
  return {};
}

std::optional<uint64_t> parse_content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty() || !all_digits(value)) return std::nullopt;
  uint64_t n = 0;
  for (char c : value) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, as unsigned overflow would wrap unnoticed. With n at
    // 1844674407370955161, a next digit 5 gives exactly UINT64_MAX and passes, while 6 lowers the
    // bound to 1844674407370955160 and is refused.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

Result<RequestHead> read_request_head(RequestReader& reader) {
  RequestHead head;
  std::string line;
  Result<size_t> read = reader.read_header_line(line);
  if (!read) return std::unexpected(read.error());
  head.nothing_sent = *read == 0;
  // These views point into `line`, which the header loop overwrites, so both words are copied into
  // the head before the next read.
  const auto [method, target] = first_two_words(line);
  head.method = std::string(method);
  if (!target.empty()) head.target = std::string(target);

  size_t lines = 0;
  while (*read != 0) {
    read = reader.read_header_line(line);
    if (!read) return std::unexpected(read.error());
    if (*read == 0) break;
    const std::string_view text = trim_white_space(line);
    if (text.empty()) break;
    // Lines without a colon count as well, though they are skipped below; the 65th fails.
    if (++lines > kMostHeaders) return fail("too many headers");
    // Only the first colon splits, so "Host: a:80" gives "Host" and "a:80".
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(trim_white_space(text.substr(0, colon)));
    const std::string_view value = trim_white_space(text.substr(colon + 1));
    if (ascii_iequals(name, "content-length")) {
      const std::optional<uint64_t> n = parse_content_length(value);
      if (!n) return fail("bad Content-Length");
      head.content_length = *n;
    }
    head.headers.emplace_back(std::move(name), std::string(value));
  }
  return head;
}

}  // namespace hv::net
