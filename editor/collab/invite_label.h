#pragma once
// The title bar's invite button reads its label here: "Invite", or with the
// count of people in the room, this editor included, once anyone else is in.

#include <string>

#include "editor/collab/collab_client.h"

namespace hv::editor {

std::string invite_button_label(const CollabClient& client);

}  // namespace hv::editor
