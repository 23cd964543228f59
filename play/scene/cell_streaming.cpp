/*
 * Ties the reader thread's channels to the life of their link and tells when a cell has finished
 * spawning. A moved-from link holds no channels, so its destructor closes nothing and send()
 * answers false.
 */
#include "play/scene/cell_streaming.h"

#include <algorithm>

#include "platform/threads/channel.h"

namespace hv::play {

CellReaderLink::CellReaderLink(std::shared_ptr<Channel<CellRequest>> requests,
                               std::shared_ptr<Channel<CellResult>> results)
    : requests_(std::move(requests)), results_(std::move(results)) {}

CellReaderLink& CellReaderLink::operator=(CellReaderLink&& other) noexcept {
  if (this != &other) {
    // Replacing the pointers alone would not close the old channels, and closing them is what ends
    // their reader thread.
    close();
    requests_ = std::move(other.requests_);
    results_ = std::move(other.results_);
  }
  return *this;
}

CellReaderLink::~CellReaderLink() { close(); }

void CellReaderLink::close() {
  if (requests_) requests_->close();
  if (results_) results_->close();
}

bool CellReaderLink::send(CellRequest request) const { return requests_ && requests_->send(std::move(request)); }

std::optional<CellResult> CellReaderLink::try_recv() const {
  if (!results_) return std::nullopt;
  return results_->try_recv();
}

bool CellStreaming::is_loaded(CellKey cell) const {
  if (!loaded.contains(cell)) return false;
  return std::none_of(spawn_queue.begin(), spawn_queue.end(), [&](const PendingSpawn& s) { return s.cell == cell; });
}

}  // namespace hv::play
