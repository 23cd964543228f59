/*
 * Parses glTF JSON text into a typed Document, checking kinds, ranges and references on the way.
 * read_document parses the text, runs one DocReader over the root object and hands the Document
 * out only if no problem was recorded. The reader does not stop at the first bad value: its
 * helpers record a problem with the path of the value and carry on with a fallback, so one run can
 * report many. Array sizes are counted before anything is read, which lets an index be checked
 * even when its target list is read later.
 */
#include "asset/load/document.h"

#include <algorithm>
#include <limits>

#include "json/text/reader.h"

namespace hv::asset::gltf {

// The return after the switch is reached only by a value outside the enumerators, which a cast
// from an integer could produce.
std::uint32_t component_size(ComponentType t) {
  switch (t) {
    case ComponentType::I8:
    case ComponentType::U8: return 1;
    case ComponentType::I16:
    case ComponentType::U16: return 2;
    case ComponentType::U32:
    case ComponentType::F32: return 4;
  }
  return 4;
}

// Together with component_size this gives the tightly packed size of an element: a Vec3 of F32
// takes 3 * 4 = 12 bytes.
std::uint32_t component_count(ElementType t) {
  switch (t) {
    case ElementType::Scalar: return 1;
    case ElementType::Vec2: return 2;
    case ElementType::Vec3: return 3;
    case ElementType::Vec4: return 4;
    case ElementType::Mat2: return 4;
    case ElementType::Mat3: return 9;
    case ElementType::Mat4: return 16;
  }
  return 1;
}

// Linear search that returns the first match. nullopt keeps a missing attribute apart from
// accessor 0, which is a valid index.
std::optional<std::uint32_t> Primitive::attribute(std::string_view name) const {
  for (const Attribute& a : attributes) {
    if (a.name == name) return a.accessor;
  }
  return std::nullopt;
}

namespace {

using json::Kind;
using json::Value;

// Where a value sits in the document, for problem texts: members joined by
// dots, array positions and map keys in brackets (accessors[0].bufferView,
// meshes[0].primitives[1].attributes["POSITION"]). Steps live on the stack
// of the reading functions and are only turned into text for a problem.
struct Path {
  enum class Step : std::uint8_t { Root, Field, Index, Key, Equals };
  // Steps are chained by raw pointers and `text` is a view, so the parent and the text must
  // outlive this step. A named Path therefore needs a named parent; a chain of temporaries such as
  // at.field(key).at(i) holds only within one full expression.
  const Path* parent = nullptr;
  Step step = Step::Root;
  std::string_view text;
  std::size_t index = 0;

  Path field(std::string_view name) const { return {this, Step::Field, name, 0}; }
  Path at(std::size_t i) const { return {this, Step::Index, {}, i}; }
  Path key(std::string_view k) const { return {this, Step::Key, k, 0}; }
  Path equals(std::string_view v) const { return {this, Step::Equals, v, 0}; }

  void append_to(std::string& out) const {
    // Parents write first, so the text reads from the root down.
    if (parent) parent->append_to(out);
    switch (step) {
      case Step::Root: break;
      case Step::Field:
        // The first field gets no dot, which works only if `out` starts empty: with earlier text
        // in it, "nodes" would come out as ".nodes".
        if (!out.empty()) out += '.';
        out += text;
        break;
      case Step::Index:
        out += '[';
        out += std::to_string(index);
        out += ']';
        break;
      case Step::Key:
        out += "[\"";
        out += text;
        out += "\"]";
        break;
      case Step::Equals:
        out += " = \"";
        out += text;
        out += '"';
        break;
    }
  }
};

constexpr const char* kIndexOutOfBounds = "Index out of bounds";
constexpr const char* kInvalidValue = "Invalid value";
constexpr const char* kMissingData = "Missing data";
constexpr const char* kTooBig = "Size exceeds system limits";
constexpr const char* kUnsupportedExtension = "Unsupported extension";

// A broken document can hold millions of problems; a person reads the first.
constexpr std::size_t kMaxProblemsShown = 100;

// A missing list, or a member of another kind, counts as 0, so every index into it is then out of
// bounds.
std::size_t array_size(const Value& root, std::string_view key) {
  const Value* v = root.find(key);
  return v && v->is_array() ? v->size() : 0;
}

// Reads the root object once into a Document and collects problems as text. Call read() first,
// then ok(), and message() only when ok() is false. The reader keeps a reference to the root
// value, which has to outlive it.
class DocReader {
 public:
  explicit DocReader(const Value& root)
      : root_(root),
        n_accessors_(array_size(root, "accessors")),
        n_buffers_(array_size(root, "buffers")),
        n_views_(array_size(root, "bufferViews")),
        n_cameras_(array_size(root, "cameras")),
        n_images_(array_size(root, "images")),
        n_materials_(array_size(root, "materials")),
        n_meshes_(array_size(root, "meshes")),
        n_nodes_(array_size(root, "nodes")),
        n_samplers_(array_size(root, "samplers")),
        n_scenes_(array_size(root, "scenes")),
        n_skins_(array_size(root, "skins")),
        n_textures_(array_size(root, "textures")) {}

