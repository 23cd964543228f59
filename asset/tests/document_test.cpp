// The container, the JSON document and its validation, and the buffers.

#include <gtest/gtest.h>

#include "asset/load/base64.h"
#include "asset/load/import_gltf.h"
#include "fixture.h"

namespace hv::asset {
namespace {

using testing::GltfBuilder;
using testing::error_of;

// Copies the four bytes of `v` as they lie in memory, which is GLB's little-endian order only on a
// little-endian host.
std::string u32le(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A GLB header with the given version and total length, then `rest`.
std::string glb_header(std::uint32_t version, std::uint32_t length, std::string_view rest) {
  // `length` is written as given, not measured from `rest`, so a case can claim 400 bytes for a
  // far shorter container.
  return "glTF" + u32le(version) + u32le(length) + std::string(rest);
}

// `claimed` replaces the body's real size in the length field; UINT32_MAX, the default, means the
// real size. No padding is added: the 27-byte JSON of the next test makes a chunk of 8 + 27 = 35
// bytes.
std::string chunk(std::string_view type, std::string_view body, std::uint32_t claimed = UINT32_MAX) {
  return u32le(claimed == UINT32_MAX ? static_cast<std::uint32_t>(body.size()) : claimed) + std::string(type) +
         std::string(body);
}

TEST(GlbContainer, FaultsCarryTheReadersWords) {
  const std::string json = R"({"asset":{"version":"2.0"}})";
  // The explicit 4 keeps the closing NUL; the bare literal would give a type of three bytes and
  // shift all that follows.
  const std::string bin_type("BIN\0", 4);
  const std::string good_json = chunk("JSON", json);
  // Counts the 12 header bytes into the total, so the header is right and only the chunks in
  // `body` can be at fault.
  const auto whole = [](std::string body) {
    return glb_header(2, static_cast<std::uint32_t>(12 + body.size()), body);
  };
  // The first case stops after magic and version, before the length field. A claim of 999 against
  // 27 real bytes, or 99 against 4, runs past the end. In the last case the bad `}` is the 11th
  // character of the JSON, and columns count from 1.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("glTF\x02\0\0\0", 8), "invalid glTF: failed to fill whole buffer"},
      {glb_header(2, 400, good_json), "invalid glTF: could not completely read the object"},
      // The length is checked before the version.
      {glb_header(1, 400, good_json), "invalid glTF: could not completely read the object"},
      {glb_header(1, static_cast<std::uint32_t>(12 + good_json.size()), good_json), "invalid glTF: unsupported version"},
      {whole(chunk("JSON", json, 999)), "invalid glTF: JSON chunk length exceeds that of slice"},
      {whole(good_json + chunk(bin_type, "abcd", 99)), "invalid glTF: BIN\\0 chunk length exceeds that of slice"},
      {whole(chunk(bin_type, "abcd")), "invalid glTF: was not expecting BIN\\0 chunk"},
      {whole(good_json + chunk("JSON", json)), "invalid glTF: was not expecting JSON chunk"},
      {whole(chunk("XYZW", json)), "invalid glTF: unknown chunk type"},
      {whole(good_json + chunk("XYZW", "abcd")), "invalid glTF: unknown chunk type"},
      {whole(chunk("JSON", "{\"asset\": }")), "invalid glTF: expected value at line 1 column 11"},
  };
  for (const auto& [bytes, message] : cases) EXPECT_EQ(error_of(import_gltf(bytes, std::nullopt)), message) << message;
  // Padding after the JSON chunk that cannot hold a chunk header is no chunk.
  EXPECT_TRUE(import_gltf(whole(good_json + "\0\0\0\0"), std::nullopt));
}

TEST(GltfDocument, JsonSyntaxFaultsCarryLineAndColumn) {
  // On the third line the indent, the key, its colon, a space and `[` fill columns 1 to 12, so the
  // stray comma stands at 13.
  EXPECT_EQ(error_of(import_gltf("{\n  \"asset\": {\"version\": \"2.0\"},\n  \"nodes\": [,]\n}", std::nullopt)),
            "invalid glTF: expected value at line 3 column 13");
  // `[1]` is valid JSON, so this fault has no line or column to name.
  EXPECT_EQ(error_of(import_gltf("[1]", std::nullopt)), "invalid glTF: the document is not a JSON object");
}

TEST(GltfDocument, ValidationListsEveryProblemWithItsPath) {
  // One import reports all its problems, so the texts also fix their order: children before mesh
  // within a node, `extensionsRequired` after the nodes. In the node case child 1 exists among the
  // two nodes, child 5 does not, and mesh 0 fails for want of any mesh. 4294967296 is 2^32, one
  // more than 32 bits hold. "imported" is what `error_of` is expected to give for a success.
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", "invalid glTF: invalid glTF: asset: Missing data;"},
      {R"({"asset": {"version": "1.0"}})", "invalid glTF: invalid glTF: asset.version: Invalid value;"},
      {R"({"asset": {"version": "2.0"}, "extensionsRequired": ["KHR_draco_mesh_compression"]})",
       "invalid glTF: invalid glTF: extensionsRequired[0] = \"KHR_draco_mesh_compression\": Unsupported extension;"},
      {R"({"asset": {"version": "2.0"}, "extensionsRequired": ["KHR_materials_emissive_strength"]})", "imported"},
      {R"({"asset": {"version": "2.0"}, "nodes": [{"mesh": 0, "children": [1, 5]}, {}]})",
       "invalid glTF: invalid glTF: nodes[0].children[1]: Index out of bounds; nodes[0].mesh: Index out of bounds;"},
      {R"({"asset": {"version": "2.0"}, "accessors": [{"componentType": 5124, "count": 1, "type": "VEC5"}]})",
       "invalid glTF: invalid glTF: accessors[0].componentType: Invalid value; accessors[0].type: Invalid value;"},
      {R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 4294967296}]})",
       "invalid glTF: invalid glTF: buffers[0].byteLength: Size exceeds system limits;"},
      {R"({"asset": {"version": "2.0"}, "meshes": [{"primitives": [{"attributes": {"POSITION": 2}, "mode": 7}]}]})",
       "invalid glTF: invalid glTF: meshes[0].primitives[0].attributes[\"POSITION\"]: Index out of bounds; "
       "meshes[0].primitives[0].mode: Invalid value;"},
      {R"({"asset": {"version": "2.0"}, "scene": 0, "animations": [{"channels": [{"sampler": 0}]}]})",
       "invalid glTF: invalid glTF: animations[0].channels[0].sampler: Index out of bounds; "
       "animations[0].channels[0].target: Missing data; animations[0].samplers: Missing data; scene: Index out of "
       "bounds;"},
      {R"({"asset": {"version": "2.0"}, "extensionsRequired": ["A", "KHR_materials_emissive_strength", "B"],
          "nodes": [{"translation": [1, 2]}]})",
       "invalid glTF: invalid glTF: nodes[0].translation: Invalid value; extensionsRequired[0] = \"A\": Unsupported "
       "extension; extensionsRequired[2] = \"B\": Unsupported extension;"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(error_of(import_gltf(text, std::nullopt)), message) << text;
}

