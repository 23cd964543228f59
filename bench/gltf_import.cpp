// glTF import and the vertex bake.
//
// Import speed is buffer data per second (goal: at least 200 MB/s), on the
// 2CylinderEngine sample model and on a GLB of about 200 MB of buffers that
// the benchmark writes. The bake is timed per 100,000 vertices, on the
// worker pool and on one thread.
//
// Image import is timed on the sample model with six images (five PNG, one
// JPEG, 256 to 1024 pixels a side) against stb_image decoding the same
// files to RGBA8 in the same run (goal: import at most 1.5 times the
// decoding); the ratio is printed at the end. Both run with the worker pool
// started, as in the program (see main).
//
// The real-world set imports every .gltf and .glb file of Debian's
// assimp-testmodels (which `make bench` installs), then cut and bit-flipped
// copies of each model file and of the files it references. Each import must
// end in a model or one error text; a crash ends the program, and an import
// that runs longer than a minute aborts it with the file's name.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "asset/bake/bake.h"
#include "asset/load/glb.h"
#include "asset/load/document.h"
#include "asset/load/import_gltf.h"
#include "platform/threads/pool.h"
#include "bench/bench_size.h"
#include "bench/figures.h"

namespace hv::bench {
std::uint64_t stb_decode_rgba8(std::string_view bytes);
}

