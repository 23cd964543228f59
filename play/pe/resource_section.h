#pragma once
// Writes a resource tree back as a new ".rsrc" section at the end of the
// file. The old section stays in place under the name ".rsrcold".

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "play/pe/pe_image.h"
#include "play/pe/resource_tree.h"

namespace hv::play {

// The bytes of a resource section for `tree` placed at `section_rva`.
Result<std::string> build_resource_section(const ResourceTree& tree, std::uint32_t section_rva);

// Appends the section, points data directory 2 at it and updates the
// headers and the checksum. Nothing changes when it fails.
Status write_resource_section(PeImage& image, const ResourceTree& tree);

// The PE checksum of a finished file whose CheckSum field lies at
// `checksum_pos`: 16-bit words with the carry folded in, the field counted
// as zero, plus the file's length.
std::uint32_t pe_checksum(std::string_view bytes, std::size_t checksum_pos);

}  // namespace hv::play