  // The order of the reads is also the order of the problems in the message. The Document comes
  // back even after problems, with fallback values such as index 0 in it, so ok() must be checked
  // before it is used.
  Document read() {
    Document doc;
    const Path root;
    read_list(root, "accessors", doc.accessors, [&](const Value& v, const Path& p, Accessor& a) { accessor(v, p, a); });
    read_list(root, "animations", doc.animations,
              [&](const Value& v, const Path& p, Animation& a) { animation(v, p, a); });
    asset(root);
    read_list(root, "buffers", doc.buffers, [&](const Value& v, const Path& p, Buffer& b) {
      b.uri = opt_string(v, "uri", p);
      b.byte_length = req_size(v, "byteLength", p);
    });
    read_list(root, "bufferViews", doc.buffer_views, [&](const Value& v, const Path& p, BufferView& b) {
      b.buffer = req_index(v, "buffer", p, n_buffers_);
      b.byte_offset = opt_size(v, "byteOffset", p).value_or(0);
      b.byte_length = req_size(v, "byteLength", p);
      b.byte_stride = opt_size(v, "byteStride", p).value_or(0);
    });
    doc.extensions_used = string_list(root_, "extensionsUsed", root);
    read_list(root, "images", doc.images, [&](const Value& v, const Path& p, Image& im) {
      im.uri = opt_string(v, "uri", p);
      im.buffer_view = opt_index(v, "bufferView", p, n_views_);
      im.mime_type = opt_string(v, "mimeType", p);
      // Looks at the raw members instead of im.uri, so a uri of the wrong kind, already reported,
      // is not reported as missing too.
      if (!member(v, "uri") && !member(v, "bufferView")) problem(p.field("uri"), kMissingData);
    });
    read_list(root, "materials", doc.materials, [&](const Value& v, const Path& p, Material& m) { material(v, p, m); });
    read_list(root, "meshes", doc.meshes, [&](const Value& v, const Path& p, Mesh& m) { mesh(v, p, m); });
    read_list(root, "nodes", doc.nodes, [&](const Value& v, const Path& p, Node& n) { node(v, p, n); });
    doc.scene = opt_index(root_, "scene", root, n_scenes_);
    read_list(root, "scenes", doc.scenes,
              [&](const Value& v, const Path& p, Scene& s) { s.nodes = index_list(v, "nodes", p, n_nodes_, false); });
    // Joints must be given, while the inverse bind matrices may be absent. The skeleton is checked
    // as a node index but not kept.
    read_list(root, "skins", doc.skins, [&](const Value& v, const Path& p, Skin& s) {
      s.inverse_bind_matrices = opt_index(v, "inverseBindMatrices", p, n_accessors_);
      (void)opt_index(v, "skeleton", p, n_nodes_);
      s.joints = index_list(v, "joints", p, n_nodes_, true);
    });
    read_list(root, "textures", doc.textures, [&](const Value& v, const Path& p, Texture& t) {
      t.source = opt_index(v, "source", p, n_images_);
      (void)opt_index(v, "sampler", p, n_samplers_);
    });
    // Required extensions come last, so the list ends with what this
    // program cannot read at all.
    const Path required = root.field("extensionsRequired");
    doc.extensions_required = string_list(root_, "extensionsRequired", root);
    for (std::size_t i = 0; i < doc.extensions_required.size(); ++i) {
      const std::string& name = doc.extensions_required[i];
      // An extension that is merely listed as used raises no problem; a required one other than
      // kEmissiveStrength makes the document fail.
      if (name != kEmissiveStrength) problem(required.at(i).equals(name), kUnsupportedExtension);
    }
    return doc;
  }

  bool ok() const { return problem_count_ == 0; }

