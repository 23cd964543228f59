// The PE toolkit on programs written byte by byte: header checks, the
// resource tree reader, the section writer and the version block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/pe/pe_image.h"
#include "play/pe/resource_section.h"
#include "play/pe/resource_tree.h"
#include "play/pe/utf16.h"
#include "play/pe/version_block.h"
#include "play/tests/pe_builder.h"

namespace hv::play {
namespace {

using testing::build_pe;
using testing::kResourceRva;
using testing::PeSpec;
using testing::program_with_resources;
using testing::RawResources;

// Dereferences the read's result without checking it, so the four bytes at `pos` must lie inside
// `b`. Tests that use it establish the size first or know the layout. `u16` has the same
// precondition for two bytes.
std::uint32_t u32(const std::string& b, std::size_t pos) { return *read_u32_at(b, pos); }
std::uint16_t u16(const std::string& b, std::size_t pos) { return *read_u16_at(b, pos); }

// Returns a value, so it cannot use gtest's ASSERT macros, which need a void function. A refused
// program is recorded as a failure with its message, and the caller goes on with a default
// PeImage.
PeImage checked(std::string bytes) {
  auto image = check_pe_headers(std::move(bytes));
  EXPECT_TRUE(image) << (image ? "" : image.error().message);
  return image ? std::move(*image) : PeImage{};
}

// The placeholder makes an unexpected success show up as a readable mismatch when the result is
// compared with an expected message.
std::string error_of(const Result<ResourceTree>& r) { return r ? "(no error)" : r.error().message; }

// ---- Headers ---------------------------------------------------------------

TEST(PeHeaders, RefusesWhatIsNotAProgramWithItsMessage) {
  PeSpec good;
  good.sections.push_back({".text", 0, "x"});
  const std::string base = build_pe(good);
  // Patches one field in a fresh copy of the valid program, so a case built with it differs from a
  // good exe in that field alone. A `width` other than 2 writes four bytes.
  auto with = [&](std::size_t pos, std::uint32_t v, int width) {
    std::string b = base;
    if (width == 2)
      write_u16_at(b, pos, static_cast<std::uint16_t>(v));
    else
      write_u32_at(b, pos, v);
    return b;
  };
  const std::size_t opt = testing::optional_header_pos(good);
  // The cases follow the headers from front to back: the MZ mark, the offset stored at 60, the PE
  // signature, the optional header's magic and alignments, then the section table. A signature
  // placed at `base.size() - 3` has three of its four bytes left in the file. In the last case the
  // expected offset is the start of header 59 plus 8, the VirtualSize field of the 60th header.
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"", "not a Windows exe (no MZ header)"},
      {"M", "not a Windows exe (no MZ header)"},
      {"ZM" + std::string(100, '\0'), "not a Windows exe (no MZ header)"},
      {"MZ" + std::string(10, '\0'), "the exe ends at 12 bytes, before offset 60"},
      {with(60, 0xFFFFFFF0, 4), "not a Windows exe (no PE signature)"},
      {with(60, static_cast<std::uint32_t>(base.size() - 3), 4), "not a Windows exe (no PE signature)"},
      {with(good.e_lfanew + 2, 1, 2), "not a Windows exe (no PE signature)"},
      {with(opt, 0x10C, 2), "unknown PE optional header magic 0x10c"},
      {with(opt + 32, 0x3000, 4), "the exe's section alignment is not a power of two"},
      {with(opt + 36, 0, 4), "the exe's section alignment is not a power of two"},
      // 60 sections claimed: the last header lies past the end.
      {with(good.e_lfanew + 6, 60, 2),
       "the exe ends at " + std::to_string(base.size()) + " bytes, before offset " +
           std::to_string(testing::section_table_pos(good) + 40 * 59 + 8)},
  };
  // The message is compared whole, so a program refused for another reason than the intended one
  // fails here too.
  for (const auto& c : cases) {
    auto r = check_pe_headers(c.bytes);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST(PeHeaders, RemembersPositionsOfBothKinds) {
  // False builds a PE32 program, true a PE32+ one. The optional header of the second is longer
  // before its data directories, which moves them and the section table.
  for (bool plus : {false, true}) {
    PeSpec s;
    s.plus = plus;
    s.e_lfanew = 0x41;  // an odd place is legal
    s.sections.push_back({".text", 0, "x"});
    s.sections.push_back({".data", 0, "y"});
    PeImage image = checked(build_pe(s));
    EXPECT_EQ(image.signature, 0x41u);
    // The signature takes 4 bytes and the file header 20, so the optional header starts 24 bytes
    // on.
    EXPECT_EQ(image.optional_header, 0x41u + 24);
    // 24 bytes lead to the optional header, and the directories start 96 bytes into it for PE32
    // and 112 for PE32+: 24 + 96 = 120 and 24 + 112 = 136.
    EXPECT_EQ(image.data_directories, 0x41u + (plus ? 136 : 120));
    EXPECT_EQ(image.section_table, testing::section_table_pos(s));
    EXPECT_EQ(image.section_count, 2);
    EXPECT_EQ(image.file_alignment, 0x200u);
    EXPECT_EQ(image.section_alignment, 0x1000u);
    EXPECT_EQ(read_section_header(image, 1)->virtual_address, 0x2000u);
    // Memory and file use different spacing: .data is loaded at 0x2000 by the 0x1000 section
    // alignment, but its bytes sit at 0x600 by the 0x200 file alignment.
    EXPECT_EQ(*rva_to_file_position(image, 0x2000), 0x600u);
    EXPECT_EQ(rva_to_file_position(image, 0x5000).error().message, "address 0x5000 is in no section");
  }
}

// ---- Reading the tree --------------------------------------------------------

// type -> name -> language -> data, all in one directory chain.
RawResources one_leaf(std::uint32_t type, std::uint32_t name, std::uint32_t language, const std::string& data,
                      std::uint32_t code_page = 0) {
  RawResources r;
  // Pieces are laid out in the order of these calls. A directory with one entry takes 16 + 8
  // bytes, so root is at 0, types at 24, names at 48 and the blob at 72. The malformed-tree test
  // overwrites entries by these offsets, so a new order here would break it.
  std::size_t root = r.directory(0, 1);
  std::size_t types = r.directory(0, 1);
  std::size_t names = r.directory(0, 1);
  std::size_t blob = r.blob(data);
  // A data entry holds an address relative to the image base, hence the added `kResourceRva`.
  // Directory and string references are offsets from the start of the section and go in without
  // it.
  std::size_t entry = r.data_entry(kResourceRva + static_cast<std::uint32_t>(blob), static_cast<std::uint32_t>(data.size()),
                                   code_page);
  // Entries are filled in last because they need the offsets of what they point at. The high bit
  // of the second field marks a subdirectory; the language entry below leaves it clear because it
  // points at a data entry.
  r.entry(root, 0, type, static_cast<std::uint32_t>(types) | 0x80000000u);
  r.entry(types, 0, name, static_cast<std::uint32_t>(names) | 0x80000000u);
  r.entry(names, 0, language, static_cast<std::uint32_t>(entry));
  return r;
}

// Having no resources is a normal state, not an error: the reader succeeds and gives a tree with
// nothing in it.
TEST(ResourceTreeReader, ProgramWithoutResourcesIsAnEmptyTree) {
  PeSpec s;
  s.sections.push_back({".text", 0, "x"});
  auto tree = parse_resource_tree(checked(build_pe(s)));
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->empty());
}

TEST(ResourceTreeReader, ReadsTextAndNumberKeysDataAndCodePage) {
  RawResources r;
  // The arguments are the counts of named and numbered entries. Named ones come first in a
  // directory, so ICON is entry 0 of the root and the number key is entry 1.
  std::size_t root = r.directory(1, 1);
  std::size_t icon_types = r.directory(1, 0);
  std::size_t version_types = r.directory(0, 1);
  std::size_t icon_langs = r.directory(0, 1);
  std::size_t version_langs = r.directory(0, 2);
  std::size_t icon_text = r.string(u"ICON");
  // 0xD800 opens a surrogate pair but `b` does not complete it. The reader must turn the lone unit
  // into U+FFFD and keep the letters on both sides.
  std::size_t odd_text = r.string(std::u16string{u'a', 0xD800, u'b'});  // an unpaired surrogate
  std::size_t d1 = r.blob("icon-bytes");
  std::size_t d2 = r.blob("ver-1033");
  std::size_t d3 = r.blob("ver-1031");
  std::size_t e1 = r.data_entry(kResourceRva + static_cast<std::uint32_t>(d1), 10, 1252);
  std::size_t e2 = r.data_entry(kResourceRva + static_cast<std::uint32_t>(d2), 8);
  std::size_t e3 = r.data_entry(kResourceRva + static_cast<std::uint32_t>(d3), 8);
  r.entry(root, 0, static_cast<std::uint32_t>(icon_text) | 0x80000000u, static_cast<std::uint32_t>(icon_types) | 0x80000000u);
  // A number key's high 16 bits are ignored.
  r.entry(root, 1, 0x00AB0010u, static_cast<std::uint32_t>(version_types) | 0x80000000u);
  // On the key side the high bit means the low 31 bits are the offset of a length-prefixed string;
  // on the target side it means a subdirectory.
  r.entry(icon_types, 0, static_cast<std::uint32_t>(odd_text) | 0x80000000u, static_cast<std::uint32_t>(icon_langs) | 0x80000000u);
  r.entry(version_types, 0, 1, static_cast<std::uint32_t>(version_langs) | 0x80000000u);
  r.entry(icon_langs, 0, 1033, static_cast<std::uint32_t>(e1));
  r.entry(version_langs, 0, 1033, static_cast<std::uint32_t>(e2));
  r.entry(version_langs, 1, 1031, static_cast<std::uint32_t>(e3));

  auto tree = parse_resource_tree(checked(build_pe(program_with_resources(r.bytes))));
  ASSERT_TRUE(tree) << error_of(tree);
  ResourceTree want;
  // EF BF BD is U+FFFD in UTF-8. The literal is split before `b` because a hex escape takes every
  // hex digit that follows, and `b` is one.
  want[ResourceName::text("ICON")][ResourceName::text("a\xEF\xBF\xBD" "b")][1033] = {"icon-bytes", 1252};
  // The key 0x00AB0010 keeps its low 16 bits, 0x0010, which is type 16.
  want[ResourceName::id(16)][ResourceName::id(1)][1033] = {"ver-1033", 0};
  want[ResourceName::id(16)][ResourceName::id(1)][1031] = {"ver-1031", 0};
  EXPECT_EQ(*tree, want);
}

TEST(ResourceTreeReader, RepeatedKeysMergeAndALaterLanguageReplaces) {
  RawResources r;
  std::size_t root = r.directory(0, 2);
  std::size_t t1 = r.directory(0, 1);
  std::size_t t2 = r.directory(0, 2);
  std::size_t n1 = r.directory(0, 1);
  std::size_t n2 = r.directory(0, 1);
  std::size_t n3 = r.directory(0, 1);
  // The three blobs differ, so the result shows which data entry won. The sizes 5, 6 and 5 given
  // below are the lengths of these texts.
  std::size_t a = r.blob("first"), b = r.blob("second"), c = r.blob("other");
  std::size_t ea = r.data_entry(kResourceRva + static_cast<std::uint32_t>(a), 5);
  std::size_t eb = r.data_entry(kResourceRva + static_cast<std::uint32_t>(b), 6);
  std::size_t ec = r.data_entry(kResourceRva + static_cast<std::uint32_t>(c), 5);
  auto dir = [](std::size_t at) { return static_cast<std::uint32_t>(at) | 0x80000000u; };
  r.entry(root, 0, 3, dir(t1));
  r.entry(root, 1, 3, dir(t2));  // type 3 again
  r.entry(t1, 0, 7, dir(n1));
  r.entry(t2, 0, 7, dir(n2));  // name 7 again: languages join
  r.entry(t2, 1, 8, dir(n3));
  r.entry(n1, 0, 1033, static_cast<std::uint32_t>(ea));
  r.entry(n2, 0, 1033, static_cast<std::uint32_t>(eb));  // replaces "first"
  r.entry(n3, 0, 9, static_cast<std::uint32_t>(ec));
  auto tree = parse_resource_tree(checked(build_pe(program_with_resources(r.bytes))));
  ASSERT_TRUE(tree) << error_of(tree);
  ResourceTree want;
  // Both entries for type 3 land in one map slot, and so do both for name 7. Language 1033 under
  // it is then met twice, first with "first" and later with "second", and the later one stays.
  // Name 8 appears only under the second type entry and must survive the merge.
  want[ResourceName::id(3)][ResourceName::id(7)][1033] = {"second", 0};
  want[ResourceName::id(3)][ResourceName::id(8)][9] = {"other", 0};
  EXPECT_EQ(*tree, want);
}

// A root of `named` + `ids` entries, all pointing at one type directory.
std::string wide_root(std::uint16_t named, std::uint16_t ids) {
  // Sharing one small subtree among thousands of root entries keeps the program small while the
  // root's entry count reaches the limit.
  RawResources r;
  std::size_t root = r.directory(named, ids);
  std::size_t types = r.directory(0, 1);
  std::size_t names = r.directory(0, 1);
  std::size_t blob = r.blob("x");
  std::size_t entry = r.data_entry(kResourceRva + static_cast<std::uint32_t>(blob), 1);
  std::size_t text = r.string(u"T");
  for (std::size_t i = 0; i < std::size_t{named} + ids; ++i) {
    // Named entries take the low indexes and share one text, so they merge into one key when read.
    // A numbered entry uses its own index as the key, so those stay distinct: with 96 named
    // entries the first number is 96.
    std::uint32_t key = i < named ? static_cast<std::uint32_t>(text) | 0x80000000u : static_cast<std::uint32_t>(i);
    r.entry(root, i, key, static_cast<std::uint32_t>(types) | 0x80000000u);
  }
  r.entry(types, 0, 1, static_cast<std::uint32_t>(names) | 0x80000000u);
  r.entry(names, 0, 1033, static_cast<std::uint32_t>(entry));
  return r.bytes;
}

TEST(ResourceTreeReader, ReadsADirectoryOf4096EntriesAndRefuses4097) {
  // 96 + 4000 = 4096 is the largest count accepted. The limit covers named and numbered entries
  // together.
  auto read = parse_resource_tree(checked(build_pe(program_with_resources(wide_root(96, 4000)))));
  ASSERT_TRUE(read) << error_of(read);
  EXPECT_EQ(read->size(), 4001u);  // the 96 named entries share one text
  // One more named entry makes 4097. It repeats an existing key, so the refusal depends on the
  // claimed count and not on how many distinct keys result.
  auto refused = parse_resource_tree(checked(build_pe(program_with_resources(wide_root(97, 4000)))));
  EXPECT_EQ(error_of(refused), "a resource directory claims more than 4096 entries");
}

TEST(ResourceTreeReader, RefusesMalformedTreesWithTheirMessages) {
  // Sets the bit that marks an entry's target as a directory.
  auto dir = [](std::size_t at) { return static_cast<std::uint32_t>(at) | 0x80000000u; };
  struct Case {
    std::string name;
    RawResources r;
    std::string message;
  };
  std::vector<Case> cases;
  {
    // A type entry pointing straight at data.
    RawResources r = one_leaf(3, 1, 1033, "data");
    // The target's high bit is clear, which says "data" at the type level, where the reader
    // accepts nothing but a directory.
    r.entry(0, 0, 3, 16 + 16 + 16 + 4);
    cases.push_back({"type at data", r, "a resource directory entry points at data too early"});
  }
  {
    RawResources r = one_leaf(3, 1, 1033, "data");
    // 16 + 8 is where `one_leaf` put the types directory, so this replaces its single entry and
    // leaves the root intact.
    r.entry(16 + 8, 0, 1, 16 + 16 + 16 + 4);  // the name level, at data
    cases.push_back({"name at data", r, "a resource directory entry points at data too early"});
  }
  {
    // The data is valid, the language key is a text.
    RawResources r = one_leaf(3, 1, 1033, "data");
    std::size_t text = r.string(u"en");
    // 16 + 8 + 16 + 8 = 48 is the names directory, whose entry carries the language key. The
    // target, 3 * 24 + 4 = 76, is the data entry behind the four bytes of "data", so the key is
    // the sole thing wrong.
    r.entry(16 + 8 + 16 + 8, 0, static_cast<std::uint32_t>(text) | 0x80000000u, 16 * 3 + 8 * 3 + 4);
    cases.push_back({"text language", r, "a resource language is a name, not a number"});
  }
  {
    RawResources r = one_leaf(3, 1, 1033, "data");
    std::size_t deeper = r.directory(0, 0);
    // Type, name and language are the three levels. A language entry with the directory bit set
    // would open a fourth, which is refused although the directory it points at is empty.
    r.entry(16 + 8 + 16 + 8, 0, 1033, dir(deeper));
    cases.push_back({"fourth level", r, "the resource tree is deeper than three levels"});
  }
  {
    RawResources r;
    std::size_t root = r.directory(0, 1);
    std::size_t types = r.directory(0, 1);
    std::size_t names = r.directory(0, 1);
    // The start address is inside the resource section, so the address lookup succeeds and the
    // size check has to catch this one.
    std::size_t entry = r.data_entry(kResourceRva, 0x10000);  // far more than the file holds
    r.entry(root, 0, 3, dir(types));
    r.entry(types, 0, 1, dir(names));
    r.entry(names, 0, 1033, static_cast<std::uint32_t>(entry));
    cases.push_back({"past the end", r, "a resource runs past the end of the exe"});
  }
  {
    RawResources r;
    std::size_t root = r.directory(0, 1);
    std::size_t types = r.directory(0, 1);
    std::size_t names = r.directory(0, 1);
    // Here the size is harmless and the address lookup itself fails. Its message reaches the
    // caller unchanged.
    std::size_t entry = r.data_entry(0x90000, 1);
    r.entry(root, 0, 3, dir(types));
    r.entry(types, 0, 1, dir(names));
    r.entry(names, 0, 1033, static_cast<std::uint32_t>(entry));
    cases.push_back({"no section", r, "address 0x90000 is in no section"});
  }
  for (const Case& c : cases) {
    auto tree = parse_resource_tree(checked(build_pe(program_with_resources(c.r.bytes))));
    // `error_of` gives "(no error)" for a tree that was read, so a case wrongly accepted fails
    // with its name and the loop goes on.
    EXPECT_EQ(error_of(tree), c.message) << c.name;
  }
}

TEST(ResourceTreeReader, DataInAVirtualTailReadsFromTheFileWhenTheBytesAreThere) {
  // The resource section's virtual size is larger than its raw data; an RVA
  // in that tail maps past the section's raw bytes.
  RawResources r;
  std::size_t root = r.directory(0, 1);
  std::size_t types = r.directory(0, 1);
  std::size_t names = r.directory(0, 1);
  const std::uint32_t tail_rva = kResourceRva + 0x200 + 0x10;  // raw data is one 0x200 block
  std::size_t entry = r.data_entry(tail_rva, 4);
  r.entry(root, 0, 3, static_cast<std::uint32_t>(types) | 0x80000000u);
  r.entry(types, 0, 1, static_cast<std::uint32_t>(names) | 0x80000000u);
  r.entry(names, 0, 1033, static_cast<std::uint32_t>(entry));
  PeSpec s = program_with_resources(r.bytes);
  // Section 1 is the resource section, after .text. A virtual size of 0x800 covers the address at
  // 0x210, so the lookup finds a section although the raw data ends at 0x200.
  s.sections[1].virtual_size = 0x800;
  // The address now maps to a file position past the last byte, so the read is refused because of
  // the file's end, not the section's.
  auto short_file = parse_resource_tree(checked(build_pe(s)));
  EXPECT_EQ(error_of(short_file), "a resource runs past the end of the exe");
  // The appended bytes follow the 0x200 raw block directly. Sixteen dots fill 0x200 to 0x20F, so
  // TAIL starts at 0x210, the very offset the data entry names.
  s.appended = std::string(0x10, '.') + "TAIL";
  auto tree = parse_resource_tree(checked(build_pe(s)));
  ASSERT_TRUE(tree) << error_of(tree);
  EXPECT_EQ(tree->at(ResourceName::id(3)).at(ResourceName::id(1)).at(1033).bytes, "TAIL");
}

// ---- Writing the section ---------------------------------------------------

// The writer refuses `spec`'s program with `message` and changes no byte.
void expect_refused(const PeSpec& spec, const std::string& message) {
  // The original is kept apart because the writer works on the image in place. Comparing the bytes
  // afterwards proves that a refusal comes before any edit, so a caller can go on using the image.
  const std::string original = build_pe(spec);
  PeImage image = checked(original);
  auto r = write_resource_section(image, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, message);
  EXPECT_EQ(image.bytes, original);
}

PeSpec plain_program() {
  PeSpec s;
  s.sections.push_back({".text", 0, std::string(0x300, '\x90')});
  // The virtual size, 0x1800, is far larger than the 0x20 raw bytes. A writer that placed the next
  // section by raw size would overlap .data in memory.
  s.sections.push_back({".data", 0x1800, std::string(0x20, 'd')});
  return s;
}

TEST(ResourceSectionWriter, AnEmptyTreeGivesA16ByteRootAndUpdatedHeaders) {
  PeSpec s = plain_program();
  PeImage image = checked(build_pe(s));
  // The file size and the initialized-data total must be taken before the write, since both change
  // in place.
  const std::size_t old_size = image.bytes.size();
  const std::uint32_t old_initialized = u32(image.bytes, image.optional_header + 8);
  ASSERT_TRUE(write_resource_section(image, {}));
  const std::string& b = image.bytes;
  // Section headers are 40 bytes each; the new one is third, after .text and .data.
  const std::size_t h = image.section_table + 40 * 2;
  // The parsed count in the image and the count in the bytes are separate copies, and the writer
  // has to update both.
  EXPECT_EQ(image.section_count, 3);
  EXPECT_EQ(u16(b, image.signature + 6), 3);
  EXPECT_EQ(b.substr(h, 8), std::string(".rsrc\0\0\0", 8));
  EXPECT_EQ(u32(b, h + 8), 16u);                       // VirtualSize
  // 0x2000 + 0x1800 = 0x3800, rounded up to the section alignment of 0x1000, gives 0x4000.
  EXPECT_EQ(u32(b, h + 12), 0x4000u);                  // after .data's 0x1800 bytes at 0x2000
  EXPECT_EQ(u32(b, h + 16), 0x200u);                   // one FileAlignment
  EXPECT_EQ(u32(b, h + 20), old_size);                 // already aligned
  EXPECT_EQ(u32(b, h + 36), 0x40000040u);
  EXPECT_EQ(b.size(), old_size + 0x200);
  EXPECT_EQ(b.substr(old_size, 16), std::string(16, '\0'));  // no entries
  // The total grows by the section's padded size in the file, 0x200, and not by the 16 bytes it
  // uses.
  EXPECT_EQ(u32(b, image.optional_header + 8), old_initialized + 0x200);
  // The section ends in memory at 0x4010, which rounds up to 0x5000.
  EXPECT_EQ(u32(b, image.optional_header + 56), 0x5000u);  // SizeOfImage
  // A data directory entry is 8 bytes and resources are entry 2, so the address is at 16 and the
  // size at 20. The size is the unpadded 16 bytes.
  EXPECT_EQ(u32(b, image.data_directories + 16), 0x4000u);
  EXPECT_EQ(u32(b, image.data_directories + 20), 16u);
  // The sum depends on the other header fields, so it can be right only if it is computed after
  // they are written. The function skips the field itself, so it can be run again on the finished
  // bytes.
  EXPECT_EQ(u32(b, image.optional_header + 64), pe_checksum(b, image.optional_header + 64));
  auto back = parse_resource_tree(image);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->empty());
}

