#pragma once
// Small helpers that several play test files share.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/desc/entity_desc_json.h"
#include "engine/world/entity_desc.h"
#include "json/text/reader.h"
#include "play/files/model_file.h"

namespace hv::play::testing {

// A text the test knows to be valid JSON, as a value.
inline json::Value parse(std::string_view text) { return json::parse(text).value(); }

// An entity description read from its text; a text that does not read fails
// the test and gives the empty description.
inline engine::EntityDesc desc_of(std::string_view text) {
  Result<engine::EntityDesc> d = engine::entity_desc_from_text(text);
  EXPECT_TRUE(d) << text << ": " << (d ? "" : d.error().message);
  return d.value_or(engine::EntityDesc{});
}

// A model file of these parts (a JSON list).
inline ModelFile model(std::string_view parts_json) {
  auto m = ModelFile::from_text(std::string(R"({"parts": )") + std::string(parts_json) + "}");
  EXPECT_TRUE(m) << m.error().message;
  return m ? *m : ModelFile{};
}

}  // namespace hv::play::testing
