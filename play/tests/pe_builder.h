/*
 * Turns a PeSpec into the bytes of a program: build_pe fills a zeroed header area, appends the
 * sections one after another and writes each one's header as it goes. The small position functions
 * work out offsets from the same spec, so a test can find a field that build_pe wrote.
 * RawResources builds the content of a resource section by appending to one string, and each
 * append returns its offset for use in later entries. A directory reserves its entries when it is
 * made, and they are filled in once the offsets they point to are known. program_with_resources
 * joins the two at a fixed address.
 */
#pragma once
// Small Windows programs written byte by byte, for the PE toolkit's tests:
// a DOS header, the PE headers and the sections a test asks for.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "play/pe/pe_image.h"

namespace hv::play::testing {

struct PeSection {
  std::string name;           // up to 8 bytes
  std::uint32_t virtual_size = 0;  // 0: the raw size
  std::string raw;            // placed at the next file alignment
  std::uint32_t characteristics = 0x40000040;
};

// The values go into the headers as they are, without checks, so a test can also describe a
// program that does not hold together.
struct PeSpec {
  bool plus = true;  // PE32+ (else PE32)
  std::uint16_t subsystem = 3;
  std::uint32_t e_lfanew = 0x80;
  std::uint32_t file_alignment = 0x200;
  std::uint32_t section_alignment = 0x1000;
  // Must have room for the section table. With the defaults for PE32+ the table starts at 128 + 24
  // + 240 = 392, and 1024 bytes leave room for 15 section headers of 40 bytes.
  std::uint32_t size_of_headers = 0x400;
  std::vector<PeSection> sections;
  // Data directories 2 (resources) and 4 (certificates).
  std::uint32_t resource_rva = 0, resource_size = 0;
  // A position in the file and not an RVA, unlike the resource directory's address.
  std::uint32_t certificate_pos = 0, certificate_size = 0;
  std::string appended;  // bytes after the last section
};

// Both sizes include 16 data directories of 8 bytes: 112 + 128 for PE32+ and 96 + 128 for PE32.
inline std::uint32_t optional_header_size(const PeSpec& s) { return s.plus ? 240 : 224; }
// The 24 bytes are the 4-byte signature and the 20-byte COFF header.
inline std::uint32_t optional_header_pos(const PeSpec& s) { return s.e_lfanew + 24; }
inline std::uint32_t data_directories_pos(const PeSpec& s) { return s.e_lfanew + (s.plus ? 136 : 120); }
inline std::uint32_t section_table_pos(const PeSpec& s) { return s.e_lfanew + 24 + optional_header_size(s); }

// The RVA and file position the i-th section gets.
inline std::uint32_t section_rva(const PeSpec& s, std::size_t i) {
  // The first section begins one alignment step into the image, which leaves the space before it
  // to the headers.
  std::uint32_t rva = s.section_alignment;
  for (std::size_t k = 0; k < i; ++k) {
    std::uint32_t size = s.sections[k].virtual_size ? s.sections[k].virtual_size
                                                    : static_cast<std::uint32_t>(s.sections[k].raw.size());
    // Each size is rounded up to whole alignment steps: 0x1001 bytes take 0x2000. An empty section
    // counts as one byte and so still takes a step, which keeps addresses distinct. For `i` equal
    // to the number of sections the result is the end of the image.
    rva += (std::max<std::uint32_t>(size, 1) + s.section_alignment - 1) / s.section_alignment * s.section_alignment;
  }
  return rva;
}

inline std::string build_pe(const PeSpec& s) {
  auto align = [](std::size_t v, std::size_t a) { return (v + a - 1) / a * a; };
  std::string f(s.size_of_headers, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  write_u32_at(f, 60, s.e_lfanew);
  // The length is given because the two zero bytes belong to the signature and would otherwise end
  // the string.
  f.replace(s.e_lfanew, 4, std::string("PE\0\0", 4));
  const std::size_t coff = s.e_lfanew + 4;
  write_u16_at(f, coff, s.plus ? 0x8664 : 0x14C);
  write_u16_at(f, coff + 2, static_cast<std::uint16_t>(s.sections.size()));
  write_u16_at(f, coff + 16, static_cast<std::uint16_t>(optional_header_size(s)));
  write_u16_at(f, coff + 18, 0x0022);
  const std::size_t opt = optional_header_pos(s);
  write_u16_at(f, opt, s.plus ? 0x20B : 0x10B);
  write_u32_at(f, opt + 16, section_rva(s, 0));  // entry point
  write_u32_at(f, opt + 32, s.section_alignment);
  write_u32_at(f, opt + 36, s.file_alignment);
  write_u16_at(f, opt + 40, 6);  // OS version
  write_u16_at(f, opt + 48, 6);  // subsystem version
  write_u32_at(f, opt + 60, s.size_of_headers);
  write_u16_at(f, opt + 68, s.subsystem);
  write_u32_at(f, opt + (s.plus ? 108 : 92), 16);  // NumberOfRvaAndSizes
  const std::size_t dirs = data_directories_pos(s);
  // Directory entries are 8 bytes each, so number 2 is at offset 16 and number 4 at offset 32.
  write_u32_at(f, dirs + 16, s.resource_rva);
  write_u32_at(f, dirs + 20, s.resource_size);
  write_u32_at(f, dirs + 32, s.certificate_pos);
  write_u32_at(f, dirs + 36, s.certificate_size);
  std::uint32_t initialized = 0;
  for (std::size_t i = 0; i < s.sections.size(); ++i) {
    const PeSection& sec = s.sections[i];
    // With the defaults, a first section of 16 bytes is placed at 0x400 and padded to 0x200 bytes,
    // so the next one starts at 0x600.
    const std::size_t pos = align(f.size(), s.file_alignment);
    const std::uint32_t raw_size = static_cast<std::uint32_t>(align(sec.raw.size(), s.file_alignment));
    f.resize(pos, '\0');
    f += sec.raw;
    f.resize(pos + raw_size, '\0');
    const std::size_t h = section_table_pos(s) + kSectionHeaderSize * i;
    std::string name = sec.name;
    // Shorter names are filled with zeros and longer ones are cut. The name must be exactly 8
    // bytes, or the replace would shift everything behind it.
    name.resize(8, '\0');
    f.replace(h, 8, name);
    write_u32_at(f, h + 8, sec.virtual_size ? sec.virtual_size : static_cast<std::uint32_t>(sec.raw.size()));
    write_u32_at(f, h + 12, section_rva(s, i));
    write_u32_at(f, h + 16, raw_size);
    write_u32_at(f, h + 20, static_cast<std::uint32_t>(pos));
    write_u32_at(f, h + 36, sec.characteristics);
    initialized += raw_size;
  }
  write_u32_at(f, opt + 8, initialized);
  write_u32_at(f, opt + 56, section_rva(s, s.sections.size()));
  // Added after the last section's padding and counted in no header.
  f += s.appended;
  return f;
}

// A resource section written by hand: directories, entries and data
// entries at offsets the test chooses.
struct RawResources {
  std::string bytes;

  std::size_t directory(std::uint16_t named, std::uint16_t ids) {
    std::size_t at = bytes.size();
    // A 16-byte header and 8 bytes for each entry, all zero until entry() fills them in.
    bytes.resize(at + 16 + 8 * (std::size_t{named} + ids), '\0');
    write_u16_at(bytes, at + 12, named);
    write_u16_at(bytes, at + 14, ids);
    return at;
  }
  // Both values are written unchanged. Where the PE format uses the high bit, to mark a name given
  // as a string or an offset that leads to a subdirectory, the caller has to set it.
  void entry(std::size_t dir, std::size_t i, std::uint32_t name, std::uint32_t offset) {
    write_u32_at(bytes, dir + 16 + 8 * i, name);
    write_u32_at(bytes, dir + 16 + 8 * i + 4, offset);
  }
  // `rva` is an address in the image and not an offset in `bytes`: for a blob it is the section's
  // RVA plus the offset that blob() returned.
  std::size_t data_entry(std::uint32_t rva, std::uint32_t size, std::uint32_t code_page = 0) {
    std::size_t at = bytes.size();
    bytes.resize(at + 16, '\0');
    write_u32_at(bytes, at, rva);
    write_u32_at(bytes, at + 4, size);
    write_u32_at(bytes, at + 8, code_page);
    return at;
  }
  // The length in front counts UTF-16 units, and no terminator follows.
  std::size_t string(const std::u16string& text) {
    std::size_t at = bytes.size();
    bytes.resize(at + 2 + 2 * text.size(), '\0');
    write_u16_at(bytes, at, static_cast<std::uint16_t>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) write_u16_at(bytes, at + 2 + 2 * i, text[i]);
    return at;
  }
  std::size_t blob(const std::string& data) {
    std::size_t at = bytes.size();
    bytes += data;
    return at;
  }
};

// The RVA of the ".rsrc" section of program_with_resources.
inline constexpr std::uint32_t kResourceRva = 0x2000;

// A console program whose second section (".rsrc" at kResourceRva) holds
// `resources`, pointed at by data directory 2.
inline PeSpec program_with_resources(const std::string& resources, bool plus = true) {
  PeSpec s;
  s.plus = plus;
  // These 16 bytes take one alignment step, so the next section lands at 0x1000 + 0x1000 =
  // kResourceRva. Data entries can rely on that address before the program is built.
  s.sections.push_back({".text", 0, std::string(16, '\xC3')});
  s.sections.push_back({".rsrc", 0, resources});
  s.resource_rva = section_rva(s, 1);
  s.resource_size = static_cast<std::uint32_t>(resources.size());
  return s;
}

}  // namespace hv::play::testing