TEST(ResourceSectionWriter, ASignedProgramIsRefusedWithNothingChanged) {
  // A certificate position alone makes the program count as signed, even with a size of 0.
  for (std::uint32_t size : {0u, 0x1000u}) {
    PeSpec s = plain_program();
    s.certificate_pos = 0x9000;
    s.certificate_size = size;
    expect_refused(s, "the exe is signed; changing it would break the signature");
  }
}

TEST(ResourceSectionWriter, NeedsRoomForOneMoreSectionHeaderExactlyEqualIsEnough) {
  PeSpec s = plain_program();
  // Two headers are present and the writer adds a third, so the headers have to reach the end of
  // 40 * 3 bytes of table.
  const std::uint32_t needed = testing::section_table_pos(s) + 40 * 3;
  s.size_of_headers = needed;
  s.file_alignment = 0x10;  // so the headers may end anywhere
  PeImage fits = checked(build_pe(s));
  EXPECT_TRUE(write_resource_section(fits, {}));
  // One byte less and the new header would run past the declared end of the headers.
  s.size_of_headers = needed - 1;
  expect_refused(s, "the exe has no room for another section header");
}

TEST(ResourceSectionWriter, EachPassRenamesTheCurrentRsrcAndGrowsTheFile) {
  RawResources r = one_leaf(16, 1, 1033, "old");
  PeImage image = checked(build_pe(program_with_resources(r.bytes)));
  ResourceTree tree;
  tree[ResourceName::id(16)][ResourceName::id(1)][1033] = {"new", 0};
  std::vector<std::string> names;
  std::size_t last_size = image.bytes.size();
  // The second pass starts from the first one's output, so the section it renames is the one the
  // writer itself added.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(write_resource_section(image, tree));
    // The replaced section's bytes stay in the file under the new name, so a pass makes the file
    // longer even when the tree is the same.
    EXPECT_GT(image.bytes.size(), last_size);
    last_size = image.bytes.size();
  }
  for (std::size_t i = 0; i < image.section_count; ++i)
    names.push_back(image.bytes.substr(image.section_table + 40 * i, 8));
  // `.rsrcold` fills the 8-byte name field with no zero after it, and the same name may occur
  // twice. The shorter names are compared with their zero padding.
  std::vector<std::string> want = {std::string(".text\0\0\0", 8), ".rsrcold", ".rsrcold",
                                   std::string(".rsrc\0\0\0", 8)};
  EXPECT_EQ(names, want);
  auto back = parse_resource_tree(image);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, tree);
}

