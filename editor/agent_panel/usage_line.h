#pragma once
// The line under the composer: the tokens the chat used and what they cost
// at list prices.

#include <cstdint>
#include <string>

#include "ui/theme/theme.h"

namespace hv::editor {

struct Usage;

// Below 1000 the number; then thousands with one decimal and "k", from a
// million millions with "M"; ties round to the even digit.
std::string token_count_text(std::uint64_t count);
// "{} in, {} out, ${:.2}", cache reads and writes counted in.
std::string usage_text(const Usage& usage);

void draw_usage_line(const ui::Theme& theme, const Usage& usage, float width);

}  // namespace hv::editor
