#pragma once
// What an export that the editor started tells it: the report it shows, and
// what the export thread sends once (the report, or why it failed).

#include <string>

namespace hv::editor {

struct ExportReport {
  std::string text;
  bool failed = false;
};

struct ExportOutcome {
  bool done = false;
  std::string text;
  bool operator==(const ExportOutcome&) const = default;
};

}  // namespace hv::editor