TEST(ResourceSectionWriter, AppendedDataStaysAndTheSectionFollowsIt) {
  PeSpec s = plain_program();
  // 0x123 is no multiple of the file alignment, so the writer has to pad between the appended data
  // and the new section.
  s.appended = std::string(0x123, 'A');
  PeImage image = checked(build_pe(s));
  const std::size_t data_end = image.bytes.size();
  ResourceTree tree;
  tree[ResourceName::id(24)][ResourceName::id(1)][1033] = {"manifest", 0};
  ASSERT_TRUE(write_resource_section(image, tree));
  EXPECT_EQ(image.bytes.substr(data_end - 0x123, 0x123), std::string(0x123, 'A'));
  const std::size_t h = image.section_table + 40 * 2;
  // Rounds the old file end up to the next multiple of 0x200; an end already on a multiple stays
  // where it is.
  EXPECT_EQ(u32(image.bytes, h + 20), (data_end + 0x1FF) / 0x200 * 0x200);
  EXPECT_EQ(*parse_resource_tree(image), tree);
}

TEST(ResourceSectionWriter, LaysOutKeysInOrderAndSharesStrings) {
  ResourceTree tree;
  // The keys go in as 1, app, ICON, the reverse of the order expected in the section, so the
  // checks below cannot pass by keeping the order of insertion.
  tree[ResourceName::id(1)][ResourceName::text("app")][0] = {"one", 7};
  tree[ResourceName::text("app")][ResourceName::text("ICON")][1033] = {"two", 0};
  tree[ResourceName::text("ICON")][ResourceName::id(5)][1033] = {"three", 0};
  // The section's address is needed while building because data entries store addresses, not
  // offsets. The checks subtract 0x7000 to get back to positions in `b`.
  auto section = build_resource_section(tree, 0x7000);
  ASSERT_TRUE(section);
  const std::string& b = *section;
  // Root: two named entries, one id entry; ICON < app < 1.
  EXPECT_EQ(u16(b, 12), 2);
  EXPECT_EQ(u16(b, 14), 1);
  // A text is stored as a 16-bit count of UTF-16 units followed by the units, with no closing
  // zero. The key field must have its high bit set and holds the offset in its other 31 bits.
  auto text_at = [&](std::uint32_t field) {
    EXPECT_TRUE(field & 0x80000000u);
    std::size_t at = field & 0x7FFFFFFF;
    std::vector<std::uint16_t> units(u16(b, at));
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = u16(b, at + 2 + 2 * i);
    return utf8_from_utf16(units);
  };
  // Entries start after the 16-byte directory header and take 8 bytes: keys at 16, 24 and 32,
  // targets at 20, 28 and 36. ICON comes before app because capital letters have lower code units.
  EXPECT_EQ(text_at(u32(b, 16)), "ICON");
  EXPECT_EQ(text_at(u32(b, 24)), "app");
  EXPECT_EQ(u32(b, 32), 1u);
  // Directories: root (16 + 24), three type dirs (3 * 24), three name dirs
  // (3 * 24), three data entries (48): strings begin at 232, types first.
  EXPECT_EQ(u32(b, 16) & 0x7FFFFFFF, 232u);            // "ICON" as a type
  // "ICON" takes 2 bytes of count and 4 * 2 of text, so "app" starts 10 bytes later, at 242.
  EXPECT_EQ(u32(b, 24) & 0x7FFFFFFF, 232u + 2 + 8);    // "app" as a type
  // The name "ICON" of type app and the name "app" of type 1 reuse them.
  const std::size_t app_dir = u32(b, 28) & 0x7FFFFFFF;
  // The root's third entry has its target at 36: the type directory of number 1, whose name is
  // "app".
  const std::size_t one_dir = u32(b, 36) & 0x7FFFFFFF;
  EXPECT_EQ(u32(b, app_dir + 16) & 0x7FFFFFFF, 232u);
  EXPECT_EQ(u32(b, one_dir + 16) & 0x7FFFFFFF, 232u + 10);
  // Data: each at a multiple of 8, the data entry holding RVA, size and code page.
  const std::size_t first_entry = 16 + 24 + 72 + 72;
  for (int i = 0; i < 3; ++i) {
    std::uint32_t rva = u32(b, first_entry + 16 * i);
    EXPECT_EQ((rva - 0x7000) % 8, 0u);
  }
  // Leaves in type order: ICON/5, app/ICON, 1/app (code page 7).
  EXPECT_EQ(u32(b, first_entry + 32 + 8), 7u);
  // The third data entry belongs to type 1. Taking the rest of the section from its data on shows
  // both the right bytes and the absence of padding at the end.
  EXPECT_EQ(b.substr(u32(b, first_entry + 32) - 0x7000), "one");  // nothing after the last data
}

