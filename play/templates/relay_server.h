#pragma once
// The source of the standalone relay server that every starter project
// carries in its server folder (Go, built with `go run .`).

#include <string_view>

namespace hv::play {

extern const std::string_view kRelayServerSource;

}  // namespace hv::play
