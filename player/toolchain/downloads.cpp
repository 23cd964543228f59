/*
 * Builds the installer's HTTP requests and uses them in two ways. fetch_text returns a small body
 * as a string, while download_to_part streams a large one through stream_body_to_file into a
 * working file and renames it to the destination once size and digest hold.
 */
#include "player/toolchain/downloads.h"

#include <chrono>
#include <system_error>

#include "json/files/text_file.h"
#include "platform/fs/files.h"
#include "player/toolchain/body_file.h"

namespace hv::player {

net::HttpRequest toolchain_request(std::string url) {
  net::HttpRequest request;
  request.url = std::move(url);
  request.headers.push_back({"User-Agent", std::string(kToolchainUserAgent)});
  request.connect = std::chrono::seconds(30);
  // A year without data, in place of no limit at all.
  request.idle = std::chrono::hours(24 * 365);
  return request;
}

std::filesystem::path working_file_path(const std::filesystem::path& destination) {
  std::filesystem::path out = destination;
  // Only the last extension is replaced, so "go1.tar.gz" and "go1.tar.xz" in one folder share the
  // working file "go1.tar.part".
  if (destination.has_extension()) return out.replace_extension("part");
  out += ".part";
  return out;
}

Result<std::string> fetch_text(const std::string& url, std::uint64_t limit) {
  net::HttpRequest request = toolchain_request(url);
  request.max_body = static_cast<std::size_t>(limit);
  auto response = net::http_call(request);
  if (!response) {
    // Told apart from other failures so that the message can name the limit.
    if (response.error().kind == net::HttpFailure::TooLarge)
      return fail("download " + url + ": body is over " + std::to_string(limit) + " bytes");
    return fail("download " + url + ": " + response.error().message);
  }
  if (response->status >= 400) return fail("download " + url + ": HTTP " + std::to_string(response->status));
  if (!json::is_utf8(response->body)) return fail("download " + url + ": not text");
  return std::move(response->body);
}

Status download_to_part(const std::string& url, const std::filesystem::path& destination, std::uint64_t limit,
                        std::string_view expected_sha256) {
  std::filesystem::path working = working_file_path(destination);
  auto streamed = stream_body_to_file(toolchain_request(url), {working, limit, std::string(expected_sha256), nullptr},
                                      [](long status) { return status >= 200 && status <= 299; });
  if (!streamed) {
    const StreamFailure& f = streamed.error();
    if (f.kind == StreamFailure::Kind::Status) return fail("download " + url + ": HTTP " + std::to_string(f.status));
    // Only a Body failure can have made the working file: the accepted range 200 to 299 is also
    // what reaches the sink, so a refused status wrote nothing.
    if (f.kind == StreamFailure::Kind::Body) {
      std::error_code ignored;
      std::filesystem::remove(working, ignored);
    }
    return fail("download " + url + ": " + f.message);
  }
  std::error_code ec;
  // Both names are in the same folder, so the rename stays on one file system and replaces an
  // existing destination in one step.
  std::filesystem::rename(working, destination, ec);
  if (ec) return fail("finalize download: " + ec.message());
  return {};
}

}  // namespace hv::player
