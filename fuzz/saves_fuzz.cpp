// Fuzz target for the save files' readers: a save slot's record (read from
// the parsed document) and a checkpoint file (read straight from its text).
// The first byte chooses which. Whatever a reader takes, its writer's text
// must read back as the same record: no save is ever written that its own
// reader refuses.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "json/read/read.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/saves/checkpoints.h"
#include "play/saves/save_file.h"

namespace play = hv::play;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    hv::Result<hv::json::Value> document = hv::json::parse(text);
    if (!document) return 0;
    hv::Result<play::SaveFile> save = play::read_save_file(*document);
    if (!save) {
      fuzz::check(!save.error().message.empty());
      return 0;
    }
    const std::string written = play::save_file_text(*save);
    hv::Result<hv::json::Value> again = hv::json::parse(written);
    fuzz::check(again.has_value());
    hv::Result<play::SaveFile> back = play::read_save_file(*again);
    fuzz::check(back.has_value() && *back == *save);
  } else {
    hv::Result<play::Checkpoint> checkpoint = play::read_checkpoint_manifest(text);
    if (!checkpoint) {
      fuzz::check(!checkpoint.error().message.empty());
      return 0;
    }
    hv::Result<play::Checkpoint> back = play::read_checkpoint_manifest(hv::json::to_text(*checkpoint));
    fuzz::check(back.has_value() && *back == *checkpoint);
  }
  return 0;
}