TEST(ResourceSectionWriter, RichTreesReadBackUnchangedInBothKinds) {
  ResourceTree tree;
  tree[ResourceName::id(3)][ResourceName::id(1)][1033] = {std::string(300, '\x01'), 0};
  // A resource with no bytes is still a leaf and must come back as one, not vanish.
  tree[ResourceName::id(3)][ResourceName::id(2)][1033] = {"", 0};
  tree[ResourceName::id(14)][ResourceName::text("MAINICON")][1033] = {"group", 0};
  // The name mixes two-byte UTF-8 letters with a character beyond 16 bits, so it needs a surrogate
  // pair in the section and has to be joined again when read.
  tree[ResourceName::text("CUSTOM")][ResourceName::text("\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xAE")][0] = {"emoji", 65001};
  tree[ResourceName::id(16)][ResourceName::id(1)][1033] = {"v", 0};
  tree[ResourceName::id(16)][ResourceName::id(1)][1031] = {"w", 0};
  for (bool plus : {false, true}) {
    PeImage image = checked(build_pe(program_with_resources(one_leaf(3, 1, 1033, "old").bytes, plus)));
    ASSERT_TRUE(write_resource_section(image, tree));
    // Parses the written bytes afresh, so the tree is found through the headers as stored and not
    // through positions the writer left in `image`.
    auto again = check_pe_headers(image.bytes);
    ASSERT_TRUE(again);
    auto back = parse_resource_tree(*again);
    ASSERT_TRUE(back) << error_of(back);
    EXPECT_EQ(*back, tree);
  }
}

