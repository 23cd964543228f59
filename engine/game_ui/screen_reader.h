#pragma once
// Reading a screen file (ui/<name>.json) into a ScreenDef: the JSON form of
// every widget kind, the checks made after reading, and the pictures of
// image widgets through the caller's loader.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_ui/screen_def.h"
#include "engine/game_ui/screen_error.h"
#include "platform/core/result.h"

namespace hv::engine {

// Gives the picture an image widget's `src` names, or a message.
using ImageLoader = std::function<Result<std::shared_ptr<const UiImage>>(std::string_view src)>;

// The whole screen, or its first problem: a parse error, a broken rule or
// the first image the loader refuses. The loader is called once per
// distinct `src` of the file.
std::expected<ScreenDef, ScreenError> read_screen_defs(std::string_view file, std::string_view text,
                                                       const ImageLoader& images);

// "text", "muted", ... or "#rrggbb".
Result<UiColor> parse_ui_color(std::string_view text);

// The translation keys ("@key" texts) of the tree: tooltip, then the
// kind's own texts, then children and a list's template.
void lang_keys(const Widget& widget, std::vector<std::string>& out);

// The text of the built-in "dialogue" screen.
std::string_view builtin_dialogue_screen();

}  // namespace hv::engine
