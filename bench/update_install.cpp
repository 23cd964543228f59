// The self-update's install path and the Go archive's checked unpack,
// each beside the plain tools doing the same work. Files live in memory
// (/dev/shm when there is one): the stage's flush to disk is a durability
// cost that cp does not pay, and disk speed is not what is measured here.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "bench/bench_size.h"
#include "platform/net/loopback.h"
#include "platform/os/process.h"
#include "player/toolchain/toolchain_steps.h"
#include "player/update/apply.h"
#include "player/update/staging.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The process number in the name keeps two runs at the same time apart, and a folder left under
// the same name is emptied first. The caller owns the folder: both fixtures remove theirs in the
// destructor.
fs::path bench_folder(std::string_view name) {
  fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  fs::path dir = base / ("hv-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Bytes that compress a little, like program code.
void write_release_bytes(const fs::path& path, std::size_t size) {
  // A fixed seed gives the same bytes in each run, so the figures of two runs can be compared.
  std::mt19937_64 rng(7);
  std::string block(1 << 20, '\0');
  std::ofstream out(path, std::ios::binary);
  for (std::size_t done = 0; done < size; done += block.size()) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      // The mask clears the upper half of each byte: 0xA7 becomes 0x07. Four random bits are left
      // in eight, which is what a compressor can gain on.
      std::uint64_t v = rng() & 0x0f0f0f0f0f0f0f0fULL;
      std::memcpy(block.data() + i, &v, 8);
    }
    // A size that is no multiple of the block gets a short last write: 2.5 MiB goes out as 1, 1
    // and 0.5 MiB.
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
  }
}

// sha256sum prints 64 hex digits and then the file's name, so the first 64 characters are the
// digest. The result is empty when the tool could not be run.
std::string file_sha256(const fs::path& path) {
  auto run = hv::run_captured({.program = "sha256sum", .args = {path.string()}});
  return run ? run->out.substr(0, 64) : std::string();
}

// Serves one file to every request, straight from the page cache.
class FileServer {
 public:
  explicit FileServer(fs::path file) : file_(std::move(file)) {
    auto listener = hv::net::listen_loopback(0);
    if (!listener) return;
    listener_ = std::move(*listener);
    // Started in the constructor's body, when every member is initialised, stopping_ among them
    // although it is declared after the thread.
    thread_ = std::thread([this] { serve(); });
  }
  // The flag goes up before the listener is shut down, so that the loop sees it once accept
  // returns. The join comes before the members that the thread uses are destroyed.
  ~FileServer() {
    stopping_ = true;
    hv::net::shut_down_listener(listener_.socket);
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.local.port); }

 private:
  // Takes one connection at a time and never looks at the path asked for. A failed accept ends the
  // thread; another kind of accept error goes round again and so reads stopping_ anew.
  void serve() {
    while (!stopping_) {
      auto conn = hv::net::accept_connection(listener_);
      if (!conn) {
        if (conn.error() == hv::net::AcceptFailure::Failed) return;
        continue;
      }
      std::string head;
      char buf[4096];
      // A request may arrive in pieces. The search runs over all that was gathered, so a blank
      // line split between two receives is still found.
      while (head.find("\r\n\r\n") == std::string::npos) {
        auto n = hv::net::receive(conn->socket, buf, sizeof buf, std::chrono::seconds(5));
        if (!n || *n == 0) break;
        head.append(buf, *n);
      }
      int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      ::fstat(fd, &st);
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          std::to_string(st.st_size) + "\r\nConnection: close\r\n\r\n";
      if (hv::net::send_all(conn->socket, reply)) {
        off_t offset = 0;
        // sendfile may send less than it was asked for; it moves offset on by what it sent, and
        // the loop asks for the rest.
        while (offset < st.st_size)
          if (::sendfile(conn->socket.fd(), fd, &offset, static_cast<std::size_t>(st.st_size - offset)) <= 0) break;
      }
      ::close(fd);
      // Only the sending side is closed, then input is read until the client closes too. Closing a
      // socket with unread input can reset the connection and cost the client the end of the file.
      hv::net::shut_down_sending(conn->socket);
      while (true) {
        auto n = hv::net::receive(conn->socket, buf, sizeof buf, std::chrono::seconds(5));
        if (!n || *n == 0) break;
      }
    }
  }
  fs::path file_;
  hv::net::Listener listener_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

std::string base64_text(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a closing NUL, which does not belong in the JSON: 3 bytes need 4
  // characters and the NUL, so 5 are reserved and 4 returned.
  out.pop_back();
  return out;
}

// A release of one program, its manifest signed with a key made here.
struct ReleaseFixture {
  // Members are initialised in this order, and release is built from dir, so dir has to stay
  // first.
  fs::path dir = bench_folder("update");
  fs::path release = dir / "served";
  std::size_t size = hv::bench::size<std::size_t>(200u << 20, 1u << 20);
  std::string digest;
  hv::player::UpdateKey key;
  std::string manifest;
  ReleaseFixture() {
    write_release_bytes(release, size);
    digest = file_sha256(release);
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // A negative result means that libsodium could not start; the manifest then stays empty.
    if (sodium_init() < 0) return;
    crypto_sign_keypair(key.bytes.data(), sk);
    // The payload states the file's size and digest, so the file is written and hashed before
    // this. The job in BM_UpdateStageAndInstall repeats the same values and has to be changed
    // along with them.
    std::string payload = R"({"release":2,"platform":"linux-x86_64","files":[{"name":"halvernplay","size":)" +
                          std::to_string(size) + R"(,"sha256":")" + digest + R"("}]})";
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), sk);
    // The payload travels as base64, so its quotes need no escaping and the signed bytes come back
    // exactly.
    manifest = R"({"signed":")" + base64_text(payload) + R"(","signature":")" + base64_text(sig) + "\"}";
  }
  ~ReleaseFixture() { fs::remove_all(dir); }
};