TEST(PeChecksum, CountsWordsFoldsCarriesAndSkipsItsOwnField) {
  // 0x0201 + 0x0003 (the odd last byte) + length 3.
  EXPECT_EQ(pe_checksum(std::string("\x01\x02\x03", 3), 100), 0x0204u + 3);
  // Carries fold back in: 0xFFFF + 0x0002 = 0x10001 -> 0x0002.
  EXPECT_EQ(pe_checksum(std::string("\xFF\xFF\x02\x00", 4), 100), 0x0002u + 4);
  // The four bytes of the field count as zero.
  EXPECT_EQ(pe_checksum(std::string("\x01\x00\xAA\xBB\xCC\xDD\x02\x00", 8), 2), 0x0003u + 8);
  // The same words around a zeroed field give the same sum as with AA BB CC DD in it, so an old
  // checksum need not be cleared first.
  EXPECT_EQ(pe_checksum(std::string("\x01\x00\x00\x00\x00\x00\x02\x00", 8), 2), 0x0003u + 8);
}

// ---- The version block -----------------------------------------------------

TEST(GameVersion, AcceptsOneToFourNumbersAndRefusesTheRestWithOneMessage) {
  struct Ok {
    std::string text;
    GameVersion want;
  } ok[] = {
      {"1.2", {1, 2, 0, 0}},
      {"7", {7, 0, 0, 0}},
      {"65535.0.0.65535", {65535, 0, 0, 65535}},
      {"01.002.3.0004", {1, 2, 3, 4}},
  };
  for (const auto& c : ok) {
    auto v = parse_game_version(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.want) << c.text;
  }
  // Covers one past the largest number, a fifth number, empty parts at the start, middle and end,
  // signs, a space, a letter, and a number too large for 32 bits.
  for (std::string bad : {"65536", "1.2.3.4.5", "", "1..2", "1.", ".1", "+1", " 1", "1.x", "1.-2", "99999999999"}) {
    auto v = parse_game_version(bad);
    ASSERT_FALSE(v) << bad;
    EXPECT_EQ(v.error().message, "game.json: version \"" + bad +
                                     "\" must be one to four whole numbers from 0 to 65535 joined by dots, like "
                                     "\"1.2.0\"");
  }
  // The version is quoted inside the message, so a quote or backslash in it is escaped.
  EXPECT_EQ(parse_game_version("a\"b\\").error().message,
            "game.json: version \"a\\\"b\\\\\" must be one to four whole numbers from 0 to 65535 joined by dots, "
            "like \"1.2.0\"");
}

