/*
 * Reads glTF accessors into typed lists. A reading first makes a plan, which checks the stored
 * form and the byte ranges, then takes the list's size from the shared memory budget, and only
 * then allocates and fills. Base elements are copied whole or converted one by one, and sparse
 * values are written over them afterwards. The public readings differ in the forms they accept and
 * the conversion they pass in. None can mean an unreadable accessor or a spent budget; only the
 * latter sets the budget's `exceeded` flag.
 */
#include "asset/load/accessor.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace hv::asset::gltf {

static_assert(std::endian::native == std::endian::little, "glTF data is little-endian, read in place");

ImportError over_budget() {
  return ImportError::invalid("it would need more than " + std::to_string(kMaxImportMemory) + " bytes of memory");
}

bool MemoryBudget::take(std::uint64_t bytes) {
  // Compared before subtracting, since an unsigned `left` would wrap around. A refused request
  // takes nothing: with 100 left, 150 fails and a later 60 still leaves 40, but `exceeded` stays
  // set.
  if (bytes > left) {
    exceeded = true;
    return false;
  }
  left -= bytes;
  return true;
}

namespace {

// One bit per component type, so a set of accepted types is a mask that plan tests with a single
// AND. Taking off 5120 keeps the shift within the width of an unsigned: a code of 5126 gives 1 <<
// 6 = 64.
constexpr unsigned bit(ComponentType t) { return 1u << (static_cast<unsigned>(t) - 5120); }
constexpr unsigned kFloat = bit(ComponentType::F32);
// The mask only selects stored types. `joints` uses it too, but reads the values as plain integers
// without dividing.
constexpr unsigned kUnsignedNorm = bit(ComponentType::U8) | bit(ComponentType::U16);
constexpr unsigned kSignedNorm = bit(ComponentType::I8) | bit(ComponentType::I16);

template <class T>
T load(const unsigned char* p) {
  T v;
  // Copied rather than read through a cast pointer, because nothing here requires the bytes to be
  // aligned for T.
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Component k of an element, as a float: floats as stored, unsigned bytes
// and shorts divided by 255 and 65535.
float unsigned_norm(const unsigned char* e, ComponentType t, std::size_t k) {
  switch (t) {
    case ComponentType::U8: return static_cast<float>(e[k]) / 255.0f;
    case ComponentType::U16: return static_cast<float>(load<std::uint16_t>(e + 2 * k)) / 65535.0f;
    // Meant for floats alone: the masks of the readings that end up here admit no other remaining
    // type. A new type added to a mask needs its own case, or four bytes would be read for it.
    default: return load<float>(e + 4 * k);
  }
}

// Also the signed forms, by the rule for normalised integers: c / 127 and
// c / 32767, never below -1.
float any_norm(const unsigned char* e, ComponentType t, std::size_t k) {
  switch (t) {
    // The clamp matters for one value: -128 / 127 is about -1.008 and becomes -1.
    case ComponentType::I8: return std::max(static_cast<float>(static_cast<std::int8_t>(e[k])) / 127.0f, -1.0f);
    case ComponentType::I16: return std::max(static_cast<float>(load<std::int16_t>(e + 2 * k)) / 32767.0f, -1.0f);
    default: return unsigned_norm(e, t, k);
  }
}

std::uint32_t whole(const unsigned char* e, ComponentType t, std::size_t k) {
  switch (t) {
    case ComponentType::U8: return e[k];
    case ComponentType::U16: return load<std::uint16_t>(e + 2 * k);
    // Any type other than U8 and U16 is read as four bytes.
    default: return load<std::uint32_t>(e + 4 * k);
  }
}

}  // namespace

// Finds the first element and the step between elements, or none when they do not fit. The view
// index is used directly, so it must lie within the document's list.
std::optional<AccessorReader::Range> AccessorReader::element_range(std::uint32_t view_index, std::uint32_t offset,
                                                                   std::uint32_t count,
                                                                   std::uint32_t element_size) const {
  const BufferView& view = doc_.buffer_views[view_index];
  const std::string_view bytes = buffers_.data[view.buffer];
  // Widened to 64 bits so that the sum of two large 32-bit values cannot wrap and pass the test.
  if (std::uint64_t{view.byte_offset} + view.byte_length > bytes.size()) return std::nullopt;
  // A stride of 0 means the elements are tightly packed.
  const std::uint64_t stride = view.byte_stride != 0 ? view.byte_stride : element_size;
  // The last element needs only its own size, not a full stride: three 12-byte elements at stride
  // 16 need 32 + 12 = 44 bytes, not 48. The count is tested first because count - 1 would wrap for
  // an empty accessor.
  if (count > 0 && std::uint64_t{offset} + stride * (count - 1) + element_size > view.byte_length) return std::nullopt;
  return Range{reinterpret_cast<const unsigned char*>(bytes.data()) + view.byte_offset + offset, stride};
}

std::optional<AccessorReader::Plan> AccessorReader::plan(std::uint32_t index, std::initializer_list<ElementType> types,
                                                         unsigned component_mask) const {
  const Accessor& a = doc_.accessors[index];
  if (std::find(types.begin(), types.end(), a.type) == types.end()) return std::nullopt;
  if ((bit(a.component_type) & component_mask) == 0) return std::nullopt;
  // With sparse data alone the accessor is still readable: `base` stays none and the list starts
  // from zeros.
  if (!a.buffer_view && !a.sparse) return std::nullopt;
  Plan plan{&a, component_count(a.type) * component_size(a.component_type), {}, {}, {}};
  if (a.buffer_view) {
    plan.base = element_range(*a.buffer_view, a.byte_offset, a.count, plan.element_size);
    if (!plan.base) return std::nullopt;
  }
  if (a.sparse) {
    const Sparse& s = *a.sparse;
    // The indices are single numbers of their own type, while the replacement values have the same
    // form as the accessor's elements.
    plan.sparse_indices = element_range(s.indices_view, s.indices_offset, s.count, component_size(s.index_type));
    plan.sparse_values = element_range(s.values_view, s.values_offset, s.count, plan.element_size);
    if (!plan.sparse_indices || !plan.sparse_values) return std::nullopt;
  }
  return plan;
}

template <class T, class Convert>
std::optional<std::vector<T>> AccessorReader::read(std::uint32_t index, std::initializer_list<ElementType> types,
                                                   unsigned component_mask, std::optional<ComponentType> raw_type,
                                                   Convert convert) const {
  const std::optional<Plan> plan = this->plan(index, types, component_mask);
  if (!plan) return std::nullopt;
  const Accessor& a = *plan->accessor;
  const ComponentType ct = a.component_type;
  // Charged after the plan, so an unreadable accessor costs nothing, and before the allocation, so
  // a huge count is refused without asking for memory. The charge counts the size of T, not the
  // stored size: 1000 joint entries stored as bytes take 4000 bytes in the buffer but 8000 here.
  if (!budget_.take(std::uint64_t{a.count} * sizeof(T))) return std::nullopt;

  std::vector<T> out = filled_list<T>(a.count);  // zeros: the base of a sparse accessor without a view
  if (const std::optional<Range>& base = plan->base) {
    // Elements stored exactly as T is laid out, one after another, are copied whole.
    if (ct == raw_type && sizeof(T) == plan->element_size && base->stride == plan->element_size) {
      // An empty list may have a null data pointer, which memcpy must not be given even for zero
      // bytes.
      if (!out.empty()) std::memcpy(out.data(), base->first, out.size() * sizeof(T));
    } else {
      for (std::size_t k = 0; k < out.size(); ++k) convert(base->first + k * base->stride, ct, out[k]);
    }
  }
  if (a.sparse) {
    // Sparse indices must rise; one that does not (or that lies past the
    // end) is never matched, and nothing after it applies.
    const Sparse& s = *a.sparse;
    std::uint64_t previous = 0;
    for (std::uint32_t j = 0; j < s.count; ++j) {
      const std::uint64_t k = whole(plan->sparse_indices->first + j * plan->sparse_indices->stride, s.index_type, 0);
      // Indices 2, 5, 5, 9 replace elements 2 and 5, then stop at the repeat, so 9 is not applied.
      // The j > 0 test lets a first index of 0 through, as `previous` also starts at 0. The bound
      // has to hold before out[k] is written.
      if ((j > 0 && k <= previous) || k >= out.size()) break;
      convert(plan->sparse_values->first + j * plan->sparse_values->stride, ct, out[k]);
      previous = k;
    }
  }
  return out;
}

std::optional<std::vector<Vec3>> AccessorReader::vec3(std::uint32_t accessor) const {
  return read<Vec3>(accessor, {ElementType::Vec3}, kFloat, ComponentType::F32, [](const unsigned char* e, ComponentType, Vec3& v) {
    // Runs for interleaved elements and sparse values; tightly packed ones take the whole copy in
    // `read`.
    std::memcpy(v.data(), e, 12);
  });
}

std::optional<std::vector<Vec2>> AccessorReader::texcoords(std::uint32_t accessor) const {
  return read<Vec2>(accessor, {ElementType::Vec2}, kFloat | kUnsignedNorm, ComponentType::F32,
                    [](const unsigned char* e, ComponentType t, Vec2& v) {
                      v = {unsigned_norm(e, t, 0), unsigned_norm(e, t, 1)};
                    });
}

std::optional<std::vector<Vec3>> AccessorReader::colors(std::uint32_t accessor) const {
  return read<Vec3>(accessor, {ElementType::Vec3, ElementType::Vec4}, kFloat | kUnsignedNorm, ComponentType::F32,
                    [](const unsigned char* e, ComponentType t, Vec3& v) {
                      // The fourth component of an RGBA element is never read; the stride steps
                      // over it.
                      v = {unsigned_norm(e, t, 0), unsigned_norm(e, t, 1), unsigned_norm(e, t, 2)};
                    });
}

std::optional<std::vector<std::array<std::uint16_t, 4>>> AccessorReader::joints(std::uint32_t accessor) const {
  return read<std::array<std::uint16_t, 4>>(accessor, {ElementType::Vec4}, kUnsignedNorm, std::nullopt,
                                            [](const unsigned char* e, ComponentType t, auto& v) {
                                              for (std::size_t k = 0; k < 4; ++k) {
                                                // The mask admits no 32-bit type, so the narrowing
                                                // loses nothing.
                                                v[k] = static_cast<std::uint16_t>(whole(e, t, k));
                                              }
                                            });
}

std::optional<std::vector<Vec4>> AccessorReader::weights(std::uint32_t accessor) const {
  // The four weights need not add up to 1 here; bake_vertices divides by the total of those it
  // uses.
  return read<Vec4>(accessor, {ElementType::Vec4}, kFloat | kUnsignedNorm, ComponentType::F32,
                    [](const unsigned char* e, ComponentType t, Vec4& v) {
                      for (std::size_t k = 0; k < 4; ++k) v[k] = unsigned_norm(e, t, k);
                    });
}

std::optional<std::vector<std::uint32_t>> AccessorReader::indices(std::uint32_t accessor) const {
  constexpr unsigned kWhole = bit(ComponentType::U8) | bit(ComponentType::U16) | bit(ComponentType::U32);
  return read<std::uint32_t>(accessor, {ElementType::Scalar}, kWhole, ComponentType::U32,
                             [](const unsigned char* e, ComponentType t, std::uint32_t& v) { v = whole(e, t, 0); });
}

std::optional<std::vector<Mat4>> AccessorReader::matrices(std::uint32_t accessor) const {
  return read<Mat4>(accessor, {ElementType::Mat4}, kFloat, ComponentType::F32, [](const unsigned char* e, ComponentType, Mat4& m) {
    std::memcpy(m.data(), e, 64);
  });
}

std::optional<std::vector<float>> AccessorReader::scalars(std::uint32_t accessor) const {
  return read<float>(accessor, {ElementType::Scalar}, kFloat, ComponentType::F32, [](const unsigned char* e, ComponentType, float& f) {
    std::memcpy(&f, e, 4);
  });
}

std::optional<std::vector<Vec4>> AccessorReader::vec3_keys(std::uint32_t accessor) const {
  return read<Vec4>(accessor, {ElementType::Vec3}, kFloat, std::nullopt, [](const unsigned char* e, ComponentType, Vec4& v) {
    // Translation and scale keys share the Vec4 value type with rotations; sample_clip reads only
    // the first three floats of them.
    v = {load<float>(e), load<float>(e + 4), load<float>(e + 8), 0.0f};
  });
}

std::optional<std::vector<Vec4>> AccessorReader::rotations(std::uint32_t accessor) const {
  return read<Vec4>(accessor, {ElementType::Vec4}, kFloat | kUnsignedNorm | kSignedNorm, ComponentType::F32,
                    [](const unsigned char* e, ComponentType t, Vec4& v) {
                      // Values are not brought to unit length here; sample_clip does that after
                      // interpolating.
                      for (std::size_t k = 0; k < 4; ++k) v[k] = any_norm(e, t, k);
                    });
}

// Morph weights are never kept, so reading them costs no memory: only the
// form and the ranges are checked.
bool AccessorReader::morph_weights_readable(std::uint32_t accessor) const {
  // Stops at the plan, so true says nothing about whether the budget would have allowed a list.
  return plan(accessor, {ElementType::Scalar}, kFloat | kUnsignedNorm | kSignedNorm).has_value();
}

}  // namespace hv::asset::gltf