TEST(GltfDocument, AFloodOfProblemsIsCutShort) {
  std::string text = R"({"asset": {"version": "2.0"}, "nodes": [)";
  // The document has no `meshes`, so each of the 150 nodes adds one problem.
  for (int i = 0; i < 150; ++i) text += std::string(i ? "," : "") + R"({"mesh": 9})";
  text += "]}";
  const std::string message = error_of(import_gltf(text, std::nullopt));
  // The listing ends with the 100th problem, node 99, and the other 150 - 100 = 50 are only
  // counted. Just this tail is compared.
  EXPECT_TRUE(message.ends_with(" nodes[99].mesh: Index out of bounds; and 50 more problems;")) << message;
}

TEST(Base64, StrictDecodingAndItsMessages) {
  // Padding may be left out, but seven symbols take one `=` at most, so a second, at offset 8, is
  // a bad byte. Three symbols carry 18 bits for two bytes, and the two spare bits must be zero:
  // `k` is 36, binary 100100, and passes; `l` is 37, binary 100101, and fails. Five symbols leave
  // one over, too few bits for a byte.
  const std::pair<const char*, const char*> cases[] = {
      {"aGVsbG8=", "hello"},
      {"aGVsbG8", "hello"},
      {"aGk=", "hi"},
      {"", ""},
      {"aGV sbG8=", "Invalid byte 32, offset 3."},
      {"aG=Vs", "Invalid byte 61, offset 2."},
      {"aGVsbG8==", "Invalid byte 61, offset 8."},
      {"aGVsb", "Encoded text cannot have a 6-bit remainder."},
      {"aGk", "hi"},
      {"aGl", "Invalid last symbol 108, offset 2."},
      {"aGl=", "Invalid last symbol 108, offset 2."},
  };
  for (const auto& [in, want] : cases) {
    Result<std::string> r = gltf::decode_base64(in);
    EXPECT_EQ(r ? *r : r.error().message, want) << in;
  }
  // The size check's reading skips what is not base64 and stops early.
  EXPECT_EQ(gltf::decode_base64_prefix("aGVs\nbG8=", 100), "hello");
  // The limit counts decoded bytes, not base64 symbols.
  EXPECT_EQ(gltf::decode_base64_prefix("aGVsbG8=", 2), "he");
}

