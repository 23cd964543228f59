// Writes the glTF import fuzz target's seed models into the folder named
// on the command line.

#include <cstdio>
#include <fstream>

#include "fuzz/gltf_import_inputs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gltf_import_seeds <corpus folder>\n");
    return 2;
  }
  const hv::fuzz::fs::path dir = argv[1];
  std::error_code ec;
  hv::fuzz::fs::create_directories(dir, ec);
  for (const auto& [name, bytes] : hv::fuzz::seed_models()) {
    const hv::fuzz::fs::path path = dir / ("seed-" + name);
    const hv::fuzz::fs::path temporary = path.string() + ".tmp";
    std::ofstream(temporary, std::ios::binary) << bytes;
    hv::fuzz::fs::rename(temporary, path, ec);
    if (ec) {
      std::fprintf(stderr, "gltf_import_seeds: %s: %s\n", path.c_str(), ec.message().c_str());
      return 1;
    }
  }
  return 0;
}
