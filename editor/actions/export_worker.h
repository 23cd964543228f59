#pragma once
// The editor's export, run as a child `halvern-play export` process on a
// worker thread so the editor never waits for it.

#include <filesystem>
#include <memory>
#include <string>

#include "editor/state/export_records.h"
#include "platform/os/process.h"
#include "platform/threads/channel.h"

namespace hv::editor {

struct ExportJob {
  std::filesystem::path program;
  std::filesystem::path project;
  std::filesystem::path out;
  std::shared_ptr<Channel<ExportOutcome>> reply;
};

// The worker thread's body: runs `<program> export <project> <out>`, waits
// for it and sends exactly one result. A closed channel drops it.
void export_worker(ExportJob job);

// How a finished child is described: its output condensed to the first
// line and the lines that begin "Not " or "--zip" on success; the trimmed
// standard error, or the exit status, on failure.
ExportOutcome export_result_of(const CapturedRun& end);

}  // namespace hv::editor