// One node of the version block as read back. `length` counts the node's bytes with its children;
// `value_length` counts UTF-16 units when `type` is 1 and bytes when it is 0.
struct Node {
  std::uint16_t length = 0, value_length = 0, type = 0;
  std::string key;
  std::string value;
  std::size_t value_at = 0;  // from the node's start
  std::vector<Node> children;
};

// Reads one node at `at`; padding is checked to be zero bytes.
Node read_node(const std::string& b, std::size_t at) {
  // Reads the three 16-bit fields, the zero-ended key, the value and then the children by
  // recursion. Padding is measured from the node's own start, and a mismatch is recorded without
  // stopping the walk.
  Node n;
  n.length = u16(b, at);
  n.value_length = u16(b, at + 2);
  n.type = u16(b, at + 4);
  std::vector<std::uint16_t> units;
  std::size_t p = at + 6;
  while (u16(b, p) != 0) {
    units.push_back(u16(b, p));
    p += 2;
  }
  p += 2;
  n.key = utf8_from_utf16(units);
  while ((p - at) % 4) EXPECT_EQ(b[p++], '\0');
  // Text values are counted in 16-bit units, so their byte size is twice the stored number.
  std::size_t value_bytes = n.type == 1 ? 2u * n.value_length : n.value_length;
  n.value_at = p - at;
  n.value = b.substr(p, value_bytes);
  p += value_bytes;
  // Children have no count; they fill the node up to its length. Zero bytes that align a child
  // come before it and are not part of the previous child's length, so they are skipped at the top
  // of the loop.
  while (p < at + n.length) {
    while ((p - at) % 4) EXPECT_EQ(b[p++], '\0');
    Node child = read_node(b, p);
    p += child.length;
    n.children.push_back(std::move(child));
  }
  // The last child has to end exactly where its parent does; trailing padding counted in the
  // parent's length would show up here.
  EXPECT_EQ(p, at + n.length);
  return n;
}