// A document of one buffer of `length` bytes given by `uri`, and nothing else.
std::string one_buffer(std::uint32_t length, const std::string& uri) {
  GltfBuilder b;
  json::Value buffer = json::Value::object();
  buffer["byteLength"] = length;
  if (!uri.empty()) buffer["uri"] = uri;
  b.doc["buffers"] = json::Value::array({buffer});
  return b.json_text();
}

TEST(Buffers, DataUrisPadToFourBytes) {
  const std::string seven = "data:application/octet-stream;base64," + testing::base64("1234567");
  // 7 bytes pad to 8: up to 3 bytes short passes; 4 short fails.
  EXPECT_TRUE(import_gltf(one_buffer(8, seven), std::nullopt));
  // Surplus bytes are no fault: 8 arrive where 5 are asked for.
  EXPECT_TRUE(import_gltf(one_buffer(5, seven), std::nullopt));
  EXPECT_EQ(error_of(import_gltf(one_buffer(12, seven), std::nullopt)),
            "invalid glTF: buffer 0: expected 12 bytes but received 8 bytes");
  // Without ";base64," the whole text after "data:" is the base64.
  EXPECT_TRUE(import_gltf(one_buffer(4, "data:" + testing::base64("abcd")), std::nullopt));
  // The offset counts from the start of the base64 text, not of the URI.
  EXPECT_EQ(error_of(import_gltf(one_buffer(4, "data:application/octet-stream;base64,ab$d"), std::nullopt)),
            "invalid glTF: Invalid byte 36, offset 2.");
  // Any letter case passes the reference check; the reader wants "data:".
  EXPECT_EQ(error_of(import_gltf(one_buffer(4, "DATA:application/octet-stream;base64,YWJjZA=="), std::nullopt)),
            "invalid glTF: unsupported URI scheme");
}

TEST(Buffers, TheBinaryChunkServesTheFirstBufferWithoutUri) {
  GltfBuilder b;
  // The primitive starts empty and gets its positions on the next line. The right side of that
  // assignment runs first, so the new view and accessor are in `doc` before the left side takes a
  // reference into it.
  b.triangle_node(json::Value::object());
  b.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = b.triangle_positions();
  const std::string glb = b.glb();
  ASSERT_TRUE(import_gltf(glb, std::nullopt)) << error_of(import_gltf(glb, std::nullopt));
  EXPECT_EQ(import_gltf(glb, std::nullopt)->meshes.size(), 1u);

  EXPECT_EQ(error_of(import_gltf(one_buffer(4, ""), std::nullopt)),
            "invalid glTF: missing binary portion of binary glTF");
  // A second buffer without a URI finds the chunk taken.
  GltfBuilder two;
  json::Value buffer = json::Value::object();
  buffer["byteLength"] = 4;
  two.doc["buffers"] = json::Value::array({buffer, buffer});
  EXPECT_EQ(error_of(import_gltf(testing::glb_container(two.json_text(), "abcd"), std::nullopt)),
            "invalid glTF: missing binary portion of binary glTF");
  // The chunk pads like any other buffer: 6 bytes serve a byteLength of 8.
  GltfBuilder padded;
  buffer["byteLength"] = 8;
  padded.doc["buffers"] = json::Value::array({buffer});
  // Used for the JSON chunk alone: given the six bytes, `glb_container` would pad them to 8 and
  // write 8 as the chunk length.
  std::string container = testing::glb_container(padded.json_text(), "");
  // Drops the 12-byte header, whose total would be too small once the second chunk follows.
  const std::string json_part = container.substr(12);
  std::string six = std::string("\x06\0\0\0BIN\0", 8) + "abcdef";
  std::string glb_six = "glTF" + u32le(2) + u32le(static_cast<std::uint32_t>(12 + json_part.size() + six.size())) +
                        json_part + six;
  EXPECT_TRUE(import_gltf(glb_six, std::nullopt)) << error_of(import_gltf(glb_six, std::nullopt));
}

}  // namespace
}  // namespace hv::asset
