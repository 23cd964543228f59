/*
 * Performs HTTP requests over libcurl and splits event streams into events. http_call checks the
 * address, then runs one_hop for each request of a redirect chain, asking redirect_hop what the
 * next may be. libcurl never follows redirects itself, so each address passes check_parts before
 * it is contacted. on_header and on_body fill one CallState per hop, and its flags tell apart
 * failures that libcurl reports alike. An HttpConnections object lets calls share connections and
 * DNS results. EventStream works apart from this, on the bytes its caller feeds it.
 */
#include "net/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "json/files/text_file.h"
#include "platform/text/ascii_case.h"
#include "platform/text/ascii_space.h"

namespace hv::net {
namespace {

std::once_flag g_curl_init;

struct UrlParts {
  std::string scheme, host, port;
};

// Asks for the default port too, so an https address with no port and one with :443 both give
// "443" and compare equal in redirect_hop. Scheme and host come back in lower case, which the
// comparisons rely on.
Result<UrlParts> split_url(std::string_view text) {
  CURLU* url = curl_url();
  std::string copy(text);
  UrlParts parts;
  auto take = [&](CURLUPart part, std::string& out) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK) return false;
    out = value;
    curl_free(value);
    return true;
  };
  bool ok = curl_url_set(url, CURLUPART_URL, copy.c_str(), 0) == CURLUE_OK && take(CURLUPART_SCHEME, parts.scheme) &&
            take(CURLUPART_HOST, parts.host) && take(CURLUPART_PORT, parts.port);
  curl_url_cleanup(url);
  if (!ok) return fail("\"" + copy + "\" is not a valid address");
  parts.scheme = ascii_lower(parts.scheme);
  parts.host = ascii_lower(parts.host);
  return parts;
}

bool is_this_machine(std::string_view host) {
  return host == "127.0.0.1" || host == "[::1]" || host == "::1" || host == "localhost";
}

Status check_parts(const UrlParts& parts, std::string_view url) {
  if (parts.scheme == "https") return {};
  if (parts.scheme == "http" && is_this_machine(parts.host)) return {};
  if (parts.scheme == "http")
    return fail("refused to send a request in clear to " + std::string(url) +
                ": http:// is only allowed to 127.0.0.1, ::1 or localhost");
  return fail("refused the address " + std::string(url) + ": only https:// is allowed");
}

struct CallState {
  const BodySink* sink = nullptr;
  const std::function<void(long)>* on_head = nullptr;
  std::string head_status;  // the status line of the response being read
  long status = 0;
  std::vector<HttpHeader> headers;
  std::string body;
  std::size_t max_body = 0;
  // A callback that refuses data makes libcurl report a plain write error; this flag and
  // sink_stopped record which reason it was.
  bool too_large = false;
  bool sink_stopped = false;
  bool got_body = false;
};

// libcurl calls this once for each header line, the blank line that ends a head included. A new
// status line clears what an interim response left, so the headers kept belong to the last
// response.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<CallState*>(user);
  std::string_view line(data, size * count);
  line = trim_ascii_space(line);
  if (line.starts_with("HTTP/")) {
    state->headers.clear();
    // "HTTP/1.1 200 OK": the status is the second word.
    auto space = line.find(' ');
    // For "HTTP/1.1 404 Not Found" the space is at 8, and the three characters from 9 give 404. A
    // status line with no space gives 0.
    state->status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  } else if (line.empty()) {
    const bool redirect = state->status == 301 || state->status == 302 || state->status == 303 ||
                          state->status == 307 || state->status == 308;
    // An interim "100 Continue" is followed by the real response.
    if (state->on_head && *state->on_head && !redirect && state->status >= 200) (*state->on_head)(state->status);
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    state->headers.push_back(
        {std::string(line.substr(0, colon)), std::string(trim_ascii_space(line.substr(colon + 1))), false});
  }
  return size * count;
}

// With a sink, the body of a 2xx answer goes to it piece by piece and max_body does not apply.
// Other bodies, such as an error's text, are collected up to max_body, and that of a 3xx answer is
// thrown away.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<CallState*>(user);
  std::string_view piece(data, size * count);
  state->got_body = true;
  const bool redirecting = state->status >= 300 && state->status < 400;
  if (state->sink && *state->sink && state->status >= 200 && state->status < 300) {
    if (!(*state->sink)(piece)) {
      state->sink_stopped = true;
      return 0;
    }
    return piece.size();
  }
  if (redirecting) return piece.size();
  // Checked before appending: with a limit of 1000 and 900 bytes held, a piece of 100 fits and one
  // of 101 ends the transfer.
  if (state->body.size() + piece.size() > state->max_body) {
    state->too_large = true;
    return 0;
  }
  state->body.append(piece);
  return piece.size();
}

