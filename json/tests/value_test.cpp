// The Value type: kinds, sorted objects, copies.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/text/writer.h"
#include "json/value/value.h"

namespace hv::json {
namespace {

// The sign and the C++ type pick the kind: 5 and 5u are both PosInt. Equality compares kinds too,
// so 1 and 1.0 differ. A float is widened exactly, so 0.6f is stored as about 0.6000000238 and not
// as the double 0.6.
TEST(Value, KindsOfNumbers) {
  EXPECT_EQ(Value(5).kind(), Kind::PosInt);
  EXPECT_EQ(Value(5u).kind(), Kind::PosInt);
  EXPECT_EQ(Value(-5).kind(), Kind::NegInt);
  EXPECT_EQ(Value(5.0).kind(), Kind::Float);
  EXPECT_EQ(Value(0.6f).number().f, static_cast<double>(0.6f));
  EXPECT_FALSE(Value(1) == Value(1.0));
  EXPECT_EQ(Value(std::uint64_t{18446744073709551615u}).number().u, 18446744073709551615u);
}

TEST(Value, ObjectsStaySortedAndHoldEachKeyOnce) {
  Value o = Value::object();
  o["zeta"] = 1;
  o["alpha"] = 2;
  o["mid"] = 3;
  o.set("alpha", 4);
  // Not a leftover: reading through [] adds the missing member as null, which the text below
  // shows. Use find to look without adding.
  o["beta"];
  EXPECT_EQ(to_text(o), R"({"alpha":4,"beta":null,"mid":3,"zeta":1})");
  EXPECT_TRUE(o.erase("mid"));
  // The second erase finds nothing and says so through its result.
  EXPECT_FALSE(o.erase("mid"));
  EXPECT_EQ(to_text(o), R"({"alpha":4,"beta":null,"zeta":1})");
  EXPECT_EQ(o.find("zeta")->number().u, 1u);
  EXPECT_EQ(o.find("nope"), nullptr);
  Value ordered = Value::ordered_object();
  ordered["b"] = 1;
  ordered["a"] = 2;
  // Assigning to a key that is already there changes its value and keeps its place, so `b` stays
  // ahead of `a`.
  ordered["b"] = 3;
  EXPECT_EQ(to_text(ordered), R"({"b":3,"a":2})");
}

TEST(Value, StringsShortAndLong) {
  // The lengths 8 and 9 lie on either side of the limit for text held inside the value itself, so
  // both kinds of storage are copied and moved.
  for (const char* s : {"", "12345678", "123456789", "a much longer string than eight bytes"}) {
    Value v(s);
    Value copy = v;
    Value moved = std::move(v);
    EXPECT_EQ(copy.as_string(), s);
    EXPECT_EQ(moved.as_string(), s);
    // A moved-from value is null, a stronger promise than the valid but unspecified state of a
    // moved-from std::string.
    EXPECT_TRUE(v.is_null());
    // Written in two pieces, inside the value or in a block of its own.
    const std::string_view text(s);
    // The callback must fill exactly the length announced. For nine bytes it writes 4 and then 5;
    // the larger count passed to the second copy is cut to what remains.
    const Value written = Value::string_written(text.size(), [&](char* out) {
      text.copy(out, text.size() / 2);
      text.substr(text.size() / 2).copy(out + text.size() / 2, text.size());
    });
    EXPECT_TRUE(written == copy) << s;
  }
  EXPECT_EQ(Value(std::string("a\0b", 3)).as_string().size(), 3u);
}

// Changing an element two levels down in the copy must leave the source alone, so nested
// containers can't be shared between them.
TEST(Value, CopiesAreDeepAndEqual) {
  Value a = Value::array({1, "two", Value::object()});
  a[2]["k"] = Value::array({true});
  for (int i = 0; i < 100; ++i) a.push_back(i);
  Value b = a;
  EXPECT_EQ(a, b);
  b[2]["k"][0] = false;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a[2]["k"][0].as_bool());
  EXPECT_EQ(a.size(), 103u);
  // Pushing to a null value turns it into an array.
  Value n;
  n.push_back(1);
  EXPECT_TRUE(n.is_array());
}

// Adding a member or an element to a value of another kind replaces it with
// the container, as for null; it never reads the old payload as one.
TEST(Value, AddingToAnotherKindStartsAFreshContainer) {
  // Besides scalars the list has a short and a long string, whose storage differs, and both
  // containers.
  const Value others[] = {Value(true), Value(7), Value(-7), Value(2.5), Value("short"),
                          Value("a string longer than eight bytes"), Value::array({1}), Value::object()};
  for (const Value& other : others) {
    Value v = other;
    v["k"] = 1;
    EXPECT_EQ(to_text(v), R"({"k":1})") << to_text(other);
    Value w = other;
    w.set("k", 2);
    EXPECT_EQ(to_text(w), R"({"k":2})") << to_text(other);
    Value a = other;
    a.push_back(3);
    // An array is the one kind here that push_back extends; the rest start over with the single
    // element.
    EXPECT_EQ(to_text(a), other.is_array() ? "[1,3]" : "[3]") << to_text(other);
  }
  Value s("a key that lives in the value itself");
  // The key points into the string that set is about to replace, so its bytes must be copied
  // before the old payload is released.
  s.set(s.as_string(), 1);
  EXPECT_EQ(to_text(s), R"({"a key that lives in the value itself":1})");
}

// An empty string counts as text and beats the fallback. A number, null, list or missing member
// gives the fallback, and so does a source that isn't an object, even when it contains the word
// `name`.
TEST(Value, StringMemberFallsBackUnlessTheMemberIsText) {
  Value object = Value::object();
  object.set("name", "Ada");
  object.set("empty", "");
  object.set("count", 3);
  object.set("none", nullptr);
  object.set("list", Value::array({"Ada"}));
  struct Case {
    // A reference, so the values named in the table must outlive it.
    const Value& from;
    std::string_view key;
    std::string_view fallback;
    std::string want;
  };
  const Value text("name");
  const Value list = Value::array({"name"});
  const Case cases[] = {
      {object, "name", "", "Ada"},       {object, "name", "other", "Ada"}, {object, "empty", "other", ""},
      {object, "count", "", ""},         {object, "count", "other", "other"}, {object, "none", "other", "other"},
      {object, "list", "other", "other"}, {object, "missing", "", ""},      {object, "missing", "other", "other"},
      {text, "name", "other", "other"},  {list, "name", "other", "other"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(string_member(c.from, c.key, c.fallback), c.want) << to_text(c.from) << " ." << c.key;
}

}  // namespace
}  // namespace hv::json
