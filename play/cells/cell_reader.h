#pragma once
// The cell reader: a thread named "cells" that reads and checks cell files,
// so the thread that runs the game never waits for the disk. Requests are
// served one at a time, in the order sent.

#include <functional>
#include <string>

#include "platform/core/result.h"
#include "play/scene/cell_streaming.h"

namespace hv {
template <class T>
class Channel;
}

namespace hv::play {

// Starts `body` on a thread of its own that nobody joins; fails with the
// system's text. The streaming update takes one, so a test can stand in a
// failing start.
using CellThreadStart = std::function<Status(std::function<void()> body)>;

// The real start: a detached thread named "cells".
Status start_cells_thread(std::function<void()> body);

// Makes the two channels and starts the thread over them. On failure the
// channels are dropped and the system's text comes back.
Result<CellReaderLink> start_cell_reader(const CellThreadStart& start = start_cells_thread);

// Reads one request's file: a missing file gives no entities, no errors and
// `existed` false; another read failure one error "<label>: <error>".
CellResult read_cell_request(const CellRequest& request);

// The thread's body: serves requests until either channel closes.
void cell_reader_thread(Channel<CellRequest>& requests, Channel<CellResult>& results);

}  // namespace hv::play