std::expected<CallState, HttpError> one_hop(const HttpRequest& request, const HttpHop& hop, std::stop_token stop,
                                            const BodySink& sink, std::string& redirect_to) {
  CallState state;
  state.sink = &sink;
  state.on_head = &request.on_head;
  state.max_body = request.max_body;
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    return std::unexpected(HttpError{HttpFailure::Network, "could not start an HTTP request"});
  }
  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) {
    // keep_secrets is cleared once the chain leaves the first address, and secret headers are then
    // left out.
    if (h.secret && !hop.keep_secrets) continue;
    headers = curl_slist_append(headers, (h.name + ": " + h.value).c_str());
  }
  // No "Expect: 100-continue" round trip before a body.
  headers = curl_slist_append(headers, "Expect:");
  // A body goes with the type the caller names, or with none: never the
  // form type that libcurl would add.
  const bool typed = std::any_of(request.headers.begin(), request.headers.end(), [](const HttpHeader& h) {
    return h.name.size() == 12 && curl_strnequal(h.name.c_str(), "Content-Type", 12);
  });
  if (hop.method != "GET" && !typed) headers = curl_slist_append(headers, "Content-Type:");
  curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects come back to http_call, where redirect_hop decides on scheme, secrets and method;
  // followed inside libcurl they would skip those rules.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_NOPROXY, request.direct ? "*" : "127.0.0.1,::1,localhost");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect.count()));
  if (request.idle.count() > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.idle.count()));
  }
  if (request.total.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total.count()));
  if (request.read_buffer > 0) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(request.read_buffer));
  if (const auto& pool = request.connections) {
    curl_easy_setopt(easy, CURLOPT_SHARE, pool->share());
    curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, static_cast<long>(pool->max_idle()));
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, static_cast<long>(pool->max_age().count()));
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(pool->max_idle()));
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  if (hop.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    // libcurl keeps this pointer without copying, so hop.body must stay unchanged until the
    // transfer ends. The size is given apart because a body may hold zero bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, hop.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
  }
  curl_multi_add_handle(multi, easy);
  // A stop request wakes the poll at once instead of at its next round.
  std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
  CURLcode result = CURLE_OK;
  bool stopped = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    int left = 0;
    bool finished = false;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        finished = true;
      }
    }
    // Tested before the stop request, so a transfer that has just finished counts as finished.
    if (finished || running == 0) break;
    if (stop.stop_requested()) {
      stopped = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (stop.stop_requested()) {
      stopped = true;
      break;
    }
  }
  char* location = nullptr;
  // The string belongs to the easy handle, so it is copied before the cleanup below. libcurl has
  // already made a relative Location absolute.
  if (!stopped && result == CURLE_OK && curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
      location)
    redirect_to = location;
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  // A stopped transfer still has CURLE_OK here, and a sink's refusal or an oversized body shows up
  // as a write error, so the flags are read before the result code.
  if (stopped || state.sink_stopped) return std::unexpected(HttpError{HttpFailure::Stopped, "the request was stopped"});
  if (state.too_large)
    return std::unexpected(
        HttpError{HttpFailure::TooLarge, "the response is larger than " + std::to_string(request.max_body) + " bytes"});
  switch (result) {
    case CURLE_OK: return state;
    case CURLE_OPERATION_TIMEDOUT:
      if (state.status != 0)
        return std::unexpected(HttpError{HttpFailure::Stalled, "the server sent nothing for " +
                                                                   std::to_string(request.idle.count()) + "s"});
      return std::unexpected(HttpError{HttpFailure::Network, curl_easy_strerror(result)});
    // A status means the response had begun, so the same error is a cut-off answer then and a
    // network failure before it.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
      if (state.status != 0) return std::unexpected(HttpError{HttpFailure::CutOff, "unexpected EOF"});
      return std::unexpected(HttpError{HttpFailure::Network, curl_easy_strerror(result)});
    default: return std::unexpected(HttpError{HttpFailure::Network, curl_easy_strerror(result)});
  }
}

}  // namespace

HttpConnections::HttpConnections(std::size_t max_idle, std::chrono::seconds max_age)
    : max_idle_(max_idle), max_age_(max_age) {
  std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURLSH* share = curl_share_init();
  if (!share) return;
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &HttpConnections::lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &HttpConnections::unlock);
  // libcurl hands this pointer back to lock and unlock, so the object must stay at its address
  // while the share is in use.
  curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  share_ = share;
}

