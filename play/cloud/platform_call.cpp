/*
 * Sends one HTTP request to the platform and sorts what comes back. platform_call builds the
 * request that the worker, join, chat and presence code share, and hands back the raw response or
 * transport error. For the worker, get_json_with_bearer passes that outcome to platform_result_of,
 * which makes it a Reply, Failed or Refused, using read_host_error for refusals. Join and chat
 * take the raw response and read its error body with read_error_body.
 */
#include "play/cloud/platform_call.h"

#include "json/read/read.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::play {

namespace {

struct HostErrorBody {
  std::optional<std::string> error;
  std::optional<std::string> message;
  std::optional<uint64_t> version;
};

json::Form<HostErrorBody> json_form(json::Tag<HostErrorBody>) {
  // The order of these rows matters, because an array is read by position: ["busy","Try later",3]
  // gives error, message and version in turn.
  static const auto form = json::record<HostErrorBody>("HostError",
                                                       {
                                                           {"error", &HostErrorBody::error},
                                                           {"message", &HostErrorBody::message},
                                                           {"version", &HostErrorBody::version},
                                                       },
                                                       {.ignore_unknown = true});
  return form;
}

}  // namespace

// Callers append paths that begin with "/", so a slash left at the end would double it. A base of
// nothing but slashes becomes empty.
std::string trim_base_url(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

std::expected<net::HttpResponse, net::HttpError> platform_call(std::string_view method, std::string url,
                                                              const std::optional<std::string>& token,
                                                              const std::optional<json::Value>& body,
                                                              std::chrono::seconds connect, std::chrono::seconds read) {
  net::HttpRequest request;
  request.method = std::string(method);
  request.url = std::move(url);
  if (token) request.headers.push_back({"Authorization", "Bearer " + *token, true});
  if (body) {
    request.headers.push_back({"Content-Type", "application/json", false});
    request.body = json::to_text(*body);
  }
  request.connect = connect;
  // This limits the wait for the next bytes, not the whole reply, so a body that keeps trickling
  // in may take longer than `read` in total.
  request.idle = read;
  request.max_body = kPlatformBodyLimit;
  return net::http_call(request);
}

HostError read_host_error(std::string_view body, long status) {
  const std::string fallback = "HTTP " + std::to_string(status);
  Result<HostErrorBody> read = json::read_text<HostErrorBody>(body);
  if (!read) return HostError{fallback, "", std::nullopt};
  HostError out;
  // An empty `error` counts as missing, which keeps HostError::error non-empty: status 503 with
  // {"error":"","message":"Busy"} gives "HTTP 503" and "Busy".
  out.error = read->error && !read->error->empty() ? *read->error : fallback;
  out.message = read->message.value_or("");
  out.version = read->version;
  return out;
}

PlatformResult get_json_with_bearer(const std::string& token, std::string_view method, std::string url,
                                    const std::optional<json::Value>& body, const PlatformTimes& times) {
  return platform_result_of(platform_call(method, std::move(url), token, body, times.connect, times.worker));
}

// The status is tested before the body is parsed, so an error page that is not JSON still ends as
// Refused with its status, while the same text under a status below 400 ends as Failed.
PlatformResult platform_result_of(std::expected<net::HttpResponse, net::HttpError> response) {
  if (!response) return platform_result::Failed{response.error().message};
  if (response->status >= 400) return platform_result::Refused{read_host_error(response->body, response->status)};
  Result<json::Value> value = json::parse(response->body);
  if (!value) return platform_result::Failed{"reply: Failed to read JSON: " + value.error().message};
  return platform_result::Reply{std::move(*value), std::move(response->body)};
}

json::Form<ErrorBody> json_form(json::Tag<ErrorBody>) {
  // Unlike HostErrorBody, this record is not read from an array by position.
  static const auto form = json::record<ErrorBody>("ErrorBody",
                                                   {
                                                       {"message", &ErrorBody::message},
                                                       {"error", &ErrorBody::error},
                                                   },
                                                   {.positional = false, .ignore_unknown = true});
  return form;
}

Result<ErrorBody> read_error_body(std::string_view body) { return json::read_text<ErrorBody>(body); }

}  // namespace hv::play
