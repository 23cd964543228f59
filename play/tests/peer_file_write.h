#pragma once
// A collaborator's file written into the project by file sync, whole, as a
// live session writes it, with the project's change list told as it is then.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/collab/file_sync.h"
#include "platform/fs/project_changes.h"
#include "platform/text/base64.h"

namespace hv::play::testing {

inline void write_as_peer(const std::filesystem::path& project, const std::shared_ptr<ProjectChanges>& changes,
                          const std::string& path, std::string_view bytes) {
  editor::FileSyncState sync(project, "1", changes);
  json::Value part = json::Value::object();
  part.set("data", base64_encode(bytes));
  part.set("kind", "file");
  part.set("offset", 0);
  part.set("path", path);
  part.set("total", static_cast<uint64_t>(bytes.size()));
  ASSERT_EQ(sync.receive_file_part(7, part), editor::SyncOutcome::nothing());
  sync.wait_idle();
  ASSERT_EQ(sync.take_finished(), (std::vector<editor::SyncOutcome>{editor::SyncOutcome::done(path)}));
}

}  // namespace hv::play::testing
