// rig and animate on a model that comes through the real import: a small
// binary glTF written here with a skin of two joints and two clips, and the
// same model without its skin.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asset/load/import_gltf.h"
#include "engine/commands/spawn_set.h"
#include "engine/core/engine.h"
#include "engine/core/imported_models.h"
#include "engine/tests/command_text.h"
#include "json/text/reader.h"

namespace hv::engine {
namespace {

using testing::run_command;

// Builds a whole binary glTF in memory, imports it with the real importer and registers the
// result, so that rig and animate run on what an import yields. One function lays out the binary
// data and the JSON that describes it, and another wraps both in the container. The fixture
// registers the model twice in one engine, with and without its skin. Numbers are copied in the
// machine's own byte order, which matches glTF on little-endian machines.
template <class T>
void append(std::string& out, const std::vector<T>& values) {
  out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

void put_u32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// Takes both parts by value because it pads them: glTF wants chunks in multiples of four bytes,
// JSON filled up with spaces and binary with zeros. Lengths are written after the padding, so they
// include it.
std::string glb(std::string json, std::string bin) {
  while (json.size() % 4 != 0) json.push_back(' ');
  while (bin.size() % 4 != 0) bin.push_back('\0');
  std::string out = "glTF";
  put_u32(out, 2);
  // The total counts the 12-byte header and an 8-byte header for each chunk. With 20 bytes of JSON
  // and 168 of binary it is 12 + 8 + 20 + 8 + 168 = 216.
  put_u32(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  put_u32(out, static_cast<uint32_t>(json.size()));
  put_u32(out, 0x4E4F534A);  // JSON
  out += json;
  put_u32(out, static_cast<uint32_t>(bin.size()));
  put_u32(out, 0x004E4942);  // BIN
  out += bin;
  return out;
}

// A triangle skinned to the joints "knee" (node 1) and "hip" (node 2, its
// child), and the clips "kick" (1.5 s, moves the hip) and "sway" (0.25 s,
// turns the knee). Without `skinned` the body node has no skin and the mesh
// no joints or weights.
std::string puppet(bool skinned) {
  // The order and size of these blocks fix the byteOffset values in bufferViews and the byteLength
  // of 168. A value added here shifts everything behind it, and the JSON has to follow.
  std::string bin;
  append(bin, std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0});           // positions, 0..35
  // Four indices per vertex into the skin's joint list, not node numbers: 0 is the knee and 1 the
  // hip. The third vertex names 1 and then 0, and its weights split it evenly between them.
  append(bin, std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});  // joints, 36..47
  append(bin, std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0});  // weights, 48..95
  append(bin, std::vector<float>{0, 1.5f});                                   // kick times, 96..103
  append(bin, std::vector<float>{0, 0, 0, 0, 1, 0});                          // kick moves, 104..127
  append(bin, std::vector<float>{0, 0.25f});                                  // sway times, 128..135
  // Quaternions in x, y, z, w order: no turn, then 90 degrees about z, as sin 45 = cos 45 =
  // 0.7071068.
  append(bin, std::vector<float>{0, 0, 0, 1, 0, 0, 0.7071068f, 0.7071068f});  // sway turns, 136..167

  // Without the skin just the references go. The joint and weight data and their accessors stay,
  // so the accessor numbers used by the clips hold for both variants.
  const std::string attributes = skinned ? R"({"POSITION":0,"JOINTS_0":1,"WEIGHTS_0":2})" : R"({"POSITION":0})";
  const std::string body = skinned ? R"({"name":"body","mesh":0,"skin":0})" : R"({"name":"body","mesh":0})";
  // The trailing comma belongs to this piece, so leaving it out keeps the JSON well formed.
  const std::string skins = skinned ? R"("skins":[{"joints":[1,2]}],)" : "";
  // The scene lists nodes 0 and 1; node 2 is reached as a child of node 1.
  std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],)";
  json += R"("nodes":[)" + body + R"(,{"name":"knee","children":[2]},{"name":"hip","translation":[0,1,0]}],)";
  json += R"("meshes":[{"primitives":[{"attributes":)" + attributes + "}]}],";
  json += skins;
  json += R"("buffers":[{"byteLength":168}],)";
  json += R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":12},)"
          R"({"buffer":0,"byteOffset":48,"byteLength":48},{"buffer":0,"byteOffset":96,"byteLength":8},)"
          R"({"buffer":0,"byteOffset":104,"byteLength":24},{"buffer":0,"byteOffset":128,"byteLength":8},)"
          R"({"buffer":0,"byteOffset":136,"byteLength":32}],)";
  // glTF requires min and max on positions and on key times, so accessors 0, 3 and 5 carry them.
  json += R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
          R"({"bufferView":1,"componentType":5121,"count":3,"type":"VEC4"},)"
          R"({"bufferView":2,"componentType":5126,"count":3,"type":"VEC4"},)"
          R"({"bufferView":3,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1.5]},)"
          R"({"bufferView":4,"componentType":5126,"count":2,"type":"VEC3"},)"
          R"({"bufferView":5,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[0.25]},)"
          R"({"bufferView":6,"componentType":5126,"count":2,"type":"VEC4"}],)";
  // A sampler's input and output are accessor numbers: kick takes its times from 3 and its moves
  // from 4. The last key time, 1.5, is the duration that rig reports.
  json += R"("animations":[)"
          R"({"name":"kick","samplers":[{"input":3,"output":4}],"channels":[{"sampler":0,"target":{"node":2,"path":"translation"}}]},)"
          R"({"name":"sway","samplers":[{"input":5,"output":6}],"channels":[{"sampler":0,"target":{"node":1,"path":"rotation"}}]}]})";
  return glb(json, bin);
}

class ImportedModelCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    e.seconds_per_tick = 1.0f / 60.0f;
    add("puppet", true);
    add("statue", false);
  }
  // Both variants must import with two clips, since the nodes that the clips move are in both; the
  // skin count is what differs. A failed check ends this call, and gtest then skips the test body.
  void add(const std::string& name, bool skinned) {
    asset::ImportResult<asset::ImportedModel> model = asset::import_gltf(puppet(skinned), std::nullopt);
    ASSERT_TRUE(model) << model.error().message;
    ASSERT_EQ(model->clips.size(), 2u);
    ASSERT_EQ(model->skins.size(), skinned ? 1u : 0u);
    // The model is moved away here, so the checks on its clips and skins come first.
    ASSERT_TRUE(register_imported_model(e, name, std::make_shared<asset::ImportedModel>(std::move(*model)), {0}));
  }
  std::string run(std::string_view command) { return run_command(e, command); }

  Engine e;
};

TEST_F(ImportedModelCommands, RigListsTheClipsAndTheSkinsJoints) {
  // The skin lists knee before hip, but the reply gives the joints in name order.
  EXPECT_EQ(run(R"({"cmd":"rig","mesh":"puppet"})"),
            R"({"animations":[{"duration":1.5,"name":"kick"},{"duration":0.25,"name":"sway"}],)"
            R"("joints":["hip","knee"],"mesh":"puppet"})");
  // The statue still has nodes called knee and hip, but joints come from a skin, so the list is
  // empty while both clips remain.
  EXPECT_EQ(run(R"({"cmd":"rig","mesh":"statue"})"),
            R"({"animations":[{"duration":1.5,"name":"kick"},{"duration":0.25,"name":"sway"}],)"
            R"("joints":[],"mesh":"statue"})");
}

TEST_F(ImportedModelCommands, AnimatePlaysAClipOfTheFile) {
  Result<std::pair<EntityId, EntityDesc>> spawned =
      run_spawn_command(e, *json::parse(R"({"name":"p","mesh":"puppet"})"));
  ASSERT_TRUE(spawned) << spawned.error().message;
  // With neither a clip nor stop the command just reports: nothing is playing, and these clips
  // could.
  EXPECT_EQ(run(R"({"cmd":"animate","name":"p"})"), R"({"animation":null,"animations":["kick","sway"]})");
  EXPECT_EQ(run(R"({"cmd":"animate","name":"p","animation":"wave"})"),
            R"(error: model "puppet" has no animation "wave"; it has: kick, sway)");
  // start comes back as time, unchanged because no tick runs in between. 0.125 is half of the 0.25
  // s clip and exact in binary, so the text matches. The speed was not given and is 1.0.
  EXPECT_EQ(run(R"({"cmd":"animate","name":"p","animation":"sway","loop":false,"start":0.125})"),
            R"({"animation":"sway","animations":["kick","sway"],"loop":false,"playing":true,"speed":1.0,"time":0.125})");
  // stop wins over a clip named in the same command: kick does not start.
  EXPECT_EQ(run(R"({"cmd":"animate","name":"p","stop":true,"animation":"kick"})"),
            R"({"animation":null,"animations":["kick","sway"]})");
}

}  // namespace
}  // namespace hv::engine
