// Typed accessor reading: forms, strides, conversions, ranges and sparse
// accessors, on documents built as records.

#include <gtest/gtest.h>

#include <cstring>

#include "asset/load/accessor.h"
#include "fixture.h"

namespace hv::asset::gltf {
namespace {

using testing::bytes_of;

// One buffer, its views and accessors, read through an AccessorReader.
struct Reading {
  Document doc;
  // Every view is a slice of this one string, and view() appends to it.
  std::string bytes;
  LoadedBuffers buffers;
  MemoryBudget budget;

  // Each view starts at a multiple of 4, so a view of 3 bytes does not leave the next one
  // misaligned. Returns the index of the new view.
  std::uint32_t view(std::string_view data, std::uint32_t stride = 0, std::uint32_t pad_after = 0) {
    while (bytes.size() % 4) bytes.push_back('\0');
    BufferView v;
    v.byte_offset = static_cast<std::uint32_t>(bytes.size());
    v.byte_length = static_cast<std::uint32_t>(data.size());
    v.byte_stride = stride;
    bytes.append(data);
    bytes.append(pad_after, '\0');
    doc.buffer_views.push_back(v);
    return static_cast<std::uint32_t>(doc.buffer_views.size() - 1);
  }
  // Stores the values unchecked, so a test can describe an accessor that does not fit its view.
  // Without a view there are no base values.
  std::uint32_t accessor(std::optional<std::uint32_t> view, ComponentType ct, ElementType type, std::uint32_t count,
                         std::uint32_t offset = 0) {
    Accessor a;
    a.buffer_view = view;
    a.component_type = ct;
    a.type = type;
    a.count = count;
    a.byte_offset = offset;
    doc.accessors.push_back(a);
    return static_cast<std::uint32_t>(doc.accessors.size() - 1);
  }
  // Loads `bytes` as it is now, so the views must be appended before this call. The budget is
  // shared with the reader, which lets a test inspect it afterwards.
  AccessorReader reader() {
    buffers.data = {bytes};
    return AccessorReader(doc, buffers, budget);
  }
};

TEST(AccessorReading, IntegersBecomeFloatsByTheirRange) {
  Reading r;
  // The length is given because the text starts with a zero byte, which would otherwise end it.
  // Texture coordinates divide by the largest value of the type, so 255 becomes 1.
  const auto uv8 = r.accessor(r.view(std::string("\x00\xff\xff\x00", 4)), ComponentType::U8, ElementType::Vec2, 2);
  const auto uv16 = r.accessor(r.view(bytes_of(std::vector<std::uint16_t>{0, 65535})), ComponentType::U16,
                               ElementType::Vec2, 1);
  // 0x80 is 128 and gives 128/255. The fourth component, 7, is dropped because colours are read as
  // three values.
  const auto rgba = r.accessor(r.view(std::string("\xff\x80\x00\x07", 4)), ComponentType::U8, ElementType::Vec4, 1);
  // Joints are indices, not fractions, so 300 and 65535 must come back unscaled.
  const auto joints = r.accessor(r.view(bytes_of(std::vector<std::uint16_t>{1, 2, 300, 65535})), ComponentType::U16,
                                 ElementType::Vec4, 1);
  const auto idx8 = r.accessor(r.view(std::string("\x00\x05\xff", 3)), ComponentType::U8, ElementType::Scalar, 3);
  AccessorReader reader = r.reader();
  EXPECT_EQ(*reader.texcoords(uv8), (std::vector<Vec2>{{0, 1}, {1, 0}}));
  EXPECT_EQ(*reader.texcoords(uv16), (std::vector<Vec2>{{0, 1}}));
  EXPECT_EQ(*reader.colors(rgba), (std::vector<Vec3>{{1, 128.0f / 255.0f, 0}}));
  EXPECT_EQ(*reader.joints(joints), (std::vector<std::array<std::uint16_t, 4>>{{1, 2, 300, 65535}}));
  EXPECT_EQ(*reader.indices(idx8), (std::vector<std::uint32_t>{0, 5, 255}));
}

TEST(AccessorReading, RotationsFollowTheNormalisedIntegerRule) {
  Reading r;
  // Signed shorts divide by 32767. -32768 would give slightly less than -1 and is clamped to -1,
  // while -16384 keeps its exact quotient.
  const auto shorts = r.accessor(r.view(bytes_of(std::vector<std::int16_t>{32767, 0, -32768, -16384})),
                                 ComponentType::I16, ElementType::Vec4, 1);
  // As signed bytes these are -128, 127, 0 and -127. Both -128 (clamped) and -127 (exact) give -1.
  const auto bytes = r.accessor(r.view(std::string("\x80\x7f\x00\x81", 4)), ComponentType::I8, ElementType::Vec4, 1);
  AccessorReader reader = r.reader();
  EXPECT_EQ(*reader.rotations(shorts), (std::vector<Vec4>{{1, 0, -1, -16384.0f / 32767.0f}}));
  EXPECT_EQ(*reader.rotations(bytes), (std::vector<Vec4>{{-1, 1, 0, -1}}));
}

TEST(AccessorReading, StridesAndRanges) {
  Reading r;
  // Positions every 16 bytes; the last element needs only its 12.
  std::vector<float> strided = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9};
  // The data is 11 floats, 44 bytes. The third element starts at 2 * 16 = 32 and ends at 44, so it
  // just fits although a full stride would not.
  const auto ok = r.accessor(r.view(bytes_of(strided), 16), ComponentType::F32, ElementType::Vec3, 3);
  // The offset of 4 moves the end of the last element to 48, past the 44 bytes of the view.
  const auto one_past = r.accessor(r.view(bytes_of(strided), 16), ComponentType::F32, ElementType::Vec3, 3, 4);
  // A stride of 0 means tightly packed, here 12 bytes from one position to the next.
  const auto packed = r.accessor(r.view(bytes_of(std::vector<float>{1, 2, 3, 4, 5, 6})), ComponentType::F32,
                                 ElementType::Vec3, 2);
  // A count of 0 is readable and gives an empty list, not a failure.
  const auto empty = r.accessor(r.view(""), ComponentType::F32, ElementType::Vec3, 0);
  AccessorReader reader = r.reader();
  EXPECT_EQ(*reader.vec3(ok), (std::vector<Vec3>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
  EXPECT_FALSE(reader.vec3(one_past));
  EXPECT_EQ(*reader.vec3(packed), (std::vector<Vec3>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(reader.vec3(empty)->size(), 0u);

  // A view that ends past the loaded bytes makes its accessors unreadable.
  Reading past;
  const auto v = past.view(bytes_of(std::vector<float>{1, 2, 3}));
  // The view now claims 16 bytes where 12 are loaded. The accessor itself needs only 12, so the
  // failure comes from the view's range.
  past.doc.buffer_views[v].byte_length = 16;
  const auto a = past.accessor(v, ComponentType::F32, ElementType::Vec3, 1);
  EXPECT_FALSE(past.reader().vec3(a));
}

TEST(AccessorReading, FormsOutsideTheUsesTableAreUnreadable) {
  Reading r;
  // 64 bytes are enough for one element of any form below, so a refusal can only come from the
  // component or element type.
  const std::string sixteen(64, '\0');
  const struct {
    ComponentType ct;
    ElementType type;
    const char* what;
  } cases[] = {
      {ComponentType::U16, ElementType::Vec3, "positions of shorts"},
      {ComponentType::F32, ElementType::Vec2, "positions of two floats"},
      {ComponentType::F32, ElementType::Scalar, "float indices"},
      {ComponentType::F32, ElementType::Vec4, "float joints"},
      {ComponentType::U32, ElementType::Vec4, "rotations of unsigned ints"},
      {ComponentType::I8, ElementType::Vec2, "signed texture coordinates"},
  };
  std::vector<std::uint32_t> ids;
  // The ids keep the order of `cases`; the expectations below pick both by position.
  for (const auto& c : cases) ids.push_back(r.accessor(r.view(sixteen), c.ct, c.type, 1));
  AccessorReader reader = r.reader();
  EXPECT_FALSE(reader.vec3(ids[0])) << cases[0].what;
  EXPECT_FALSE(reader.vec3(ids[1])) << cases[1].what;
  EXPECT_FALSE(reader.indices(ids[2])) << cases[2].what;
  EXPECT_FALSE(reader.joints(ids[3])) << cases[3].what;
  EXPECT_FALSE(reader.rotations(ids[4])) << cases[4].what;
  EXPECT_FALSE(reader.texcoords(ids[5])) << cases[5].what;
  // No data at all.
  EXPECT_FALSE(reader.vec3(r.accessor(std::nullopt, ComponentType::F32, ElementType::Vec3, 1)));
}

TEST(AccessorReading, SparseValuesApplyInRisingOrderOnly) {
  Reading r;
  auto sparse_accessor = [&](std::optional<std::uint32_t> base, std::vector<std::uint16_t> indices,
                             std::vector<float> values) {
    // Every accessor here has 10 elements, so valid sparse indices run from 0 to 9. Without a base
    // view the elements start at zero.
    const auto a = r.accessor(base, ComponentType::F32, ElementType::Scalar, 10);
    Sparse s;
    s.count = static_cast<std::uint32_t>(indices.size());
    s.index_type = ComponentType::U16;
    s.indices_view = r.view(bytes_of(indices));
    s.values_view = r.view(bytes_of(values));
    r.doc.accessors[a].sparse = s;
    return a;
  };
  // Each base value equals its index, so elements the sparse values leave alone are easy to tell.
  std::vector<float> base(10);
  for (int i = 0; i < 10; ++i) base[i] = static_cast<float>(i);
  const auto over_base = sparse_accessor(r.view(bytes_of(base)), {2, 7}, {20, 70});
  const auto no_base = sparse_accessor(std::nullopt, {1, 4}, {10, 40});
  // 3 does not rise above 5, so applying stops there. The later 8 is dropped too, although it
  // would be valid alone.
  const auto falling = sparse_accessor(std::nullopt, {5, 3, 8}, {50, 30, 80});
  // 12 is past the 10 elements and ends the run; 6 after it is not applied, while 4 before it
  // stays.
  const auto past_end = sparse_accessor(std::nullopt, {4, 12, 6}, {40, 120, 60});
  AccessorReader reader = r.reader();
  EXPECT_EQ(*reader.scalars(over_base), (std::vector<float>{0, 1, 20, 3, 4, 5, 6, 70, 8, 9}));
  EXPECT_EQ(*reader.scalars(no_base), (std::vector<float>{0, 10, 0, 0, 40, 0, 0, 0, 0, 0}));
  EXPECT_EQ(*reader.scalars(falling), (std::vector<float>{0, 0, 0, 0, 0, 50, 0, 0, 0, 0}));
  EXPECT_EQ(*reader.scalars(past_end), (std::vector<float>{0, 0, 0, 0, 40, 0, 0, 0, 0, 0}));

  // Sparse values past their view make the whole accessor unreadable.
  r.doc.buffer_views[r.doc.accessors[no_base].sparse->values_view].byte_length = 4;
  // Two floats need 8 bytes and the view now has 4. Unlike a bad index, this keeps nothing of the
  // accessor, not even the first value.
  EXPECT_FALSE(r.reader().scalars(no_base));
}

TEST(AccessorReading, AnAccessorBeyondTheBudgetIsUnreadable) {
  Reading r;
  // 4000000000 positions of 12 bytes would take 48 GB. The sparse part below is well formed and
  // gives the accessor some data, so size is the only reason left to refuse it.
  const auto a = r.accessor(std::nullopt, ComponentType::F32, ElementType::Vec3, 4000000000u);
  Sparse s;
  s.count = 1;
  s.index_type = ComponentType::U32;
  s.indices_view = r.view(bytes_of(std::vector<std::uint32_t>{0}));
  s.values_view = r.view(bytes_of(std::vector<float>{1, 2, 3}));
  r.doc.accessors[a].sparse = s;
  AccessorReader reader = r.reader();
  EXPECT_FALSE(reader.vec3(a));
  // The flag separates running over the budget from an ordinary unreadable accessor, since both
  // return nothing.
  EXPECT_TRUE(r.budget.exceeded);
}

}  // namespace
}  // namespace hv::asset::gltf
