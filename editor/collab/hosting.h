#pragma once
// What the collaboration panel and the Join dialog do to the client when
// the user acts: start hosting (finding the address friends reach this PC
// at), make an invite code, join with one, stop, disconnect, leave. None
// of it draws; the panels call these and show the client's state.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/collab/collab_client.h"

namespace hv::editor {

// Connecting, copying or live: the forms are closed to edits.
bool collab_busy(const CollabClient& client);

// The host server's arguments for the client's bind address, port and data
// folder.
std::vector<std::string> host_server_arguments(const CollabClient& client);
// "localhost", 127.x.x.x and ::1, brackets aside.
bool is_loopback_host(std::string_view host);
// The local address a datagram to the outside would leave from; empty when
// there is none, or it is unspecified or loopback.
std::string detect_public_address();
// The address an invite carries: the trimmed text with the port where it
// has none ("[v6]" and bare IPv6 texts written "[v6]:port").
std::string invite_address(std::string_view address, std::uint16_t port);

// Start Hosting. The error notice when the game folder is not known yet;
// other failures go to the client's status.
std::optional<std::string> start_hosting(CollabClient& client, const std::optional<std::filesystem::path>& game_folder,
                                         const std::optional<std::string>& project_title);
// Make Code: an invite for the typed address (the owner, live).
void make_code(CollabClient& client);
// Join with a pasted code under a name.
void join_with_code(CollabClient& client, std::string_view invite, std::string_view name);
// Stop Hosting, Disconnect, and Stop in the Join dialog.
void stop_session(CollabClient& client);
// Leave Project: the member's saved session is forgotten.
void leave_project(CollabClient& client);

}  // namespace hv::editor
