#include "project/session/platform_request.h"

#include "json/read/read.h"
#include "json/text/writer.h"
#include "net/http/http_client.h"

namespace hv::project {
namespace {

struct ErrorBody {
  std::string error;
  std::string message;
  std::string until;
  std::string reason;
};

json::Form<ErrorBody> json_form(json::Tag<ErrorBody>) {
  static const auto form = json::record<ErrorBody>("ErrorBody",
                                                   {
                                                       {"error", &ErrorBody::error},
                                                       {"message", &ErrorBody::message},
                                                       {"until", &ErrorBody::until},
                                                       {"reason", &ErrorBody::reason},
                                                   },
                                                   {.ignore_unknown = true});
  return form;
}

}  // namespace

PlatformResult<PlatformReply> post_json(std::string_view base, std::string_view path, const json::Value& body,
                                        RequestLimits limits) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = std::string(base) + std::string(path);
  request.headers.push_back({"Content-Type", "application/json", false});
  request.body = json::to_text(body);
  request.connect = limits.connect;
  request.idle = limits.read;
  request.direct = limits.direct;
  auto reply = net::http_call(request);
  if (!reply) {
    if (net::failed_in_body(reply.error())) return std::unexpected(PlatformFailure{"body: " + reply.error().message, false});
    return std::unexpected(PlatformFailure{"POST " + request.url + ": " + reply.error().message, true});
  }
  return PlatformReply{static_cast<std::uint16_t>(reply->status), std::move(reply->body)};
}

std::string describe_api_error(std::uint16_t status, std::string_view body) {
  const std::string fallback = "HTTP " + std::to_string(status);
  auto read = json::read_text<ErrorBody>(body);
  if (!read) return fallback;
  if (status == 403 && read->error == "suspended") {
    std::string text = read->until.empty() ? "This account is suspended" : "This account is suspended until " + read->until;
    if (!read->reason.empty()) text += ". Reason: " + read->reason;
    return text;
  }
  if (!read->message.empty()) return read->message;
  if (!read->error.empty()) return read->error;
  return fallback;
}

}  // namespace hv::project
