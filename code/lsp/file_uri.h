#pragma once
// Paths as the language servers name documents: "file://" URIs whose bytes
// are percent-encoded except for a few safe ASCII characters, and the
// comparable path key a URI the server sends is matched by.

#include <optional>
#include <string>
#include <string_view>

namespace hv::code {

// "file://" then the path with "\" as "/", one "/" added when the path does
// not begin with one; every byte but ASCII letters, digits and "-./_~" as
// "%XX".
std::string path_to_file_uri(std::string_view path);

// The path of a "file://" URI, percent-decoded (a "%" without two hex
// digits stays), read as UTF-8, through normalize_path; none for any other
// scheme.
std::optional<std::string> file_uri_to_path_key(std::string_view uri);

}  // namespace hv::code
