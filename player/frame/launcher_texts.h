#pragma once
// The texts the frame and the Engine tab's cards make from the state: the
// greetings, the welcome card's lines and the projects folder's size line.

#include <cstdint>
#include <string>

#include "player/app/local_projects.h"
#include "project/session/account_session.h"

namespace hv::player {

// The display name trimmed, or "there" when that leaves nothing.
std::string greeting_name(const project::User& user);

// "Good evening, {name}"; "Welcome to Halvern Rire" without a session.
std::string home_greeting(const project::SessionSlot& session);

// "Welcome back, {name}"; "Halvern Engine" without a session.
std::string welcome_title(const project::SessionSlot& session);

// "Make your first world" with no projects, "Pick up {name} where you left
// off" for the newest one's name, "Your projects on this PC" when it has
// none.
std::string welcome_subtitle(const ProjectList& list);

// The size with one decimal: GB from 1,073,741,824 bytes, else MB.
std::string folder_size_text(std::uint64_t bytes);

// "{count} projects · {size}".
std::string projects_size_line(std::size_t count, std::uint64_t bytes);

}  // namespace hv::player
