#pragma once
// The toolchain installer's requests: a small text held in memory under a
// limit, and a large file streamed to a working file beside its
// destination, checked, then renamed into place.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "net/http/http_client.h"
#include "platform/core/result.h"

namespace hv::player {

inline constexpr std::string_view kToolchainUserAgent = "HalvernPlay/0.1";

// GET with the launcher's User-Agent, a 30 s connect limit and no read
// limit worth the name: a slow transfer is never cut off.
net::HttpRequest toolchain_request(std::string url);

// "rustup-init" -> "rustup-init.part", "go1.tar.gz" -> "go1.tar.part"; a
// leading dot alone is no extension.
std::filesystem::path working_file_path(const std::filesystem::path& destination);

Result<std::string> fetch_text(const std::string& url, std::uint64_t limit);

// The destination's folder must exist. An existing destination is replaced
// only once the new body has been verified.
Status download_to_part(const std::string& url, const std::filesystem::path& destination, std::uint64_t limit,
                        std::string_view expected_sha256);

}  // namespace hv::player
