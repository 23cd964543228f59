#pragma once
// What a written project file must hold: JSON that parses, and for the
// files the game reads (scenes, stats, models, ...) content that the game's
// own reader of that file accepts, so that a write never leaves the game
// with a file it refuses at the next load.

#include <string_view>

#include "platform/core/result.h"

namespace hv::play {

// Nothing to say for files that are not .json or that no reader claims;
// otherwise the JSON reader's or the content reader's message. Items of the
// root bundle files (models.json, ...) are checked one by one and named as
// "<bundle> (<item>, line <n>)".
Status check_file_content(std::string_view path, std::string_view text);

}  // namespace hv::play