  std::string message() const {
    std::string out = "invalid glTF:" + problems_;
    // With 250 problems the text lists 100 and ends with "and 150 more problems;".
    if (problem_count_ > kMaxProblemsShown) {
      out += " and " + std::to_string(problem_count_ - kMaxProblemsShown) + " more problems;";
    }
    return out;
  }

 private:
  void problem(const Path& at, const char* what) {
    // Counting goes on past the limit, so the number of further problems stays right while the
    // text stops growing.
    if (++problem_count_ > kMaxProblemsShown) return;
    problems_ += ' ';
    // Built in a string of its own, because append_to decides about the first dot by whether its
    // output is empty.
    std::string path;
    at.append_to(path);
    problems_ += path;
    problems_ += ": ";
    problems_ += what;
    problems_ += ';';
  }

  // A member that is present and not null.
  static const Value* member(const Value& obj, std::string_view key) {
    // Since null counts as absent, a required member set to null is reported as missing data, not
    // as an invalid value.
    const Value* v = obj.find(key);
    return v && !v->is_null() ? v : nullptr;
  }

  // Reads one top-level list of objects: `fn` gets each item, its path and the slot to fill. The
  // list is looked up in root_; the `root` argument only supplies the path. An absent list leaves
  // `out` empty and is no problem.
  template <class T, class Fn>
  void read_list(const Path& root, std::string_view key, std::vector<T>& out, Fn&& fn) {
    const Value* list = member(root_, key);
    if (!list) return;
    const Path at = root.field(key);
    if (!list->is_array()) return problem(at, kInvalidValue);
    // Sized up front so that out[i] stays item i even when an item before it is skipped; indices
    // elsewhere in the document count on these positions.
    out.resize(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Value& item = (*list)[i];
      const Path p = at.at(i);
      if (!item.is_object()) {
        problem(p, kInvalidValue);
        continue;
      }
      fn(item, p, out[i]);
    }
  }

  // An object member, or null when absent; a member of another kind is a problem.
  const Value* object(const Value& obj, std::string_view key, const Path& at, bool required) {
    const Value* v = member(obj, key);
    if (!v) {
      if (required) problem(at.field(key), kMissingData);
      return nullptr;
    }
    if (!v->is_object()) {
      problem(at.field(key), kInvalidValue);
      return nullptr;
    }
    return v;
  }

  // Indices and sizes all pass through here. A value of any kind but PosInt, a string for example,
  // is a problem.
  std::optional<std::uint64_t> unsigned_value(const Value& v, const Path& at) {
    if (v.kind() != Kind::PosInt) {
      problem(at, kInvalidValue);
      return std::nullopt;
    }
    return v.number().u;
  }

