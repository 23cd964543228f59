/*
 * Starts a program through Process::start with none of its streams piped, so the caller can
 * neither feed it nor read its output through the returned Process, and turns a failed start into
 * text.
 */
#include "player/toolchain/child_run.h"

#include "platform/fs/files.h"

namespace hv::player {

Result<Process> start_program(const std::filesystem::path& program, const std::vector<std::string>& args, bool quiet) {
  auto started = Process::start({.program = program,
                                 .args = args,
                                 .pipe_stdin = false,
                                 .pipe_stdout = false,
                                 .pipe_stderr = false,
                                 .null_streams = quiet});
  if (!started) return fail(system_error_text(started.error()));
  return std::move(*started);
}

}  // namespace hv::player
