#pragma once
// Small records for the reader and writer tests, each made for the rules it
// exercises. They belong to no module: the program's own records are tested
// with their modules.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/read/form.h"

namespace fixture {

using Vec3 = std::array<float, 3>;
using Pair = std::array<float, 2>;

// Choices tried in order: a name or three numbers; a number or three.
using Shade = std::variant<std::string, Vec3>;
using Size = std::variant<float, Vec3>;
hv::json::Form<Shade> shade_form();
hv::json::Form<Size> size_form();

// A required member and one with a default, as one form of a choice.
struct Follow {
  std::string who;
  float gap = 1.5f;
  bool operator==(const Follow&) const = default;
};
hv::json::Form<Follow> json_form(hv::json::Tag<Follow>);
using Aim = std::variant<Vec3, Follow>;
hv::json::Form<Aim> aim_form();

// Members with defaults; a positional array may stop early.
struct Walker {
  float speed = 3.5f;
  float accel = 12.0f;
  std::optional<Aim> aim;
  bool operator==(const Walker&) const = default;
};
hv::json::Form<Walker> json_form(hv::json::Tag<Walker>);

// A name, or a record whose first member is required.
struct RoleFull {
  std::string def;
  std::optional<std::string> state;
  std::optional<std::uint64_t> patrol;
  bool operator==(const RoleFull&) const = default;
};
hv::json::Form<RoleFull> json_form(hv::json::Tag<RoleFull>);
using Role = std::variant<std::string, RoleFull>;
hv::json::Form<Role> role_form();

// An element of a list: one required member, two optional ones.
struct Buff {
  std::string name;
  std::optional<double> left;
  std::optional<std::uint32_t> stacks;
  bool operator==(const Buff&) const = default;
};
hv::json::Form<Buff> json_form(hv::json::Tag<Buff>);

// A required member, a default and an optional fixed array.
struct Mount {
  std::string to;
  std::string bone;
  std::optional<Vec3> offset;
  bool operator==(const Mount&) const = default;
};
hv::json::Form<Mount> json_form(hv::json::Tag<Mount>);

// Read by a hand-written converter that words its own messages: a switch,
// or settings read from an object only.
struct LampSettings {
  std::optional<std::string> kind;
  std::optional<Shade> shade;
  std::optional<float> power;
  bool operator==(const LampSettings&) const = default;
};
hv::json::Form<LampSettings> json_form(hv::json::Tag<LampSettings>);
struct Lamp {
  std::variant<bool, LampSettings> value;
  bool operator==(const Lamp&) const = default;
};
hv::json::Form<Lamp> json_form(hv::json::Tag<Lamp>);

// Every member optional and of another kind: the subject of the type,
// place and unknown-member messages.
struct Crate {
  std::optional<std::string> name;
  std::optional<std::string> mesh;
  std::optional<Vec3> position;
  std::optional<Size> size;
  std::optional<Shade> shade;
  std::optional<float> mass;
  std::optional<std::uint32_t> tag;
  std::optional<bool> visible;
  std::optional<Lamp> lamp;
  std::optional<std::map<std::string, hv::json::Value>> vars;
  std::optional<std::map<std::string, double>> stats;
  std::optional<std::vector<Buff>> buffs;
  std::optional<Walker> walker;
  std::optional<Role> role;
  std::optional<Mount> mount;
  std::optional<hv::json::Value> extra;
  bool operator==(const Crate&) const = default;
};
hv::json::Form<Crate> json_form(hv::json::Tag<Crate>);
inline constexpr std::size_t kCrateFields = 16;
// Its keys as the unknown-member messages list them.
inline constexpr const char* kCrateKeys =
    "`name`, `mesh`, `position`, `size`, `shade`, `mass`, `tag`, `visible`, `lamp`, `vars`, `stats`, `buffs`, "
    "`walker`, `role`, `mount`, `extra`";

// Two members with defaults.
struct Breeze {
  float direction = 0;
  float speed = 0;
  bool operator==(const Breeze&) const = default;
};
hv::json::Form<Breeze> json_form(hv::json::Tag<Breeze>);

struct Rivers {
  std::uint32_t count = 3;
  float width = 6;
  float depth = 2;
  bool operator==(const Rivers&) const = default;
};
hv::json::Form<Rivers> json_form(hv::json::Tag<Rivers>);

// Written with null for a member not given.
struct Pool {
  float level = 0;
  std::optional<Shade> shade;
  bool operator==(const Pool&) const = default;
};
hv::json::Form<Pool> json_form(hv::json::Tag<Pool>);

// Integer widths (u32, usize), a list that may not be null, nested blocks,
// and members written as null when not given.
struct Field {
  float size = 2048;
  std::uint32_t seed = 1;
  std::optional<std::string> heightmap;
  std::vector<std::string> tiles;
  std::optional<Rivers> rivers;
  std::optional<Pool> pool;
  std::uint64_t cells = 4097;
  float roughness = 0.5f;
  bool operator==(const Field&) const = default;
};
hv::json::Form<Field> json_form(hv::json::Tag<Field>);

// A document of blocks and a list of records.
struct Level {
  std::optional<Breeze> breeze;
  std::optional<Field> field;
  std::vector<Crate> crates;
};
hv::json::Form<Level> json_form(hv::json::Tag<Level>);

// Internally tagged by "kind".
namespace landmark {
struct Ridge {
  std::vector<Pair> path;
  float height = 0;
  float width = 0;
  std::optional<float> roughness;
  bool operator==(const Ridge&) const = default;
};
struct Hill {
  Pair at{};
  float radius = 0;
  float height = 0;
  bool operator==(const Hill&) const = default;
};
struct Pit {
  Pair at{};
  float radius = 0;
  float depth = 0;
  bool operator==(const Pit&) const = default;
};
struct Flat {
  Pair at{};
  float radius = 0;
  std::optional<float> height;
  bool operator==(const Flat&) const = default;
};
}  // namespace landmark
using Landmark = std::variant<landmark::Ridge, landmark::Hill, landmark::Pit, landmark::Flat>;
hv::json::Form<Landmark> landmark_form();

// A name from a closed set, and a record whose member of that kind keeps its
// default for null.
enum class Channel { Music, Sfx, Voice, Ui };
hv::json::Form<Channel> json_form(hv::json::Tag<Channel>);
struct Cue {
  std::string name;
  Channel channel = Channel::Sfx;
  bool operator==(const Cue&) const = default;
};
hv::json::Form<Cue> json_form(hv::json::Tag<Cue>);

// Members kept in written order, as the text gives them.
struct Sheet {
  std::vector<std::pair<std::string, hv::json::Value>> fields;
  std::vector<std::pair<std::string, hv::json::Value>> rows;
};
hv::json::Form<Sheet> json_form(hv::json::Tag<Sheet>);

// Every member required.
struct Stamp {
  std::string game;
  std::string name;
  std::string version;
  std::uint64_t made_at = 0;
};
hv::json::Form<Stamp> json_form(hv::json::Tag<Stamp>);

// Written in declaration order rather than key order.
struct Plan {
  std::string name;
  float scale = 1;
  std::vector<std::string> parts;
};
hv::json::Form<Plan> json_form(hv::json::Tag<Plan>);

// One row of an error table: a text and the message reading it gives.
struct Case {
  const char* text;
  std::string message;
};

}  // namespace fixture
