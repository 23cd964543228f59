#pragma once
// The game's sequences as scripts see them: which are loaded, which one
// plays and how far it is, and what sequences did since the scripts last
// ran. The game's sequence player fills it before the scripts run; the
// sequence globals only read it and queue requests.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hv::play {

// One thing a sequence did: kind is "started", "cue", "done", "skipped" or
// "stopped"; a cue carries its name.
struct SequenceNotice {
  std::string sequence;
  std::string kind;
  std::optional<std::string> cue;
  bool operator==(const SequenceNotice&) const = default;
};

struct SequenceView {
  std::vector<std::string> names;  // sorted
  std::optional<std::string> playing;
  float time = 0;  // seconds into the playing one
  std::vector<SequenceNotice> events;
};

// "no sequence "<name>"; the sequences are a, b" over the sorted loaded
// names, or the text for a game without sequences.
std::string missing_sequence_text(std::span<const std::string> names, std::string_view name);

}  // namespace hv::play
