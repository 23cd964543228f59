/*
 * Writes a response body to a working file piece by piece while hashing and counting it, then
 * compares the digest. http_call hands pieces to a sink, which starts a BodyWriter on the first
 * one and feeds it the rest; finish() comes last and decides whether the body is accepted. Success
 * leaves a closed file still under its working name, and renaming it is the caller's part.
 */
#include "player/toolchain/body_file.h"

#include <unistd.h>

#include <cerrno>

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/text/ascii_case.h"
#include "platform/text/hex.h"

namespace hv::player {

std::string sha256_hex(const unsigned char (&digest)[crypto_hash_sha256_BYTES]) {
  return lower_hex(std::as_bytes(std::span(digest)));
}

// Letter case is ignored because the expected text comes from outside, while the actual one is
// always lower case.
bool digest_matches(std::string_view expected, std::string_view actual_hex) {
  return ascii_iequals(expected, actual_hex);
}

namespace {

// The open working file with its running digest and count.
class BodyWriter {
 public:
  // Only a reference to the target is kept, so the target must outlive the writer.
  explicit BodyWriter(const BodyTarget& target) : target_(target) { crypto_hash_sha256_init(&hash_); }
  BodyWriter(const BodyWriter&) = delete;
  BodyWriter& operator=(const BodyWriter&) = delete;
  ~BodyWriter() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool started() const { return started_; }

  Status start() {
    // Set before the open, so a failed open counts as started and is not tried again with a later
    // piece.
    started_ = true;
    // Made new: a working file a crash left, or a link planted at its name,
    // is removed, never written through.
    Result<int> fd = open_fresh_file(target_.working);
    if (!fd) return fail("write " + target_.working.string() + ": " + fd.error().message);
    fd_ = *fd;
    return {};
  }

  Status feed(std::string_view piece) {
    if (target_.on_read) target_.on_read(piece.size());
    // Tested before the piece is hashed or written: with a limit of 10 and 8 bytes counted, a
    // piece of 2 passes and a piece of 3 fails with none of it on disk.
    if (count_ + piece.size() > target_.limit)
      return fail("file is over the " + std::to_string(target_.limit) + " byte limit");
    crypto_hash_sha256_update(&hash_, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    count_ += piece.size();
    // write() may take only part of the piece, so the loop goes on with what remains; an
    // interrupted call is repeated.
    while (!piece.empty()) {
      ssize_t n = ::write(fd_, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail("download write: " + system_error_text(errno));
      if (n == 0) return fail("download write: the file took no bytes");
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  Status finish() {
    ::fsync(fd_);
    ::close(fd_);
    // Keeps the destructor from closing the descriptor again, when its number may already belong
    // to another file.
    fd_ = -1;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash_, digest);
    std::string actual = sha256_hex(digest);
    if (!digest_matches(target_.expected_sha256, actual))
      return fail("SHA-256 mismatch (wanted " + target_.expected_sha256 + ", got " + actual + ")");
    return {};
  }

 private:
  const BodyTarget& target_;
  crypto_hash_sha256_state hash_;
  int fd_ = -1;
  std::uint64_t count_ = 0;
  bool started_ = false;
};

StreamFailure body_failure(std::string message) { return {StreamFailure::Kind::Body, 0, std::move(message)}; }

}  // namespace

std::expected<void, StreamFailure> stream_body_to_file(const net::HttpRequest& request, const BodyTarget& target,
                                                       const std::function<bool(long)>& accept_status) {
  BodyWriter writer(target);
  Status body_status;
  // Only a 2xx body reaches the sink; the file starts with its first piece.
  auto sink = [&](std::string_view piece) {
    // A failed start or feed stays in body_status, and returning false tells http_call to stop.
    if (!writer.started()) body_status = writer.start();
    if (body_status) body_status = writer.feed(piece);
    return body_status.has_value();
  };
  auto response = net::http_call(request, {}, sink);
  // Looked at before the response, so the writer's own reason, such as the limit, is reported and
  // not what http_call makes of the refused piece.
  if (!body_status) return std::unexpected(body_failure(body_status.error().message));
  if (!response) {
    // The same transport error is a Body failure once the file was started, since the caller then
    // has a file to delete.
    if (writer.started()) return std::unexpected(body_failure("download read: " + response.error().message));
    return std::unexpected(StreamFailure{StreamFailure::Kind::Request, 0, response.error().message});
  }
  if (!accept_status(response->status))
    return std::unexpected(StreamFailure{StreamFailure::Kind::Status, response->status, {}});
  // An empty 2xx body, or a body the client kept because its status was
  // not 2xx, still makes the file.
  if (!writer.started()) {
    if (Status s = writer.start(); !s) return std::unexpected(body_failure(s.error().message));
    if (Status s = writer.feed(response->body); !s) return std::unexpected(body_failure(s.error().message));
  }
  if (Status s = writer.finish(); !s) return std::unexpected(body_failure(s.error().message));
  return {};
}

}  // namespace hv::player
