/*
 * Connects OpenEXR's core to a byte string through callbacks that find their object in the
 * context's user data. The view must be set before the context starts, since starting already
 * reads through them.
 */
#include "engine/terrain/exr_bytes.h"

#include <algorithm>
#include <cstring>

namespace hv::engine {

void ExrBytes::on_error(exr_const_context_t context, exr_result_t code, const char* message) {
  void* self = nullptr;
  if (exr_get_user_data(context, &self) != EXR_ERR_SUCCESS || !self) return;
  static_cast<ExrBytes*>(self)->last_error_ = message ? message : exr_get_default_error_message(code);
}

// Reads stop at the end of the string: 20 bytes asked at offset 90 of 100 return 10, and an offset
// at or past the end returns 0.
int64_t ExrBytes::read_at(exr_const_context_t, void* self, void* buffer, uint64_t size, uint64_t offset,
                          exr_stream_error_func_ptr_t) {
  const std::string_view in = static_cast<ExrBytes*>(self)->in_;
  if (offset >= in.size()) return 0;
  const uint64_t n = std::min<uint64_t>(size, in.size() - offset);
  std::memcpy(buffer, in.data() + offset, n);
  return static_cast<int64_t>(n);
}

int64_t ExrBytes::size_of(exr_const_context_t, void* self) {
  return static_cast<int64_t>(static_cast<ExrBytes*>(self)->in_.size());
}

Result<std::unique_ptr<ExrBytes>> ExrBytes::read(std::string_view bytes) {
  std::unique_ptr<ExrBytes> file(new ExrBytes);
  file->in_ = bytes;
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.error_handler_fn = &ExrBytes::on_error;
  init.user_data = file.get();
  init.read_fn = &ExrBytes::read_at;
  init.size_fn = &ExrBytes::size_of;
  // A block the offset table misses is an error, not a search through the
  // rest of the file.
  init.flags = EXR_CONTEXT_FLAG_DISABLE_CHUNK_RECONSTRUCTION;
  const exr_result_t code = exr_start_read(&file->context_, "in memory", &init);
  // The text is copied out here, before returning destroys `file` and the message it holds.
  if (code != EXR_ERR_SUCCESS) return fail(file->error(code));
  return file;
}

ExrBytes::~ExrBytes() {
  if (context_) exr_finish(&context_);
}

// The stored message is not cleared between calls, so an earlier one can still be returned.
std::string ExrBytes::error(exr_result_t code) const {
  return last_error_.empty() ? std::string(exr_get_default_error_message(code)) : last_error_;
}

}  // namespace hv::engine