HttpConnections::~HttpConnections() {
  if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

// data names the kind of shared data, so connections and DNS results take different mutexes and do
// not hold each other up.
void HttpConnections::lock(void*, int data, int, void* self) {
  static_cast<HttpConnections*>(self)->mutexes_[static_cast<std::size_t>(data) % 8].lock();
}

void HttpConnections::unlock(void*, int data, void* self) {
  static_cast<HttpConnections*>(self)->mutexes_[static_cast<std::size_t>(data) % 8].unlock();
}

Status check_http_address(std::string_view url) {
  auto parts = split_url(url);
  if (!parts) return std::unexpected(parts.error());
  return check_parts(*parts, url);
}

std::expected<HttpResponse, HttpError> http_call(const HttpRequest& request, std::stop_token stop,
                                                 const BodySink& sink) {
  std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (Status ok = check_http_address(request.url); !ok)
    return std::unexpected(HttpError{HttpFailure::Refused, ok.error().message});
  HttpHop hop{request.method, request.url, request.body, true};
  for (int redirects = 0;; ++redirects) {
    std::string next;
    auto state = one_hop(request, hop, stop, sink, next);
    if (!state) return std::unexpected(state.error());
    const bool redirect = state->status >= 300 && state->status < 400 && !next.empty();
    if (!redirect) return HttpResponse{state->status, std::move(state->headers), std::move(state->body)};
    // Five redirects are followed; if the sixth request is redirected again, the call fails.
    if (redirects == 5) return std::unexpected(HttpError{HttpFailure::Refused, "stopped after 5 redirects"});
    auto following = redirect_hop(hop, request.url, state->status, next);
    if (!following) return std::unexpected(following.error());
    hop = std::move(*following);
    // Stricter than redirect_hop: secrets go with the first request alone, even when the redirect
    // stays on the same host.
    if (request.secrets_first_address_only) hop.keep_secrets = false;
  }
}

std::expected<HttpHop, HttpError> redirect_hop(const HttpHop& hop, std::string_view first_url, long status,
                                               const std::string& location) {
  auto parts = split_url(location);
  if (!parts) return std::unexpected(HttpError{HttpFailure::Refused, parts.error().message});
  const auto here = split_url(hop.url);
  // Holds even for http to this machine, which check_parts alone would let through.
  if (here && here->scheme == "https" && parts->scheme != "https")
    return std::unexpected(HttpError{HttpFailure::Refused, "refused a redirect from https to " + location});
  if (auto ok = check_parts(*parts, location); !ok)
    return std::unexpected(HttpError{HttpFailure::Refused, ok.error().message});
  const auto first = split_url(first_url);
  HttpHop next = hop;
  // The old flag is part of the test, so secrets once dropped stay dropped: from host A to B and
  // back to A, the third request goes without them.
  next.keep_secrets = hop.keep_secrets && first && parts->scheme == first->scheme && parts->host == first->host &&
                      parts->port == first->port;
  // 307 and 308 repeat the method and body; any other status turns the request into a GET without
  // a body.
  if (status != 307 && status != 308) {
    next.method = "GET";
    next.body.clear();
  }
  next.url = location;
  return next;
}

// Bytes may be split anywhere: feeding "data: a\nda" handles one line and keeps "da" for the next
// call. False means stop. broken_ is set when a size or encoding limit was the cause, and is left
// alone when on_event_ asked to end.
bool EventStream::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = pending_.find('\n', start);
    if (end == std::string::npos) break;
    std::string_view text(pending_.data() + start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    start = end + 1;
    if (text.size() > limits_.max_line || (limits_.text_only && !json::is_utf8(text))) broken_ = true;
    if (broken_ || !line(text)) {
      pending_.clear();
      return false;
    }
  }
  pending_.erase(0, start);
  // A line without its end yet may not grow past the bound either.
  if (pending_.size() > limits_.max_line) {
    broken_ = true;
    pending_.clear();
    return false;
  }
  return true;
}

// A blank line closes an event: "data: a", "data: b" and a blank line call on_event_ once, with a
// and b joined by a newline. With no data line nothing is called, but the event name is still
// cleared.
bool EventStream::line(std::string_view text) {
  if (text.empty()) {
    bool go_on = true;
    if (has_data_) go_on = on_event_(event_, data_);
    event_.clear();
    data_.clear();
    has_data_ = false;
    return go_on;
  }
  const std::size_t colon = text.find(':');
  // A leading colon marks a comment; a line without a colon is ignored too.
  if (colon == 0 || colon == std::string_view::npos) return true;
  std::string_view field = text.substr(0, colon);
  std::string_view value = text.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (field == "event") {
    event_.assign(value);
  } else if (field == "data") {
    if (has_data_) data_.push_back('\n');
    data_.append(value);
    // Kept apart from data_ because an empty data line still makes an event.
    has_data_ = true;
    if (data_.size() > limits_.max_data) {
      broken_ = true;
      return false;
    }
  }
  return true;
}

}  // namespace hv::net
