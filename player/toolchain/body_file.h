#pragma once
// Streaming a download to disk under a byte limit with a running SHA-256,
// and the digest's hex text. The toolchain downloads and the launcher's
// self-update both write their files this way, so a file is never held in
// memory whole and a body that does not match never takes a final name.

#include <sodium.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "net/http/http_client.h"
#include "platform/core/result.h"

namespace hv::player {

// The 64 lower-case hex digits of a 32-byte SHA-256 digest.
std::string sha256_hex(const unsigned char (&digest)[crypto_hash_sha256_BYTES]);

// An expected digest text matches when it has the actual's length and
// equals it ignoring ASCII letter case.
bool digest_matches(std::string_view expected, std::string_view actual_hex);

// How a streamed request ended when it did not end well: before any byte of
// the body (the request itself), with a status the caller refuses, or in
// the body (reading, the file, the limit, the digest).
struct StreamFailure {
  enum class Kind { Request, Status, Body };
  Kind kind = Kind::Request;
  long status = 0;
  std::string message;
};

struct BodyTarget {
  std::filesystem::path working;  // created or emptied when the body starts
  std::uint64_t limit = 0;        // a body may be exactly this long
  std::string expected_sha256;
  // Told the size of every read as it arrives, before the limit test.
  std::function<void(std::size_t)> on_read;
};

// Sends `request` and streams its body into `target.working`. The working
// file is made only once a status that `accept_status` takes has arrived,
// so a refused status leaves no file; a failure in the body leaves the file
// for the caller to delete.
std::expected<void, StreamFailure> stream_body_to_file(const net::HttpRequest& request, const BodyTarget& target,
                                                       const std::function<bool(long)>& accept_status);

}  // namespace hv::player