namespace {

namespace fs = std::filesystem;
using namespace hv::asset;

const fs::path kModels = "/usr/share/assimp/models";
const fs::path kEngine = kModels / "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
const fs::path kImagesModel = kModels / "glTF2/ClearCoat-glTF/ClearCoatTest.gltf";

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put_u32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

template <class T>
void append(std::string& bin, const std::vector<T>& v) {
  bin.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

struct LargeGlb {
  std::string bytes;
  std::size_t buffer_bytes = 0;
};

// About 200 MB of buffers: primitives of `vertices` vertices each with
// positions, normals, texture coordinates and 32-bit indices (36 bytes a
// vertex), as many as make up 200 MB.
LargeGlb make_large_glb(std::uint32_t vertices) {
  {
    const std::uint64_t per_prim = std::uint64_t{vertices} * 36;
    const int kPrims = static_cast<int>((200000000 + per_prim - 1) / per_prim);
    const std::uint32_t kVerts = vertices;
    std::string bin;
    std::string views, accessors, meshes, nodes, scene;
    int view = 0;
    auto add_view = [&](std::size_t offset, std::size_t length) {
      views += std::string(view ? "," : "") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
               ",\"byteLength\":" + std::to_string(length) + "}";
      return view++;
    };
    auto add_accessor = [&](int v, int type, std::uint32_t count, const char* t) {
      accessors += std::string(accessors.empty() ? "" : ",") + "{\"bufferView\":" + std::to_string(v) +
                   ",\"componentType\":" + std::to_string(type) + ",\"count\":" + std::to_string(count) +
                   ",\"type\":\"" + t + "\"}";
    };
    for (int p = 0; p < kPrims; ++p) {
      std::vector<Vec3> pos(kVerts), nrm(kVerts);
      std::vector<Vec2> uv(kVerts);
      std::vector<std::uint32_t> idx(kVerts);
      for (std::uint32_t i = 0; i < kVerts; ++i) {
        const float f = static_cast<float>(i);
        pos[i] = {f * 0.001f, static_cast<float>(p), f * 0.002f};
        nrm[i] = {0, 1, 0};
        uv[i] = {f / kVerts, 0.5f};
        idx[i] = (i * 7u) % kVerts;
      }
      const int base = view;
      std::size_t at = bin.size();
      append(bin, pos);
      add_view(at, bin.size() - at);
      at = bin.size();
      append(bin, nrm);
      add_view(at, bin.size() - at);
      at = bin.size();
      append(bin, uv);
      add_view(at, bin.size() - at);
      at = bin.size();
      append(bin, idx);
      add_view(at, bin.size() - at);
      add_accessor(base, 5126, kVerts, "VEC3");
      add_accessor(base + 1, 5126, kVerts, "VEC3");
      add_accessor(base + 2, 5126, kVerts, "VEC2");
      add_accessor(base + 3, 5125, kVerts, "SCALAR");
      const std::string a = std::to_string(p * 4);
      meshes += std::string(p ? "," : "") + "{\"primitives\":[{\"attributes\":{\"POSITION\":" + a +
                ",\"NORMAL\":" + std::to_string(p * 4 + 1) + ",\"TEXCOORD_0\":" + std::to_string(p * 4 + 2) +
                "},\"indices\":" + std::to_string(p * 4 + 3) + "}]}";
      nodes += std::string(p ? "," : "") + "{\"mesh\":" + std::to_string(p) + "}";
      scene += std::string(p ? "," : "") + std::to_string(p);
    }
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) +
                       "}],\"bufferViews\":[" + views + "],\"accessors\":[" + accessors + "],\"meshes\":[" + meshes +
                       "],\"nodes\":[" + nodes + "],\"scenes\":[{\"nodes\":[" + scene + "]}],\"scene\":0}";
    while (json.size() % 4) json += ' ';
    LargeGlb out;
    out.buffer_bytes = bin.size();
    out.bytes = "glTF";
    put_u32(out.bytes, 2);
    put_u32(out.bytes, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    put_u32(out.bytes, static_cast<std::uint32_t>(json.size()));
    put_u32(out.bytes, 0x4E4F534A);
    out.bytes += json;
    put_u32(out.bytes, static_cast<std::uint32_t>(bin.size()));
    put_u32(out.bytes, 0x004E4942);
    out.bytes += bin;
    return out;
  }
}

const LargeGlb& large_glb(std::uint32_t vertices) {
  static std::map<std::uint32_t, LargeGlb> made;
  auto it = made.find(vertices);
  if (it == made.end()) it = made.emplace(vertices, make_large_glb(vertices)).first;
  return it->second;
}

void import_loop(benchmark::State& state, const std::string& bytes, std::size_t buffer_bytes,
                 const std::optional<fs::path>& dir) {
  for (auto _ : state) {
    ImportResult<ImportedModel> model = import_gltf(bytes, dir);
    if (!model) {
      state.SkipWithError(model.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(model->meshes.data());
  }
  state.counters["buffer_MB/s"] = benchmark::Counter(static_cast<double>(buffer_bytes) / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

// Debian's sample models are installed by `make bench`, not by `make test`:
// a tiny run without them passes once over an empty loop and says so, where
// the full run reports them missing.
void models_missing(benchmark::State& state, const char* what) {
  if (!hv::bench::smoke()) {
    state.SkipWithError(what);
    return;
  }
  state.SetLabel("skipped: no sample models (make bench installs them)");
  for (auto _ : state) {
  }
}

void BM_Import2CylinderEngine(benchmark::State& state) {
  const std::string bytes = read_all(kEngine);
  auto parts = hv::asset::gltf::split_glb(bytes);
  if (bytes.empty() || !parts || !parts->bin) {
    models_missing(state, "2CylinderEngine.glb not found: make bench installs assimp-testmodels");
    return;
  }
  import_loop(state, bytes, parts->bin->size(), kEngine.parent_path());
}
BENCHMARK(BM_Import2CylinderEngine)->Unit(benchmark::kMillisecond);

// Argument: vertices per primitive. Lists of a million vertices are large
// enough to be filled through large pages.
void BM_ImportLargeGlb(benchmark::State& state) {
  const LargeGlb& glb = large_glb(static_cast<std::uint32_t>(state.range(0)));
  import_loop(state, glb.bytes, glb.buffer_bytes, std::nullopt);
  state.counters["buffer_MB"] = static_cast<double>(glb.buffer_bytes) / 1e6;
}
BENCHMARK(BM_ImportLargeGlb)->Arg(hv::bench::size(200000, 1000))->Arg(hv::bench::size(1000000, 2000))->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

// The whole import of the model with images (its meshes take a small part).
void BM_ImportModelWithImages(benchmark::State& state) {
  const std::string bytes = read_all(kImagesModel);
  if (bytes.empty()) {
    models_missing(state, "ClearCoatTest.gltf not found: make bench installs assimp-testmodels");
    return;
  }
  std::uint64_t pixel_bytes = 0;
  for (auto _ : state) {
    ImportResult<ImportedModel> model = import_gltf(bytes, kImagesModel.parent_path());
    if (!model) {
      state.SkipWithError(model.error().message.c_str());
      return;
    }
    pixel_bytes = 0;
    for (const ImportedImage& image : model->images) pixel_bytes += image.pixels.size();
    benchmark::DoNotOptimize(model->images.data());
  }
  state.counters["rgba_MB"] = static_cast<double>(pixel_bytes) / 1e6;
}
BENCHMARK(BM_ImportModelWithImages)->Unit(benchmark::kMillisecond);

// The baseline: each image file of the same model read and decoded to RGBA8
// by stb_image.
void BM_StbDecodeSameImages(benchmark::State& state) {
  auto doc = hv::asset::gltf::read_document(read_all(kImagesModel));
  if (!doc || doc->images.empty()) {
    models_missing(state, "ClearCoatTest.gltf not found: make bench installs assimp-testmodels");
    return;
  }
  std::uint64_t pixel_bytes = 0;
  for (auto _ : state) {
    pixel_bytes = 0;
    for (const auto& image : doc->images) {
      const std::uint64_t n = hv::bench::stb_decode_rgba8(read_all(kImagesModel.parent_path() / image.uri.value_or("")));
      if (n == 0) {
        state.SkipWithError("stb_image cannot decode an image of the model");
        return;
      }
      pixel_bytes += n;
    }
  }
  state.counters["rgba_MB"] = static_cast<double>(pixel_bytes) / 1e6;
}
BENCHMARK(BM_StbDecodeSameImages)->Unit(benchmark::kMillisecond);

// The baseline of the machine: the buffer bytes of the large GLB (200,000
// vertices a primitive) copied into one fresh list the size of what its import makes (positions, normals,
// texture coordinates, colours and indices). Fresh memory costs a page
// fault per page, which dominates on some virtual machines.
void BM_FreshMemoryBaseline(benchmark::State& state) {
  const LargeGlb& glb = large_glb(200000);
  const std::size_t out_bytes = glb.buffer_bytes / 36 * 48;  // 36 bytes per vertex in, 48 out
  for (auto _ : state) {
    std::vector<char> out(out_bytes);
    std::memcpy(out.data(), glb.bytes.data() + glb.bytes.size() - glb.buffer_bytes, glb.buffer_bytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["buffer_MB/s"] = benchmark::Counter(static_cast<double>(glb.buffer_bytes) / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FreshMemoryBaseline)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

// 100,000 vertices in one mesh, skinned over 4 joints of a posed skeleton,
// or carried rigidly by a posed node.
ImportedModel bake_model_of(bool skinned) {
  ImportedModel m;
  m.nodes.resize(5);
  for (std::uint32_t i = 1; i < 5; ++i) {
    m.nodes[i].parent = i - 1;
    m.nodes[i].translation = {0, 1, 0};
    m.nodes[i].rotation = {0, 0, 0.0998f, 0.995f};
  }
  m.skins.push_back({{1, 2, 3, 4}, std::vector<Mat4>(4, kIdentity4)});
  ImportedMesh mesh;
  for (int i = 0; i < 100000; ++i) {
    const float f = static_cast<float>(i);
    mesh.positions.push_back({std::sin(f), f * 0.0001f, std::cos(f)});
    mesh.normals.push_back({std::sin(f), 0, std::cos(f)});
    if (skinned) {
      mesh.joints.push_back({static_cast<std::uint16_t>(i % 4), static_cast<std::uint16_t>((i + 1) % 4), 0, 0});
      mesh.weights.push_back({0.7f, 0.3f, 0, 0});
    }
  }
  mesh.node = 4;
  if (skinned) mesh.skin = 0;
  m.meshes.push_back(std::move(mesh));
  return m;
}

void BM_Bake100kVertices(benchmark::State& state) {
  const bool skinned = state.range(0) != 0;
  const bool parallel = state.range(1) != 0;
  const ImportedModel m = bake_model_of(skinned);
  Pose pose = rest_pose(m);
  pose[2].rotation = {0.2f, 0, 0, 0.98f};
  for (auto _ : state) {
    std::vector<BakedMesh> out = parallel ? bake_model(m, pose) : bake_model_serial(m, pose);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(skinned ? "skinned" : "rigid") + (parallel ? ", worker pool" : ", one thread"));
}
BENCHMARK(BM_Bake100kVertices)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMicrosecond);

// --- the real-world set -------------------------------------------------

// Aborts the program when one import runs longer than a minute.
class Watchdog {
 public:
  Watchdog() : thread_([this] { watch(); }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }
  void start(std::string what) {
    {
      std::lock_guard lock(mutex_);
      what_ = std::move(what);
    }
    started_ = now();
  }
  void stop() { started_ = 0; }

 private:
  static std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void watch() {
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::int64_t s = started_;
      if (s != 0 && now() - s > 60000) {
        std::lock_guard lock(mutex_);
        std::fprintf(stderr, "import hangs: %s\n", what_.c_str());
        std::abort();
      }
    }
  }
  std::atomic<bool> done_{false};
  std::atomic<std::int64_t> started_{0};
  std::mutex mutex_;
  std::string what_;
  std::thread thread_;
};

struct Tally {
  int imported = 0, refused = 0;
};

void import_copy(Watchdog& dog, const std::string& what, std::string_view bytes, const fs::path& dir, Tally& tally) {
  dog.start(what);
  ImportResult<ImportedModel> r = import_gltf(bytes, dir);
  if (r) {
    // A model that imports is also posed and baked, as the loader would.
    for (std::size_t c = 0; c <= r->clips.size(); ++c) benchmark::DoNotOptimize(bake_model(*r, sample_clip(*r, c, 0.5f, true)));
    ++tally.imported;
  } else {
    if (r.error().message.empty()) {
      std::fprintf(stderr, "%s: an error without a text\n", what.c_str());
      std::abort();
    }
    ++tally.refused;
  }
  dog.stop();
}

// Cut at `cuts` places and one bit flipped at `flips` places, spread over the bytes.
std::vector<std::string> damaged_copies(const std::string& bytes, int cuts, int flips) {
  std::vector<std::string> out;
  if (bytes.empty()) return out;
  for (int i = 0; i < cuts; ++i) out.push_back(bytes.substr(0, bytes.size() * static_cast<std::size_t>(i) / cuts));
  for (int i = 0; i < flips; ++i) {
    std::string copy = bytes;
    const std::size_t at = (bytes.size() * static_cast<std::size_t>(i) / flips + static_cast<std::size_t>(i) * 7919) %
                           bytes.size();
    copy[at] = static_cast<char>(copy[at] ^ (1 << (i % 8)));
    out.push_back(std::move(copy));
  }
  return out;
}

void BM_RealWorldSet(benchmark::State& state) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(kModels, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string ext = it->path().extension().string();
    if (it->is_regular_file() && (ext == ".gltf" || ext == ".glb")) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    models_missing(state, "no models under /usr/share/assimp/models: make bench installs assimp-testmodels");
    return;
  }
  Watchdog dog;
  Tally whole, damaged;
  const fs::path scratch = fs::temp_directory_path() / ("hv-gltf-bench-" + std::to_string(::getpid()));
  for (auto _ : state) {
    whole = damaged = {};
    for (const fs::path& file : files) {
      const std::string rel = fs::relative(file, kModels).string();
      const std::string bytes = read_all(file);
      dog.start(rel);
      ImportResult<ImportedModel> r = import_gltf(bytes, file.parent_path());
      dog.stop();
      if (r) {
        ++whole.imported;
        std::fprintf(stderr, "  %s: %zu meshes, %zu images, %zu clips, %zu warnings\n", rel.c_str(), r->meshes.size(),
                     r->images.size(), r->clips.size(), r->warnings.size());
      } else {
        ++whole.refused;
        std::fprintf(stderr, "  %s: %s\n", rel.c_str(), r.error().message.c_str());
      }
      for (const std::string& copy : damaged_copies(bytes, 24, 96)) {
        import_copy(dog, rel + " (damaged)", copy, file.parent_path(), damaged);
      }
      // The files beside the model, damaged one at a time in a copy of its folder.
      fs::remove_all(scratch, ec);
      fs::create_directories(scratch);
      std::vector<fs::path> companions;
      for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (!entry.is_regular_file()) continue;
        fs::copy_file(entry.path(), scratch / entry.path().filename());
        const std::string ext = entry.path().extension().string();
        if (ext == ".bin" || ext == ".png" || ext == ".jpg" || ext == ".jpeg") companions.push_back(entry.path());
      }
      for (const fs::path& companion : companions) {
        const std::string original = read_all(companion);
        for (const std::string& copy : damaged_copies(original, 4, 8)) {
          std::ofstream(scratch / companion.filename(), std::ios::binary | std::ios::trunc) << copy;
          import_copy(dog, rel + " with damaged " + companion.filename().string(), bytes, scratch, damaged);
        }
        std::ofstream(scratch / companion.filename(), std::ios::binary | std::ios::trunc) << original;
      }
    }
  }
  fs::remove_all(scratch, ec);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["imported"] = whole.imported;
  state.counters["refused"] = whole.refused;
  state.counters["damaged_copies"] = damaged.imported + damaged.refused;
  state.counters["damaged_imported"] = damaged.imported;
}
BENCHMARK(BM_RealWorldSet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // The worker pool is started first, as in the program, where the first
  // model's bake starts it: from then on freed memory of up to 32 MB a block
  // stays mapped, so one import's pixel lists take the pages the last one
  // gave back instead of faulting in fresh ones (which on some virtual
  // machines costs more than the decoding).
  hv::global_pool();
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& figures) {
    const double import_ms = figures.ms("BM_ImportModelWithImages"), stb_ms = figures.ms("BM_StbDecodeSameImages");
    if (import_ms > 0 && stb_ms > 0) {
      std::printf("import of the model with images: %.2f ms; stb_image decoding its images: %.2f ms\n", import_ms,
                  stb_ms);
      std::printf("ratio image import / stb_image decoding: %.2fx (goal: at most 1.5x)\n", import_ms / stb_ms);
    }
  });
}