  // `limit` is the length of the target list: with 3 nodes, index 2 is accepted and 3 is out of
  // bounds. A limit of 0 refuses every index.
  std::optional<std::uint32_t> index_value(const Value& v, const Path& at, std::size_t limit) {
    std::optional<std::uint64_t> u = unsigned_value(v, at);
    if (!u) return std::nullopt;
    if (*u >= limit) {
      problem(at, kIndexOutOfBounds);
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(*u);
  }

  // nullopt means absent or bad; only a bad value records a problem, so callers need not tell the
  // two apart.
  std::optional<std::uint32_t> opt_index(const Value& obj, std::string_view key, const Path& at, std::size_t limit) {
    const Value* v = member(obj, key);
    if (!v) return std::nullopt;
    return index_value(*v, at.field(key), limit);
  }

  // The 0 returned after a problem is a filler, not a checked index: the target list may even be
  // empty. The recorded problem is what keeps it from being used.
  std::uint32_t req_index(const Value& obj, std::string_view key, const Path& at, std::size_t limit) {
    if (!member(obj, key)) {
      problem(at.field(key), kMissingData);
      return 0;
    }
    return opt_index(obj, key, at, limit).value_or(0);
  }

  // Sizes are kept in 32 bits: 4294967295 passes, and 4294967296 is reported instead of being cut
  // to 0 by the cast.
  std::optional<std::uint32_t> opt_size(const Value& obj, std::string_view key, const Path& at) {
    const Value* v = member(obj, key);
    if (!v) return std::nullopt;
    const Path p = at.field(key);
    std::optional<std::uint64_t> u = unsigned_value(*v, p);
    if (!u) return std::nullopt;
    if (*u > std::numeric_limits<std::uint32_t>::max()) {
      problem(p, kTooBig);
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(*u);
  }

  // Reports a missing member itself and leaves a bad one to opt_size, so either case gives exactly
  // one problem.
  std::uint32_t req_size(const Value& obj, std::string_view key, const Path& at) {
    if (!member(obj, key)) {
      problem(at.field(key), kMissingData);
      return 0;
    }
    return opt_size(obj, key, at).value_or(0);
  }

  // A bad entry is reported and left out, which makes the result shorter than the JSON array. The
  // loop still goes on, so one run names every bad entry.
  std::vector<std::uint32_t> index_list(const Value& obj, std::string_view key, const Path& at, std::size_t limit,
                                        bool required) {
    std::vector<std::uint32_t> out;
    const Value* v = member(obj, key);
    const Path p = at.field(key);
    if (!v) {
      if (required) problem(p, kMissingData);
      return out;
    }
    if (!v->is_array()) {
      problem(p, kInvalidValue);
      return out;
    }
    out.reserve(v->size());
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (std::optional<std::uint32_t> ix = index_value((*v)[i], p.at(i), limit)) out.push_back(*ix);
    }
    return out;
  }

  // Returns a copy, not a view into the JSON tree. An empty string counts as present and stays
  // distinct from an absent one.
  std::optional<std::string> opt_string(const Value& obj, std::string_view key, const Path& at) {
    const Value* v = member(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
      problem(at.field(key), kInvalidValue);
      return std::nullopt;
    }
    return std::string(v->as_string());
  }

  std::vector<std::string> string_list(const Value& obj, std::string_view key, const Path& at) {
    std::vector<std::string> out;
    const Value* v = member(obj, key);
    if (!v) return out;
    const Path p = at.field(key);
    if (!v->is_array()) {
      problem(p, kInvalidValue);
      return out;
    }
    for (std::size_t i = 0; i < v->size(); ++i) {
      const Value& item = (*v)[i];
      if (!item.is_string()) {
        problem(p.at(i), kInvalidValue);
        continue;
      }
      out.emplace_back(item.as_string());
    }
    return out;
  }

  // `out` is left alone when the member is absent or not a number, so the default already in the
  // field stands.
  void opt_number(const Value& obj, std::string_view key, const Path& at, float& out) {
    const Value* v = member(obj, key);
    if (!v) return;
    if (!v->is_number()) return problem(at.field(key), kInvalidValue);
    out = static_cast<float>(v->as_double());
  }

  template <std::size_t N>
  bool opt_numbers(const Value& obj, std::string_view key, const Path& at, std::array<float, N>& out) {
    const Value* v = member(obj, key);
    if (!v) return false;
    if (!v->is_array() || v->size() != N) {
      problem(at.field(key), kInvalidValue);
      return false;
    }
    // The numbers gather here first, so a bad entry at position 2 cannot leave `out` half
    // overwritten. The result is all N values or no change.
    std::array<float, N> got{};
    for (std::size_t i = 0; i < N; ++i) {
      if (!(*v)[i].is_number()) {
        problem(at.field(key).at(i), kInvalidValue);
        return false;
      }
      got[i] = static_cast<float>((*v)[i].as_double());
    }
    out = got;
    return true;
  }

  void opt_bool(const Value& obj, std::string_view key, const Path& at, bool& out) {
    const Value* v = member(obj, key);
    if (!v) return;
    if (!v->is_bool()) return problem(at.field(key), kInvalidValue);
    out = v->as_bool();
  }

  // A string member that must be one of `names`; the position of the match.
  template <std::size_t N>
  std::optional<std::size_t> opt_word(const Value& obj, std::string_view key, const Path& at,
                                      const std::array<std::string_view, N>& names, bool required) {
    // Callers cast the returned position to an enum, so the order of the words in each table has
    // to match the values of that enum.
    const Value* v = member(obj, key);
    if (!v) {
      if (required) problem(at.field(key), kMissingData);
      return std::nullopt;
    }
    if (v->is_string()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (v->as_string() == names[i]) return i;
      }
    }
    // Reached by a non-string and by an unknown word alike. The match is exact, so "linear" does
    // not pass for "LINEAR".
    problem(at.field(key), kInvalidValue);
    return std::nullopt;
  }

