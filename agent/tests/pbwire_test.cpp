/*
 * Checks the protobuf decoder and encoder against bytes laid out by hand, so that a mistake made
 * alike in both directions can't cancel out. Two helpers build nested fields from the inside out,
 * and the cases compare the decoded JSON text or the exact error message. The reply is compared
 * byte for byte before a round trip joins encoder and decoder.
 */
#include "agent/wire/pbwire.h"

#include <gtest/gtest.h>

#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::agent {
namespace {

// Writes the key byte, the length as a varint, then the bytes. A 200-byte payload gets the length
// C8 01: 200 & 0x7f is 0x48, marked with 0x80, and 200 >> 7 is 1.
std::string field(char tag, std::string_view bytes) {
  std::string out(1, tag);
  std::size_t n = bytes.size();
  while (n >= 0x80) {
    out += static_cast<char>((n & 0x7f) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
  out.append(bytes);
  return out;
}

// A Struct entry: key and Value.
std::string entry(std::string_view key, std::string_view value) {
  return field(0x0A, field(0x0A, key) + field(0x12, value));
}

TEST(PbWire, DecodesTheCallbackAndItsEdgeCases) {
  using namespace std::string_literals;
  auto empty = decode_tool_callback("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->tool_name, "");
  EXPECT_FALSE(empty->has_args);

  // The later args field replaces the earlier one whole, so "a" is gone rather than merged. The
  // closing 28 05 is field 5 as a varint, which the decoder passes over.
  const std::string args1 = entry("a", field(0x1A, "x"));
  const std::string args2 = entry("b", "\x20\x01"s);
  auto twice = decode_tool_callback(field(0x0A, "get") + field(0x12, args1) + field(0x12, args2) + field(0x1A, "call") +
                                    field(0x22, "agent") + "\x28\x05"s);
  ASSERT_TRUE(twice) << twice.error().message;
  EXPECT_EQ(twice->tool_name, "get");
  EXPECT_EQ(json::to_text(twice->args), R"({"b":true})");
  EXPECT_EQ(twice->tool_call_id, "call");
  EXPECT_EQ(twice->agent_id, "agent");

  struct ValueCase {
    std::string bytes;
    const char* json;
  } values[] = {
      {field(0x1A, "a") + "\x20\x01"s, "true"},
      {"\x08\x00"s, "null"},
      {"", "null"},
      {"\x10\x05"s, "null"},  // field 2 as a varint is skipped
      {"\x11\x00\x00\x00\x00\x00\x00\xf8\x3f"s, "1.5"},
      // Whole numbers read as integers, as a JSON callback gives them.
      {"\x11\x00\x00\x00\x00\x00\x00\x00\x40"s, "2"},
      {"\x11\x00\x00\x00\x00\x00\x00\x08\xc0"s, "-3"},
      {"\x11\x00\x00\x00\x00\x00\x00\x00\x00"s, "0"},
      {"\x11\x00\x00\x00\x00\x00\x00\x00\x80"s, "-0.0"},
      {"\x11\x00\x00\x00\x00\x00\x00\x40\x43"s, "9007199254740992.0"},
      {field(0x32, field(0x0A, field(0x1A, "x")) + field(0x0A, "\x20\x00"s)), R"(["x",false])"},
      {field(0x32, ""), "[]"},
      {field(0x2A, entry("k", "")), R"({"k":null})"},
  };
  for (const auto& v : values) {
    auto got = decode_value(v.bytes, 1);
    ASSERT_TRUE(got) << v.json;
    EXPECT_EQ(json::to_text(*got), v.json);
  }
  struct BadCase {
    std::string bytes;
    const char* message;
  } bad[] = {
      {"\x0B"s, "protobuf: wire type 3 is not supported"},
      {"\x0A\x05" "ab"s, "protobuf: truncated message"},
      {"\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02"s, "protobuf: truncated message"},
      {"\x09\x01\x02"s, "protobuf: truncated message"},
      {"\x0D\x01"s, "protobuf: truncated message"},
  };
  for (const auto& b : bad) {
    auto got = decode_tool_callback(b.bytes);
    ASSERT_FALSE(got) << b.message;
    EXPECT_EQ(got.error().message, b.message);
  }
  // Nine FF bytes and a final 01 make 2^64 - 1, the largest varint accepted; with 02 at the end it
  // would need a 65th bit.
  EXPECT_TRUE(pb_fields("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"s));
}

TEST(PbWire, NestingIsBounded) {
  using namespace std::string_literals;
  // A level costs two steps of depth, one Struct and one Value: the leaf of nested(10) sits at
  // depth 21, that of nested(40) would sit at 81, past the limit of 64.
  auto nested = [](int depth) {
    std::string value = field(0x1A, "leaf");
    for (int i = 0; i < depth; ++i) value = field(0x2A, entry("k", value));
    return field(0x12, entry("k", value));
  };
  EXPECT_TRUE(decode_tool_callback(nested(10)));
  auto deep = decode_tool_callback(nested(40));
  ASSERT_FALSE(deep);
  EXPECT_TRUE(deep.error().message == "protobuf: Struct nested too deep" ||
              deep.error().message == "protobuf: Value nested too deep");
}

TEST(PbWire, EncodesTheReplyByteForByte) {
  using namespace std::string_literals;
  auto result = json::parse(R"({"isError":false,"content":[]})");
  ASSERT_TRUE(result);
  // The literal is split so that the 07 escape doesn't take the c of content as a hex digit, and
  // the s suffix keeps the zero bytes. Each entry takes 2 + 13 bytes, so the Struct is 30 long, or
  // 1E.
  const std::string want = "\x0A\x1E" "\x0A\x0D" "\x0A\x07" "content" "\x12\x02" "\x32\x00"
                           "\x0A\x0D" "\x0A\x07" "isError" "\x12\x02" "\x20\x00"s;
  EXPECT_EQ(encode_tool_result(*result), want);
  // What is encoded reads back as the same JSON.
  auto full = json::parse(R"({"content":[{"text":"hi","type":"text"},{"n":-2.5,"z":null}],"isError":true})");
  auto back = decode_struct(encode_struct(*full), 0);
  ASSERT_TRUE(back);
  EXPECT_EQ(json::to_text(*back), json::to_text(*full));
}

}  // namespace
}  // namespace hv::agent
