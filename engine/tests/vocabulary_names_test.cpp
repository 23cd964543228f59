// The names other parts share: data table field types as listed, and the
// records a motion file's type errors name.

#include <gtest/gtest.h>

#include "engine/anim/motion_def.h"
#include "engine/tables/table_file.h"

namespace hv::engine {
namespace {

// The name of a list is built from the name of its item type, so lists inside lists repeat "list
// of" once per level.
TEST(VocabularyNames, FieldTypesAndMotionRecords) {
  FieldType enum_type;
  enum_type.kind = FieldKind::Enum;
  enum_type.values = {"a", "b", "c"};
  EXPECT_EQ(field_type_name(enum_type), "enum(a|b|c)");
  const auto of_kind = [](FieldKind kind) {
    FieldType t;
    t.kind = kind;
    return t;
  };
  // A list's item is a whole field definition held through a shared pointer, so the type is
  // wrapped in a FieldDef first.
  const auto list_of = [](FieldType item) {
    FieldDef def;
    def.type = std::move(item);
    FieldType t;
    t.kind = FieldKind::List;
    t.item = std::make_shared<const FieldDef>(std::move(def));
    return t;
  };
  FieldType ref = of_kind(FieldKind::Ref);
  ref.table = "items";
  EXPECT_EQ(field_type_name(list_of(ref)), "list of ref:items");
  EXPECT_EQ(field_type_name(list_of(list_of(of_kind(FieldKind::Int)))), "list of list of int");

  // The text is valid JSON but not an object, so the outer record is the one named. Below, the
  // outer object reads well and its first channel fails, so the inner record is named.
  Result<MotionDef> not_object = parse_motion_def("bob.json", "[]");
  ASSERT_FALSE(not_object);
  EXPECT_NE(not_object.error().message.find("struct MotionDef"), std::string::npos) << not_object.error().message;
  Result<MotionDef> bad_channel = parse_motion_def("bob.json", R"({"channels": [5]})");
  ASSERT_FALSE(bad_channel);
  EXPECT_NE(bad_channel.error().message.find("struct ChannelDef"), std::string::npos) << bad_channel.error().message;
}

}  // namespace
}  // namespace hv::engine