TEST(VersionBlock, HasTheNodesOfTheFormatWithTheGamesTexts) {
  VersionInfo info;
  info.strings = {{"ProductName", "Space Race"}, {"CompanyName", ""}, {"ab", "x"}, {"abc", "y"}};
  info.version = *parse_game_version("1.2");
  auto block = build_version_block(info);
  ASSERT_TRUE(block) << block.error().message;
  const std::string& b = *block;
  Node root = read_node(b, 0);
  EXPECT_EQ(root.length, b.size());  // no zero bytes after the last child
  EXPECT_NE(b.back(), '\0');
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  EXPECT_EQ(root.type, 0);
  EXPECT_EQ(root.value_length, 52);
  ASSERT_EQ(root.value.size(), 52u);
  const std::uint32_t fixed_want[13] = {0xFEEF04BD, 0x00010000, 0x00010002, 0, 0x00010002, 0,
                                        0x3F,       0,          0x00040004, 1, 0,          0, 0};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(u32(root.value, 4 * i), fixed_want[i]) << i;
  ASSERT_EQ(root.children.size(), 2u);
  const Node& sfi = root.children[0];
  EXPECT_EQ(sfi.key, "StringFileInfo");
  EXPECT_EQ(sfi.type, 1);
  EXPECT_EQ(sfi.value_length, 0);
  ASSERT_EQ(sfi.children.size(), 1u);
  const Node& table = sfi.children[0];
  EXPECT_EQ(table.key, "040904B0");
  ASSERT_EQ(table.children.size(), 4u);
  const Node& product = table.children[0];
  EXPECT_EQ(product.key, "ProductName");
  EXPECT_EQ(product.type, 1);
  // Ten letters plus the closing zero make 11 units, 22 bytes.
  EXPECT_EQ(product.value_length, 11);  // "Space Race" and its zero
  EXPECT_EQ(product.value, utf16z_bytes("Space Race"));
  const Node& empty = table.children[1];
  // An empty text is kept as an entry whose value is just the closing zero: one unit, two bytes.
  EXPECT_EQ(empty.value_length, 1);
  EXPECT_EQ(empty.value, std::string(2, '\0'));
  // "ab" and its zero end at byte 12, a multiple of 4: the value follows at
  // once; "abc" ends at 14 and is padded to 16.
  EXPECT_EQ(table.children[2].value_at, 12u);
  EXPECT_EQ(table.children[3].value_at, 16u);
  const Node& vfi = root.children[1];
  EXPECT_EQ(vfi.key, "VarFileInfo");
  ASSERT_EQ(vfi.children.size(), 1u);
  const Node& var = vfi.children[0];
  EXPECT_EQ(var.key, "Translation");
  EXPECT_EQ(var.type, 0);
  EXPECT_EQ(var.value_length, 4);
  // Two little-endian 16-bit numbers, 0x0409 and 0x04B0: the same language and code page that the
  // string table's key spells as 040904B0.
  EXPECT_EQ(var.value, std::string("\x09\x04\xB0\x04", 4));
}