  // asset is the one top-level member that must be present; the lists and the default scene may be
  // absent.
  void asset(const Path& root) {
    const Value* a = object(root_, "asset", root, true);
    if (!a) return;
    const Path at = root.field("asset");
    // The version has to be a string that starts with "2.": "2.0" passes, while "2" or a JSON
    // number does not.
    const Value* version = member(*a, "version");
    if (!version) return problem(at.field("version"), kMissingData);
    // Version 1 documents have another layout; say so instead of listing
    // everything that differs.
    if (!version->is_string() || !version->as_string().starts_with("2.")) problem(at.field("version"), kInvalidValue);
  }

  // Accepted codes are cast straight to ComponentType, so its enumerators must carry these same
  // numbers. With `indices_only` the choice is narrower: 5126 is fine for an accessor but a
  // problem for sparse indices.
  std::optional<ComponentType> component_type(const Value& obj, const Path& at, bool indices_only) {
    const Value* v = member(obj, "componentType");
    const Path p = at.field("componentType");
    if (!v) {
      problem(p, kMissingData);
      return std::nullopt;
    }
    if (v->kind() == Kind::PosInt) {
      const std::uint64_t c = v->number().u;
      const bool known = indices_only ? (c == 5121 || c == 5123 || c == 5125)
                                      : (c >= 5120 && c <= 5126 && c != 5124);
      if (known) return static_cast<ComponentType>(c);
    }
    problem(p, kInvalidValue);
    return std::nullopt;
  }

  void accessor(const Value& v, const Path& p, Accessor& a) {
    // An accessor without a buffer view is accepted here, with or without a sparse part.
    a.buffer_view = opt_index(v, "bufferView", p, n_views_);
    a.byte_offset = opt_size(v, "byteOffset", p).value_or(0);
    a.component_type = component_type(v, p, false).value_or(ComponentType::F32);
    bool normalized = false;
    opt_bool(v, "normalized", p, normalized);
    a.count = req_size(v, "count", p);
    static constexpr std::array<std::string_view, 7> kTypes = {"SCALAR", "VEC2", "VEC3", "VEC4",
                                                               "MAT2",   "MAT3", "MAT4"};
    // "VEC3" sits at position 2 of the table and becomes the ElementType with value 2.
    a.type = static_cast<ElementType>(opt_word(v, "type", p, kTypes, true).value_or(0));
    const Value* sparse = object(v, "sparse", p, false);
    if (!sparse) return;
    const Path sp = p.field("sparse");
    Sparse s;
    s.count = req_size(*sparse, "count", sp);
    // Once sparse is present, both indices and values are required. If one is missing, that is
    // recorded and the other is still checked.
    if (const Value* ix = object(*sparse, "indices", sp, true)) {
      const Path ip = sp.field("indices");
      s.indices_view = req_index(*ix, "bufferView", ip, n_views_);
      s.indices_offset = opt_size(*ix, "byteOffset", ip).value_or(0);
      s.index_type = component_type(*ix, ip, true).value_or(ComponentType::U32);
    }
    if (const Value* vals = object(*sparse, "values", sp, true)) {
      const Path vp = sp.field("values");
      s.values_view = req_index(*vals, "bufferView", vp, n_views_);
      s.values_offset = opt_size(*vals, "byteOffset", vp).value_or(0);
    }
    a.sparse = s;
  }

