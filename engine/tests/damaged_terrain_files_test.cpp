// Terrain files that once broke their readers, kept as they were found (in
// the fuzz run that found each, the first byte chose the reader): each is
// refused with a message that names the file, without ending the program,
// reading past its bytes or keeping memory.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/terrain/heightmap_read.h"
#include "engine/terrain/points_import.h"
#include "platform/fs/files.h"

namespace hv::engine {
namespace {

// The fixture without the byte that chose its reader.
std::string found_file(const std::string& name) {
  Result<std::string> bytes = read_file(HV_TEST_DATA "/" + name);
  EXPECT_TRUE(bytes && !bytes->empty()) << name;
  return bytes && !bytes->empty() ? bytes->substr(1) : std::string();
}

// The bytes copied to end where a page that cannot be read begins, so that
// a read past their end stops the test at once.
class AtPageEnd {
 public:
  explicit AtPageEnd(std::string_view bytes) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    size_ = (bytes.size() + page - 1) / page * page + page;
    void* map = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(map, MAP_FAILED);
    map_ = static_cast<char*>(map);
    char* guard = map_ + size_ - page;
    EXPECT_EQ(::mprotect(guard, page, PROT_NONE), 0);
    std::memcpy(guard - bytes.size(), bytes.data(), bytes.size());
    view_ = std::string_view(guard - bytes.size(), bytes.size());
  }
  ~AtPageEnd() { ::munmap(map_, size_); }
  AtPageEnd(const AtPageEnd&) = delete;
  AtPageEnd& operator=(const AtPageEnd&) = delete;
  std::string_view view() const { return view_; }

 private:
  char* map_ = nullptr;
  size_t size_ = 0;
  std::string_view view_;
};

size_t heap_in_use() { return mallinfo2().uordblks; }

TEST(DamagedTerrainFiles, ExrHeightmapsAreRefusedWithoutAbortingOverReadingOrLeaking) {
  const char* found[] = {
      "exr-convert-header-assert.bin",       // an assertion inside the old reader's header conversion
      "exr-parse-header-assert-size-9.bin",  // an assertion inside its header parser
      "exr-decode-pixel-data-overread.bin",  // a read past the file's bytes while decoding
      "exr-refused-header-leak.bin",         // a refused header never freed
  };
  for (const char* name : found) {
    const AtPageEnd bytes(found_file(name));
    const Result<HeightmapGrid> first = decode_heightmap("terrain/h.exr", bytes.view(), 1);
    ASSERT_FALSE(first) << name;
    EXPECT_TRUE(first.error().message.starts_with("terrain/h.exr: ")) << first.error().message;
    EXPECT_GT(first.error().message.size(), std::string_view("terrain/h.exr: ").size()) << name;
    // Each read gives back all it took: a hundred refusals that kept even
    // a few hundred bytes each would show here.
    const size_t before = heap_in_use();
    for (int i = 0; i < 100; ++i) {
      const Result<HeightmapGrid> again = decode_heightmap("terrain/h.exr", bytes.view(), 1);
      ASSERT_FALSE(again);
      EXPECT_EQ(again.error().message, first.error().message) << name;
    }
    EXPECT_LT(heap_in_use(), before + 4096) << name;
  }
}

TEST(DamagedTerrainFiles, NanInAPointsFileIsRefusedAsInTheJsonForm) {
  const Result<std::vector<FilePoint>> csv = parse_points_csv(found_file("points-csv-nan.bin"));
  ASSERT_FALSE(csv);
  EXPECT_EQ(csv.error().message, "line 2: rotation_deg is not a number: nan");
}

}  // namespace
}  // namespace hv::engine