void BM_UpdateStageAndInstall(benchmark::State& state) {
  ReleaseFixture f;
  // Declared after the fixture and so destroyed before it: the serving thread has ended when the
  // folder is removed.
  FileServer server(f.release);
  hv::player::UpdateJob job;
  job.base_url = server.url();
  job.update_dir = f.dir / "update";
  job.install_dir = f.dir / "install";
  job.payload = {2, "linux-x86_64", {{"halvernplay", f.size, f.digest}}};
  job.manifest_text = f.manifest;
  job.own_release = 1;
  job.update_key = f.key;
  for (auto _ : state) {
    // Each iteration installs into an empty folder; emptying it lies outside the measured span.
    fs::remove_all(job.install_dir);
    fs::create_directories(job.install_dir);
    hv::player::UpdateProgress progress;
    auto begin = Clock::now();
    hv::Status staged = hv::player::download_update_files(job, progress);
    // The apply's own checks (a second hash of the staged file) and the move.
    auto applied = hv::player::apply_staged_update(job.install_dir, job.update_dir, job.own_release, job.update_key);
    auto end = Clock::now();
    // An apply that succeeds without having applied anything counts as a failure too, since its
    // time would say nothing about an install.
    if (!staged || !applied || !std::holds_alternative<hv::player::Applied>(*applied)) {
      state.SkipWithError(!staged    ? staged.error().message.c_str()
                          : !applied ? applied.error().message.c_str()
                                     : "nothing staged");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}

void BM_Sha256sumAndCp(benchmark::State& state) {
  ReleaseFixture f;
  fs::path copy = f.dir / "copy";
  for (auto _ : state) {
    // With the old copy gone, cp creates a new file each time instead of overwriting one.
    fs::remove(copy);
    auto begin = Clock::now();
    auto hashed = hv::run_captured({.program = "sha256sum", .args = {f.release.string()}});
    // The two tools run one after the other, and the time includes starting both processes.
    auto copied = hv::run_captured({.program = "cp", .args = {f.release.string(), copy.string()}});
    auto end = Clock::now();
    if (!hashed || !copied || hashed->status != 0 || copied->status != 0) {
      state.SkipWithError("sha256sum or cp failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}

// A Go-like archive: a top folder "go" with files of 1 MiB, 200 MB packed.
struct ArchiveFixture {
  fs::path dir = bench_folder("unpack");
  fs::path archive = dir / "go.tar.gz";
  std::uint64_t packed = 0;
  ArchiveFixture() {
    // 400 files of 1 MiB are 400 MiB before packing; with four random bits in each byte, gzip
    // brings them to about half.
    std::size_t files = hv::bench::size<std::size_t>(400, 2);
    ::archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_filter_option(a, "gzip", "compression-level", "1");
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, archive.c_str());
    std::mt19937_64 rng(11);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < files; ++i) {
      for (std::size_t j = 0; j < block.size(); j += 8) {
        std::uint64_t v = rng() & 0x0f0f0f0f0f0f0f0fULL;
        std::memcpy(block.data() + j, &v, 8);
      }
      archive_entry* e = archive_entry_new();
      // File 23 becomes go/pkg/3/file23. Only regular files get entries, so whoever unpacks must
      // make the folders.
      std::string name = "go/pkg/" + std::to_string(i % 20) + "/file" + std::to_string(i);
      archive_entry_set_pathname(e, name.c_str());
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      // Needed before the header is written, because tar stores an entry's size ahead of its data.
      archive_entry_set_size(e, static_cast<la_int64_t>(block.size()));
      archive_write_header(a, e);
      archive_write_data(a, block.data(), block.size());
      archive_entry_free(e);
    }
    // Closing writes out the end of the archive and of the gzip stream; the file's size is right
    // only after it.
    archive_write_close(a);
    archive_write_free(a);
    packed = fs::file_size(archive);
  }
  ~ArchiveFixture() { fs::remove_all(dir); }
};

void BM_GoArchiveCheckedUnpack(benchmark::State& state) {
  ArchiveFixture f;
  fs::path go_dir = f.dir / "Programs" / "Go";
  // Only the parent is made: the unpack starts with no Go folder in each iteration.
  fs::create_directories(go_dir.parent_path());
  for (auto _ : state) {
    fs::remove_all(go_dir);
    auto begin = Clock::now();
    hv::Status unpacked = hv::player::unpack_go_archive(f.archive, go_dir);
    auto end = Clock::now();
    if (!unpacked) {
      state.SkipWithError(unpacked.error().message.c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
  // The rate counts packed bytes, as BM_TarXzf does, so the two can be compared directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.packed));
}

void BM_TarXzf(benchmark::State& state) {
  ArchiveFixture f;
  fs::path into = f.dir / "tar";
  for (auto _ : state) {
    fs::remove_all(into);
    // tar does not create the folder given with -C, so it is made anew before the clock starts.
    fs::create_directories(into);
    auto begin = Clock::now();
    auto run = hv::run_captured({.program = "tar", .args = {"-xzf", f.archive.string(), "-C", into.string()}});
    auto end = Clock::now();
    if (!run || run->status != 0) {
      state.SkipWithError("tar -xzf failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.packed));
}

}  // namespace

// Manual time makes the library report what SetIterationTime was given, which leaves out the
// clearing of folders between iterations.
BENCHMARK(BM_UpdateStageAndInstall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));
BENCHMARK(BM_Sha256sumAndCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));
BENCHMARK(BM_GoArchiveCheckedUnpack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(3));
BENCHMARK(BM_TarXzf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(3));

BENCHMARK_MAIN();