  // Channels refer to samplers of the same animation. The sampler count is therefore taken before
  // the channels are read, although the samplers themselves are read after them.
  void animation(const Value& v, const Path& p, Animation& anim) {
    anim.name = opt_string(v, "name", p);
    const Value* samplers = member(v, "samplers");
    // With samplers missing or not an array this is 0, so a channel's sampler index is reported as
    // out of bounds next to the problem for samplers itself.
    const std::size_t n_samplers = samplers && samplers->is_array() ? samplers->size() : 0;
    const Value* channels = member(v, "channels");
    const Path cp = p.field("channels");
    if (!channels) {
      problem(cp, kMissingData);
    } else if (!channels->is_array()) {
      problem(cp, kInvalidValue);
    } else {
      anim.channels.resize(channels->size());
      for (std::size_t i = 0; i < channels->size(); ++i) {
        const Value& c = (*channels)[i];
        const Path at = cp.at(i);
        if (!c.is_object()) {
          problem(at, kInvalidValue);
          continue;
        }
        Channel& ch = anim.channels[i];
        ch.sampler = req_index(c, "sampler", at, n_samplers);
        if (const Value* target = object(c, "target", at, true)) {
          const Path tp = at.field("target");
          // A target without a node is no problem here; import_animations drops such a channel
          // later.
          ch.node = opt_index(*target, "node", tp, n_nodes_);
          static constexpr std::array<std::string_view, 4> kPaths = {"translation", "rotation", "scale", "weights"};
          ch.path = static_cast<TargetPath>(opt_word(*target, "path", tp, kPaths, true).value_or(0));
        }
      }
    }
    const Path sp = p.field("samplers");
    if (!samplers) return problem(sp, kMissingData);
    if (!samplers->is_array()) return problem(sp, kInvalidValue);
    // Has the length the channels were checked against, so in an accepted document
    // Channel::sampler can index this vector directly.
    anim.samplers.resize(samplers->size());
    for (std::size_t i = 0; i < samplers->size(); ++i) {
      const Value& s = (*samplers)[i];
      const Path at = sp.at(i);
      if (!s.is_object()) {
        problem(at, kInvalidValue);
        continue;
      }
      AnimationSampler& out = anim.samplers[i];
      out.input = req_index(s, "input", at, n_accessors_);
      out.output = req_index(s, "output", at, n_accessors_);
      static constexpr std::array<std::string_view, 3> kModes = {"STEP", "LINEAR", "CUBICSPLINE"};
      // An absent interpolation falls back to position 1, "LINEAR".
      out.interpolation = static_cast<Interpolation>(opt_word(s, "interpolation", at, kModes, false).value_or(1));
    }
  }

  // `scale_key` names the member that goes into slot.scale: "scale" for the normal texture,
  // "strength" for occlusion. With an empty key nothing is read and slot.scale keeps its default.
  // An absent slot gives nullopt without a problem, but one that is present needs an index.
  std::optional<TextureSlot> texture_slot(const Value& obj, std::string_view key, const Path& at,
                                          std::string_view scale_key) {
    const Value* v = object(obj, key, at, false);
    if (!v) return std::nullopt;
    const Path p = at.field(key);
    TextureSlot slot;
    slot.texture = req_index(*v, "index", p, n_textures_);
    (void)opt_size(*v, "texCoord", p);
    if (!scale_key.empty()) opt_number(*v, scale_key, p, slot.scale);
    return slot;
  }

  void material(const Value& v, const Path& p, Material& m) {
    m.name = opt_string(v, "name", p).value_or("");
    // Without this object the factors keep the defaults of Material and both textures stay unset.
    if (const Value* pbr = object(v, "pbrMetallicRoughness", p, false)) {
      const Path pp = p.field("pbrMetallicRoughness");
      opt_numbers(*pbr, "baseColorFactor", pp, m.base_color_factor);
      m.base_color_texture = texture_slot(*pbr, "baseColorTexture", pp, {});
      opt_number(*pbr, "metallicFactor", pp, m.metallic_factor);
      opt_number(*pbr, "roughnessFactor", pp, m.roughness_factor);
      m.metallic_roughness_texture = texture_slot(*pbr, "metallicRoughnessTexture", pp, {});
    }
    m.normal_texture = texture_slot(v, "normalTexture", p, "scale");
    m.occlusion_texture = texture_slot(v, "occlusionTexture", p, "strength");
    m.emissive_texture = texture_slot(v, "emissiveTexture", p, {});
    opt_numbers(v, "emissiveFactor", p, m.emissive_factor);
    static constexpr std::array<std::string_view, 3> kModes = {"OPAQUE", "MASK", "BLEND"};
    // An absent alphaMode means position 0, "OPAQUE". The cutoff below is read in every mode, not
    // just for "MASK".
    m.alpha_mode = static_cast<AlphaMode>(opt_word(v, "alphaMode", p, kModes, false).value_or(0));
    opt_number(v, "alphaCutoff", p, m.alpha_cutoff);
    opt_bool(v, "doubleSided", p, m.double_sided);
    // The strength is read whenever the object is there, whether or not the document lists the
    // extension as used.
    if (const Value* ext = object(v, "extensions", p, false)) {
      const Path ep = p.field("extensions");
      if (const Value* strength = object(*ext, kEmissiveStrength, ep, false)) {
        opt_number(*strength, "emissiveStrength", ep.field(kEmissiveStrength), m.emissive_strength);
      }
    }
  }

