#pragma once
// The project files that a writer beside the game's own commands (the
// editor's collaboration) changed through the project file service, waiting
// for the game: at its next look at the project it reloads what they belong
// to, as it does right after a file command of its own. One record a run,
// made by the program entry for the game's folder and shared by the game
// and the editor; writers of any thread note, the game's thread takes.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace hv {

class ProjectChanges {
 public:
  explicit ProjectChanges(const std::filesystem::path& project);

  // Whether `project` is the folder the game runs: a writer into another
  // one (a project copied for a join) has nothing to tell this game.
  bool covers(const std::filesystem::path& project) const;
  // A project-relative path ("/" between folders) written or deleted.
  void note(std::string relative);
  // Everything noted since the last take, in order, each path once.
  std::vector<std::string> take();

 private:
  std::filesystem::path project_;
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

}  // namespace hv
