#pragma once
// One HTTP request on libcurl, a fresh handle per call. Certificates are
// checked; plain http:// is taken only to this machine (127.0.0.1, ::1,
// localhost), so a secret header never travels in clear. Redirects are
// followed here, at most five: never from https to http, and headers marked
// secret are dropped once a redirect leaves the first address's origin
// (scheme, host and port). A response body that stays silent for the idle
// limit ends the call; a stop request ends it at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv::net {

struct HttpHeader {
  std::string name;
  std::string value;
  bool secret = false;  // dropped when a redirect leaves the origin
};

// Connections kept open between calls that share this object: at most
// `max_idle` wait for reuse, each for at most `max_age` idle. Calls on
// several threads may share it.
class HttpConnections {
 public:
  HttpConnections(std::size_t max_idle, std::chrono::seconds max_age);
  ~HttpConnections();
  HttpConnections(const HttpConnections&) = delete;
  HttpConnections& operator=(const HttpConnections&) = delete;

  std::size_t max_idle() const { return max_idle_; }
  std::chrono::seconds max_age() const { return max_age_; }
  void* share() const { return share_; }

 private:
  static void lock(void* handle, int data, int access, void* self);
  static void unlock(void* handle, int data, void* self);
  std::size_t max_idle_;
  std::chrono::seconds max_age_;
  void* share_ = nullptr;
  std::mutex mutexes_[8];
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
  // No byte of the response for this long ends the call (whole seconds;
  // zero: no such limit).
  std::chrono::seconds idle{180};
  std::chrono::seconds connect{30};
  // The whole call's limit; zero: none.
  std::chrono::milliseconds total{0};
  // The size of each piece the body is read in; zero: libcurl's own.
  std::size_t read_buffer = 0;
  // Reused connections; none: a fresh connection per call.
  std::shared_ptr<HttpConnections> connections;
  // A body longer than this fails the call (kept bodies only).
  std::size_t max_body = std::size_t{16} << 20;
  // Secret headers go to the first address only, never to a redirect's.
  bool secrets_first_address_only = false;
  // Straight to the server, whatever proxy the environment names.
  bool direct = false;
  // Called with the status once the final response's headers are in, before
  // its body: a stream learns it is open without waiting for a first event.
  std::function<void(long status)> on_head;
};

enum class HttpFailure {
  Refused,   // the address or a redirect was not allowed; nothing was sent
  Network,   // connecting, TLS or the connection failed
  Stalled,   // the body stayed silent for the idle limit
  CutOff,    // the connection ended inside the body
  TooLarge,  // the body passed max_body
  Stopped,   // the stop token asked for it
};

struct HttpError {
  HttpFailure kind;
  std::string message;
};

// Whether a response had begun: its body was cut off, too large or went
// silent, rather than no response coming at all.
inline bool failed_in_body(const HttpError& error) {
  return error.kind == HttpFailure::CutOff || error.kind == HttpFailure::TooLarge ||
         error.kind == HttpFailure::Stalled;
}

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;  // of the last response
  std::string body;                 // empty when the body was streamed
};

// Called with each piece of a 2xx body as it arrives; false stops the call
// (reported as Stopped). Without it the body is kept in the response.
using BodySink = std::function<bool(std::string_view)>;

std::expected<HttpResponse, HttpError> http_call(const HttpRequest& request, std::stop_token stop = {},
                                                 const BodySink& sink = nullptr);

// Whether `url` may be asked for at all: https, or http to this machine.
Status check_http_address(std::string_view url);

// One request of a call: the first, or one a redirect led to.
struct HttpHop {
  std::string method;
  std::string url;
  std::string body;
  bool keep_secrets = true;  // false once a redirect left the first address's origin
};

// Where a redirect answer to `hop` leads (`first_url` being the call's own
// address): never from https to anything else, never to an address the call
// could not have asked for; secret headers stay only while every hop keeps
// the first origin; 307 and 308 repeat the request as it was, the others
// fetch the new address.
std::expected<HttpHop, HttpError> redirect_hop(const HttpHop& hop, std::string_view first_url, long status,
                                               const std::string& location);

// What an event stream refuses: a line longer than `max_line` bytes, an
// event whose data grows past `max_data` bytes, and, with `text_only`, a
// line that is not UTF-8. Each breaks the stream.
struct EventStreamLimits {
  std::size_t max_line = static_cast<std::size_t>(-1);
  std::size_t max_data = static_cast<std::size_t>(-1);
  bool text_only = false;
};

// The lines of a text/event-stream body, fed piece by piece: each event
// (its `event` name and its `data` lines joined by line feeds) is handed on
// at the blank line that ends it. Comment lines, other fields and lines
// without a colon are skipped.
class EventStream {
 public:
  using OnEvent = std::function<bool(std::string_view event, std::string_view data)>;
  explicit EventStream(OnEvent on_event, EventStreamLimits limits = {})
      : on_event_(std::move(on_event)), limits_(limits) {}
  // False once the handler asked to stop or a line broke the limits.
  bool feed(std::string_view bytes);
  // Whether a line broke the limits.
  bool broken() const { return broken_; }

 private:
  bool line(std::string_view text);
  OnEvent on_event_;
  EventStreamLimits limits_;
  bool broken_ = false;
  std::string pending_;
  std::string event_;
  std::string data_;
  bool has_data_ = false;
};

}  // namespace hv::net
