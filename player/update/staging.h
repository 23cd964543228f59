#pragma once
// The update task of the thread "play-update": download every file of a
// verified release into its stage folder, mark the stage ready, install
// it, note a failure in "last-error.txt", start the launcher again and
// send one outcome to the update window.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/threads/channel.h"
#include "player/update/manifest_check.h"

namespace hv::player {

struct UpdateJob {
  std::string base_url;
  std::filesystem::path update_dir;
  std::filesystem::path install_dir;
  Payload payload;
  std::string manifest_text;      // becomes the ready marker, byte for byte
  std::vector<std::string> args;  // the launcher's own, program path first
  std::uint64_t own_release = 0;
  UpdateKey update_key;
};

// Shared by the task and the window, read without a lock.
struct UpdateProgress {
  std::atomic<std::uint64_t> downloaded{0};  // only grows
  std::atomic<std::uint64_t> total{0};       // stored once, before any request
};

// Success, or the failure's text.
using UpdateOutcome = Status;
using OutcomeQueue = Channel<UpdateOutcome>;

// Leaves a ready stage of the job's release, or none.
Status download_update_files(const UpdateJob& job, UpdateProgress& progress);

// The thread's body: never fails to its caller; sends exactly one outcome
// and closes the queue.
void run_update_task(UpdateJob job, std::shared_ptr<UpdateProgress> progress, std::shared_ptr<OutcomeQueue> outcome);

}  // namespace hv::player
