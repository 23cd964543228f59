#pragma once
// Hints to the operating system about how a large buffer will be used.

#include <cstddef>

namespace hv {

// Asks for large pages behind a big buffer that is about to be filled, so
// filling it takes a few page faults instead of one per 4 KiB. Worth it for
// buffers of megabytes that are written once (a scene's entity list, the
// text of a saved scene); smaller ranges are left alone. Only a hint: where
// the system has no such pages it changes nothing.
void prefer_large_pages(void* data, std::size_t bytes);

}  // namespace hv
