#pragma once
// Small records the launcher's frame and its pages share: the window's
// width class, the start state, and what the Home, Me and Engine pages
// report for the frame to carry out after they are drawn.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace hv::player {

// From the width of the window's content: Wide at 1100 points or more,
// Medium at 700 or more, Narrow below.
enum class LayoutClass : std::uint8_t { Wide = 0, Medium = 1, Narrow = 2 };
LayoutClass layout_class(float width);

// Which content the Home page shows; Blank is the first-run content, the
// others the sample Home with their built-in content.
enum class StartState : std::uint8_t { Blank = 0, Default, New, Launch, Quiet, Loading, Offline };

namespace home_request {
struct OpenEditor {};
struct ShowDiscover {};
struct ShowFriends {};
struct ShowMe {};
struct CopyFriendCode {};
struct Notify {
  std::string text;
};
}  // namespace home_request
using HomeRequest = std::variant<home_request::OpenEditor, home_request::ShowDiscover, home_request::ShowFriends,
                                 home_request::ShowMe, home_request::CopyFriendCode, home_request::Notify>;

// The Me page's account panels report these codes, each one queued as the
// action of the same meaning.
enum class AccountRequest : std::uint8_t {
  EmailSignIn = 0,
  SignUp,
  StartGoogleSignIn,
  FinishGoogleAccount,
  ShowSignIn,
  SignOut
};

// At most one a frame from the Engine tab's pieces.
namespace project_request {
struct OpenEditor {};
struct OpenProject {
  std::filesystem::path folder;
};
struct CreateProject {
  std::filesystem::path folder;
  std::string template_id;
};
}  // namespace project_request
using ProjectRequest =
    std::variant<project_request::OpenEditor, project_request::OpenProject, project_request::CreateProject>;

}  // namespace hv::player
