#pragma once
// Which program serves a language, how it is found, what a user is told
// when it is missing, and the one environment fix gopls gets: a GOTMPDIR
// that exists when the user's Go configuration names one that does not.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "code/text/language.h"

namespace hv::code {

// "rust-analyzer" for Rust, "gopls" for Go, empty for every other language.
std::string_view lsp_program(CodeLanguage language);

// What the user is told when the language's program is on no PATH entry,
// with the command that installs it.
std::string lsp_not_found_message(CodeLanguage language);

// The folder gopls gets as GOTMPDIR from what `go env GOTMPDIR` printed:
// none when it is empty or names something that exists, else the system's
// temporary folder.
std::optional<std::filesystem::path> gotmpdir_from_go_env(std::string_view output);

// Runs `go env GOTMPDIR` (found on PATH's absolute entries) the first time it
// is asked in this process and answers the same ever after; none when go
// cannot run.
std::optional<std::filesystem::path> gotmpdir_fallback();

}  // namespace hv::code