  // A map of attribute names to accessor indices.
  std::vector<Attribute> attribute_map(const Value& obj, const Path& at) {
    std::vector<Attribute> out;
    if (!obj.is_object()) {
      problem(at, kInvalidValue);
      return out;
    }
    out.reserve(obj.size());
    for (const json::Member& m : obj.members()) {
      // Names are taken as they come; only the index is checked. The name goes into the path as a
      // key, so a problem points at the exact attribute.
      if (std::optional<std::uint32_t> ix = index_value(m.value, at.key(m.name()), n_accessors_)) {
        out.push_back({std::string(m.name()), *ix});
      }
    }
    return out;
  }

  void mesh(const Value& v, const Path& p, Mesh& m) {
    m.name = opt_string(v, "name", p);
    const Value* prims = member(v, "primitives");
    const Path pp = p.field("primitives");
    if (!prims) return problem(pp, kMissingData);
    if (!prims->is_array()) return problem(pp, kInvalidValue);
    m.primitives.resize(prims->size());
    for (std::size_t i = 0; i < prims->size(); ++i) {
      const Value& pv = (*prims)[i];
      const Path at = pp.at(i);
      if (!pv.is_object()) {
        problem(at, kInvalidValue);
        continue;
      }
      Primitive& prim = m.primitives[i];
      // attributes is the only member a primitive must have, and an empty object is enough to
      // satisfy this check.
      if (const Value* attrs = member(pv, "attributes")) {
        prim.attributes = attribute_map(*attrs, at.field("attributes"));
      } else {
        problem(at.field("attributes"), kMissingData);
      }
      prim.indices = opt_index(pv, "indices", at, n_accessors_);
      prim.material = opt_index(pv, "material", at, n_materials_);
      // opt_size has already reported a mode that is not a proper number, so only the upper end of
      // the range 0 to 6 is left to check. An absent mode keeps the default of Primitive.
      if (std::optional<std::uint32_t> mode = opt_size(pv, "mode", at)) {
        if (*mode > 6) {
          problem(at.field("mode"), kInvalidValue);
        } else {
          prim.mode = static_cast<std::uint8_t>(*mode);
        }
      }
      if (const Value* targets = member(pv, "targets")) {
        const Path tp = at.field("targets");
        if (!targets->is_array()) {
          problem(tp, kInvalidValue);
        } else {
          // Only the number of morph targets is kept. Their maps are read for the checks alone, so
          // a bad accessor index in a target still fails the document.
          prim.target_count = targets->size();
          for (std::size_t t = 0; t < targets->size(); ++t) (void)attribute_map((*targets)[t], tp.at(t));
        }
      }
    }
  }

  void node(const Value& v, const Path& p, Node& n) {
    n.name = opt_string(v, "name", p).value_or("");
    // Children are checked for range only; how the nodes hang together is not looked at here.
    n.children = index_list(v, "children", p, n_nodes_, false);
    n.mesh = opt_index(v, "mesh", p, n_meshes_);
    n.skin = opt_index(v, "skin", p, n_skins_);
    (void)opt_index(v, "camera", p, n_cameras_);
    // Read into a local so that n.matrix is set only when all 16 numbers are there; its presence
    // then tells that the node gave a matrix. Translation, rotation and scale are read on their
    // own and keep their defaults when absent.
    Mat4 m{};
    if (opt_numbers(v, "matrix", p, m)) n.matrix = m;
    opt_numbers(v, "translation", p, n.translation);
    opt_numbers(v, "rotation", p, n.rotation);
    opt_numbers(v, "scale", p, n.scale);
  }

  const Value& root_;
  // Lengths of the top-level arrays, fixed in the constructor and used as limits by the index
  // checks.
  std::size_t n_accessors_, n_buffers_, n_views_, n_cameras_, n_images_, n_materials_, n_meshes_, n_nodes_,
      n_samplers_, n_scenes_, n_skins_, n_textures_;
  std::string problems_;
  std::size_t problem_count_ = 0;
};

}  // namespace

// Fails on broken JSON with the parser's own message, on a root that is not an object, or with the
// collected problems of the reader.
Result<Document> read_document(std::string_view json_text) {
  Result<json::Value> root = json::parse(json_text);
  if (!root) return fail(root.error().message);
  if (!root->is_object()) return fail("the document is not a JSON object");
  // `root` lives until the function returns, as the reader's reference to it needs.
  DocReader reader(*root);
  Document doc = reader.read();
  if (!reader.ok()) return fail(reader.message());
  return doc;
}

}  // namespace hv::asset::gltf
