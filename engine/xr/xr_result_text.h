#pragma once
// The words for an OpenXR result: the registry's description of the code,
// lower case at the start and without its closing full stop, so it reads
// inside a sentence.

#include <cstdint>
#include <string>

namespace hv::engine {

std::string xr_result_text(int32_t result);

}  // namespace hv::engine
