#pragma once
// The lines waiting for one relay client's socket. They are kept in blocks
// that are freed as the socket takes them, so the memory a client holds
// follows what is queued for it: a single buffer that was only emptied
// when the socket took everything grew for ever under a client that reads
// a little less than it is sent, and kept its largest size afterwards.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace hv::net {

class OutgoingLines {
 public:
  // Lines are gathered into blocks of this size; a longer line has a block
  // of its own.
  static constexpr std::size_t kBlock = 64 * 1024;

  // Appends `line` and its LF.
  void push(std::string_view line);

  // Bytes and lines not yet taken, LFs included.
  std::size_t bytes() const { return bytes_; }
  std::size_t lines() const { return lines_; }
  bool empty() const { return bytes_ == 0; }

  // The next bytes for the socket: the untaken part of the first block.
  std::string_view front() const;
  // The socket took the first `n` bytes of front().
  void take(std::size_t n);

  // Bytes of memory the blocks hold, for the bound's tests.
  std::size_t held() const;

 private:
  std::deque<std::string> blocks_;
  std::size_t front_start_ = 0;  // bytes of the first block already taken
  std::size_t bytes_ = 0;
  std::size_t lines_ = 0;
};

}  // namespace hv::net
