#pragma once
// A question the Docs view asked the game once, waiting for its answer.

#include "editor/docs/docs_answers.h"
#include "engine/sim/one_shot.h"
#include "json/value/value.h"

namespace hv::editor {

struct DocsRequest {
  DocsRequestKind kind = DocsRequestKind::Help;
  engine::OneShotReceiver<json::Value> reply;
};

}  // namespace hv::editor
