#pragma once
// An output stream of OpenEXR's full library that keeps the file in
// memory, so that a file it encodes goes through the caller's writer whole.

#include <ImfIO.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace hv::engine {

class ExrMemoryOut final : public Imf::OStream {
 public:
  ExrMemoryOut() : Imf::OStream("in memory") {}
  void write(const char c[], int n) override {
    if (n <= 0) return;
    if (at_ + static_cast<uint64_t>(n) > bytes_.size()) bytes_.resize(at_ + static_cast<uint64_t>(n));
    std::memcpy(bytes_.data() + at_, c, static_cast<size_t>(n));
    at_ += static_cast<uint64_t>(n);
  }
  uint64_t tellp() override { return at_; }
  void seekp(uint64_t pos) override { at_ = pos; }
  // What was written, once the file that wrote it is closed.
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
  uint64_t at_ = 0;
};

}  // namespace hv::engine
