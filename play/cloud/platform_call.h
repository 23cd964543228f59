#pragma once
// The conventions of every call to the platform's web service: the address
// (the base followed by a path under /v1/, parts from data percent-encoded),
// the bearer header, a compact JSON body, a fresh connection per call with
// a time limit per kind of call, bodies read under 10 MiB; and the three
// ways a worker's call ends, with the small error and token records the
// platform answers with.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/read/form.h"
#include "json/value/value.h"
#include "net/http/http_client.h"
#include "platform/core/result.h"

namespace hv::play {

// The longest reply body any call reads.
inline constexpr std::size_t kPlatformBodyLimit = std::size_t{10} << 20;

// How long each kind of call waits: to connect, and for the next bytes of
// the reply. Tests shorten them.
struct PlatformTimes {
  std::chrono::seconds connect{5};
  std::chrono::seconds worker{20};
  std::chrono::seconds refresh{15};
  std::chrono::seconds join{15};
  std::chrono::seconds events{60};
  std::chrono::seconds chat{10};
  std::chrono::seconds presence{2};
};

// The base address with every trailing "/" removed.
std::string trim_base_url(std::string_view base);

// One call: `token` adds "Authorization: Bearer <token>" (kept from other
// hosts), `body` is sent compact as application/json.
std::expected<net::HttpResponse, net::HttpError> platform_call(std::string_view method, std::string url,
                                                              const std::optional<std::string>& token,
                                                              const std::optional<json::Value>& body,
                                                              std::chrono::seconds connect, std::chrono::seconds read);

// The platform's error reply as the worker reads it.
struct HostError {
  std::string error;  // never empty: "HTTP <status>" when the body gave none
  std::string message;
  std::optional<uint64_t> version;
  bool operator==(const HostError&) const = default;
};

// The outcome of one worker call.
namespace platform_result {
struct Reply {
  json::Value value;
  std::string body;  // the text it was read from
};
struct Failed {
  std::string text;
};
struct Refused {
  HostError error;
};
}  // namespace platform_result
using PlatformResult = std::variant<platform_result::Reply, platform_result::Failed, platform_result::Refused>;

// An error reply with `status`: its object (or array by position) read,
// "HTTP <status>" standing in for a missing or empty `error`, and for the
// whole of an unusable body.
HostError read_host_error(std::string_view body, long status);

// How a finished call ends for the worker.
PlatformResult platform_result_of(std::expected<net::HttpResponse, net::HttpError> response);

// The worker's calls: GET, PUT or POST with the bearer token, the worker's
// time limits.
PlatformResult get_json_with_bearer(const std::string& token, std::string_view method, std::string url,
                                    const std::optional<json::Value>& body, const PlatformTimes& times);

// The error reply of the chat and join calls; absent members read empty.
struct ErrorBody {
  std::optional<std::string> message;
  std::optional<std::string> error;
};
json::Form<ErrorBody> json_form(json::Tag<ErrorBody>);
Result<ErrorBody> read_error_body(std::string_view body);

}  // namespace hv::play
