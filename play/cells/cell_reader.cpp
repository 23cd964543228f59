#include "play/cells/cell_reader.h"

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fs/files.h"
#include "platform/threads/channel.h"
#include "platform/threads/named.h"
#include "play/cells/cell_file.h"
#include "play/project_files/data_bundle.h"

namespace hv::play {

Status start_cells_thread(std::function<void()> body) {
  try {
    spawn_named("cells", std::move(body)).detach();
  } catch (const std::system_error& e) {
    return fail(e.code().message());
  }
  return {};
}

Result<CellReaderLink> start_cell_reader(const CellThreadStart& start) {
  auto requests = std::make_shared<Channel<CellRequest>>();
  auto results = std::make_shared<Channel<CellResult>>();
  // The thread holds its own references: it may outlive the streaming state
  // by the request it is reading.
  Status started = start([requests, results] { cell_reader_thread(*requests, *results); });
  if (!started) return std::unexpected(std::move(started.error()));
  return CellReaderLink(std::move(requests), std::move(results));
}

CellResult read_cell_request(const CellRequest& request) {
  CellResult result;
  result.cell = request.cell;
  // Opened below the project folder one name at a time, never through a
  // link: at most 64 MB, UTF-8, a byte-order mark dropped.
  Result<std::string> text = read_project_text(request.project, request.label);
  if (!text) {
    if (is_not_found(text.error())) return result;
    result.existed = true;
    result.errors.push_back(request.label + ": " + text.error().message);
    return result;
  }
  result.existed = true;
  ParsedCell parsed = parse_cell_file(*text, request.label, request.cell, request.size);
  result.entities = std::move(parsed.entities);
  result.errors = std::move(parsed.errors);
  return result;
}

void cell_reader_thread(Channel<CellRequest>& requests, Channel<CellResult>& results) {
  while (std::optional<CellRequest> request = requests.recv()) {
    if (!results.send(read_cell_request(*request))) return;
  }
}

}  // namespace hv::play
