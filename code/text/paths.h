#pragma once
// The comparable form of a folder path, for trusted folders and language
// server keys: no "\\?\" prefix, forward slashes, a lower-case drive letter.

#include <string>
#include <string_view>

namespace hv::code {

std::string normalize_path(std::string_view path);

}  // namespace hv::code
