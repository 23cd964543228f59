#pragma once
// A Windows program (PE32 or PE32+) held in memory, with the header
// positions that the resource reader and writer need. All values are
// little-endian; every read is bounds-checked against the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::play {

struct PeImage {
  std::string bytes;  // the whole file
  std::uint32_t signature = 0;        // position of "PE\0\0"
  std::uint32_t optional_header = 0;  // signature + 24
  std::uint32_t data_directories = 0;
  std::uint32_t section_table = 0;
  std::uint16_t section_count = 0;
  std::uint32_t file_alignment = 0;
  std::uint32_t section_alignment = 0;
};

struct DataDirectory {
  std::uint32_t address = 0;
  std::uint32_t size = 0;
};

struct SectionHeader {
  std::uint32_t virtual_size = 0;
  std::uint32_t virtual_address = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_pointer = 0;
};

inline constexpr std::size_t kSectionHeaderSize = 40;

// Checks the headers and remembers their positions; takes the bytes.
Result<PeImage> check_pe_headers(std::string bytes);

// A value at a file position; a field that does not lie wholly inside the
// file fails with "the exe ends at <length> bytes, before offset <pos>".
Result<std::uint16_t> read_u16_at(std::string_view bytes, std::uint64_t pos);
Result<std::uint32_t> read_u32_at(std::string_view bytes, std::uint64_t pos);
void write_u16_at(std::string& bytes, std::size_t pos, std::uint16_t value);
void write_u32_at(std::string& bytes, std::size_t pos, std::uint32_t value);

Result<DataDirectory> read_data_directory(const PeImage& image, std::size_t index);
Result<SectionHeader> read_section_header(const PeImage& image, std::size_t index);

// The file position of an RVA: the first section (table order) whose virtual
// range, max(VirtualSize, SizeOfRawData) long, holds it.
Result<std::uint64_t> rva_to_file_position(const PeImage& image, std::uint32_t rva);

// Lower-case hexadecimal with a 0x prefix, as the messages show addresses.
std::string hex_text(std::uint64_t value);

}  // namespace hv::play
