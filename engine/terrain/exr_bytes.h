#pragma once
// OpenEXR images read from memory through the core of OpenEXR's library:
// a context on a byte string that keeps the library's last error text and
// is finished on every path. The core checks what it reads against the
// bytes it is given, so a damaged file is an error, never a read past its
// end.

#include <openexr.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::engine {

class ExrBytes {
 public:
  // The headers of every part read from `bytes`, which must outlive the
  // object; a refusal carries the library's text.
  static Result<std::unique_ptr<ExrBytes>> read(std::string_view bytes);
  ~ExrBytes();
  ExrBytes(const ExrBytes&) = delete;
  ExrBytes& operator=(const ExrBytes&) = delete;

  exr_context_t context() const { return context_; }
  // What went wrong with a call that answered `code`: the library's last
  // message, else the code's own text.
  std::string error(exr_result_t code) const;

 private:
  ExrBytes() = default;
  static void on_error(exr_const_context_t context, exr_result_t code, const char* message);
  static int64_t read_at(exr_const_context_t, void* self, void* buffer, uint64_t size, uint64_t offset,
                         exr_stream_error_func_ptr_t);
  static int64_t size_of(exr_const_context_t, void* self);

  exr_context_t context_ = nullptr;
  std::string_view in_;
  std::string last_error_;
};

}  // namespace hv::engine