TEST(VersionBlock, AnEmptyListStillHasAStringTableAndOverlongTextsAreRefused) {
  auto block = build_version_block({});
  ASSERT_TRUE(block);
  Node root = read_node(*block, 0);
  ASSERT_EQ(root.children.size(), 2u);
  // The string table is written even with no strings to hold, so a reader finds the same nesting
  // as in a full block.
  ASSERT_EQ(root.children[0].children.size(), 1u);
  EXPECT_EQ(root.children[0].children[0].key, "040904B0");
  EXPECT_TRUE(root.children[0].children[0].children.empty());
  EXPECT_EQ(u32(root.value, 8), 0u);  // version 0.0.0.0

  VersionInfo huge;
  // 40000 letters take 80000 bytes in UTF-16, more than the 65535 a node's 16-bit length can
  // express, so the builder must refuse and not let the length wrap.
  huge.strings = {{"FileDescription", std::string(40000, 'x')}};
  auto refused = build_version_block(huge);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("the version texts are too long")) << refused.error().message;
}

TEST(VersionBlock, Utf16zBytesEncodeSurrogatePairsAndEndWithZero) {
  EXPECT_EQ(utf16z_bytes(""), std::string(2, '\0'));
  // The explicit length is needed because the expected bytes contain zeros, at which a plain
  // literal would be cut off.
  EXPECT_EQ(utf16z_bytes("A\xC3\xA9"), std::string("A\0\xE9\0\0\0", 6));
  // U+1F3AE less 0x10000 is 0xF3AE. Its upper ten bits give 0xD83C and its lower ten 0xDFAE, each
  // stored low byte first.
  EXPECT_EQ(utf16z_bytes("\xF0\x9F\x8E\xAE"), std::string("\x3C\xD8\xAE\xDF\0\0", 6));
  EXPECT_EQ(utf16z_bytes("\xFF"), std::string("\xFD\xFF\0\0", 4));  // not UTF-8
}

}  // namespace
}  // namespace hv::play
