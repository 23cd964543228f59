#pragma once
// game.json's text as the project tab's Save writes it.

#include <optional>
#include <string>

#include "editor/values/project_views.h"
#include "json/value/value.h"

namespace hv::editor {

// game.json as Save writes it from the form: the read object with the
// changed keys, the known keys first in their order, the others after in
// byte order, one member a line; none when the form is not edited.
std::optional<std::string> game_json_text(const GameSettingsForm& form);
// The object written as game.json's text.
std::string manifest_text(const json::Value& object);

}  // namespace hv::editor
