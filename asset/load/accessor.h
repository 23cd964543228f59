#pragma once
// Typed reading of accessors from the loaded buffers. Each reading names the
// stored forms it accepts (element type and component types); an accessor
// of any other form, without data, or whose elements do not lie inside its
// buffer view and the view inside the loaded bytes is unreadable (none).
// Every range is checked before the first element is read.

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asset/load/document.h"
#include "asset/load/import_error.h"
#include "platform/os/memory_hint.h"

namespace hv::asset::gltf {

// One byte list per glTF buffer, in buffer order, each padded with zeros to
// a multiple of 4. A list is a view into the model file's bytes (the binary
// chunk) or into `storage`.
struct LoadedBuffers {
  std::vector<std::string_view> data;
  std::deque<std::string> storage;  // a deque: its strings never move
};

// A model may ask for far more memory than its file holds (many nodes
// instancing one mesh, sparse accessors without data, small images that
// decode large). One import stays within this budget.
inline constexpr std::uint64_t kMaxImportMemory = 4294967296;

// The error of an import that would go over the budget.
ImportError over_budget();

struct MemoryBudget {
  std::uint64_t left = kMaxImportMemory;
  bool exceeded = false;
  // Takes `bytes` from the budget; false (and `exceeded`) when they are not there.
  bool take(std::uint64_t bytes);
};

// A list of `n` copies of `value`; a large list asks for large pages first,
// since filling fresh memory a page fault at a time is what costs most.
template <class T>
std::vector<T> filled_list(std::size_t n, const T& value = T{}) {
  std::vector<T> out;
  out.reserve(n);
  prefer_large_pages(out.data(), n * sizeof(T));
  out.resize(n, value);
  return out;
}

class AccessorReader {
 public:
  AccessorReader(const Document& doc, const LoadedBuffers& buffers, MemoryBudget& budget)
      : doc_(doc), buffers_(buffers), budget_(budget) {}

  // Three floats: positions, normals.
  std::optional<std::vector<Vec3>> vec3(std::uint32_t accessor) const;
  // Two floats, unsigned bytes (/255) or unsigned shorts (/65535).
  std::optional<std::vector<Vec2>> texcoords(std::uint32_t accessor) const;
  // RGB or RGBA of floats, unsigned bytes or shorts; alpha is dropped.
  std::optional<std::vector<Vec3>> colors(std::uint32_t accessor) const;
  // Four unsigned bytes or shorts, widened.
  std::optional<std::vector<std::array<std::uint16_t, 4>>> joints(std::uint32_t accessor) const;
  // Four floats, unsigned bytes or shorts.
  std::optional<std::vector<Vec4>> weights(std::uint32_t accessor) const;
  // One unsigned byte, short or int, widened.
  std::optional<std::vector<std::uint32_t>> indices(std::uint32_t accessor) const;
  // Sixteen floats, column-major.
  std::optional<std::vector<Mat4>> matrices(std::uint32_t accessor) const;
  // One float: key times.
  std::optional<std::vector<float>> scalars(std::uint32_t accessor) const;
  // Three floats as (x, y, z, 0): translation and scale keys.
  std::optional<std::vector<Vec4>> vec3_keys(std::uint32_t accessor) const;
  // Four floats, or normalised signed or unsigned bytes or shorts.
  std::optional<std::vector<Vec4>> rotations(std::uint32_t accessor) const;
  // Morph weight keys are never kept; only whether they could be read.
  bool morph_weights_readable(std::uint32_t accessor) const;

  MemoryBudget& budget() const { return budget_; }

 private:
  struct Range {
    const unsigned char* first = nullptr;
    std::uint64_t stride = 0;
  };
  // Where the elements of a readable accessor lie.
  struct Plan {
    const Accessor* accessor = nullptr;
    std::uint32_t element_size = 0;
    std::optional<Range> base, sparse_indices, sparse_values;
  };
  std::optional<Plan> plan(std::uint32_t index, std::initializer_list<ElementType> types,
                           unsigned component_mask) const;
  // `raw_type`: the stored component type whose elements are laid out as T.
  template <class T, class Convert>
  std::optional<std::vector<T>> read(std::uint32_t index, std::initializer_list<ElementType> types,
                                     unsigned component_mask, std::optional<ComponentType> raw_type,
                                     Convert convert) const;
  std::optional<Range> element_range(std::uint32_t view, std::uint32_t offset, std::uint32_t count,
                                     std::uint32_t element_size) const;

  const Document& doc_;
  const LoadedBuffers& buffers_;
  MemoryBudget& budget_;
};

}  // namespace hv::asset::gltf
