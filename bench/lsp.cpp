// The language-server client's work: 200 MB of frames read from a child
// through the session's reader thread, beside the project's JSON reader on
// the same bodies in memory (goal: at least 0.8x its rate); 10,000
// diagnostics applied to a 100,000-line Go file (goal: under 20 ms) and the
// file's didChange built (goal: under 10 ms). The last lines give the
// figures.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_size.h"
#include "bench/figures.h"
#include "code/lsp/diagnostics.h"
#include "code/lsp/file_uri.h"
#include "code/lsp/session.h"
#include "code/workspace/language_servers.h"
#include "code/workspace/workspace.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace code = hv::code;
namespace fs = std::filesystem;

namespace {

// A server's usual traffic: diagnostics lists of a few entries, progress
// notes and completion answers, cycling.
std::vector<std::string> make_bodies(std::size_t total_bytes) {
  std::vector<std::string> out;
  std::size_t bytes = 0;
  char buf[2048];
  for (std::size_t i = 0; bytes < total_bytes; ++i) {
    int n = 0;
    switch (i % 3) {
      case 0:
        n = std::snprintf(buf, sizeof buf,
                          R"j({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"file:///home/u/My%%20Game/tools/cli/f%zu.go","version":%zu,"diagnostics":[{"range":{"start":{"line":%zu,"character":4},"end":{"line":%zu,"character":9}},"severity":1,"source":"compiler","message":"undefined: fooBar%zu"},{"range":{"start":{"line":3,"character":0},"end":{"line":3,"character":12}},"severity":2,"code":"unusedvar","message":"x declared and not used\nremove it or use it"}]}})j",
                          i, i, i % 5000, i % 5000, i);
        break;
      case 1:
        n = std::snprintf(buf, sizeof buf,
                          R"j({"jsonrpc":"2.0","method":"$/progress","params":{"token":"t%zu","value":{"kind":"report","message":"Loading packages… %zu/900","percentage":%zu}}})j",
                          i, i % 900, i % 100);
        break;
      default:
        n = std::snprintf(buf, sizeof buf,
                          R"j({"id":%zu,"jsonrpc":"2.0","result":{"isIncomplete":true,"items":[{"label":"Println","kind":3,"detail":"func(a ...any) (n int, err error)","sortText":"00000","filterText":"Println","insertTextFormat":1,"textEdit":{"range":{"start":{"line":6,"character":5},"end":{"line":6,"character":7}},"newText":"Println"}},{"label":"Printf","kind":3,"detail":"func(format string, a ...any) (n int, err error)","sortText":"00001","filterText":"Printf"}]}})j",
                          i);
    }
    out.emplace_back(buf, static_cast<std::size_t>(n));
    bytes += static_cast<std::size_t>(n);
  }
  return out;
}

struct Stream {
  std::vector<std::string> bodies;
  std::size_t body_bytes = 0;
  std::size_t frame_bytes = 0;
  fs::path dir;
};

const Stream& stream() {
  static const Stream s = [] {
    Stream out;
    out.bodies = make_bodies(hv::bench::size<std::size_t>(200'000'000, 2'000'000));
    std::string pattern = (fs::temp_directory_path() / "hv-bench-lsp-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    out.dir = pattern;
    fs::create_directories(out.dir / "bin");
    std::ofstream frames(out.dir / "frames", std::ios::binary);
    for (const std::string& b : out.bodies) {
      const std::string header = "Content-Length: " + std::to_string(b.size()) + "\r\n\r\n";
      frames << header << b;
      out.body_bytes += b.size();
      out.frame_bytes += header.size() + b.size();
    }
    // The server: the frames, as fast as a pipe takes them.
    std::ofstream server(out.dir / "bin" / "rust-analyzer");
    server << "#!/bin/sh\nexec /bin/cat '" << (out.dir / "frames").string() << "'\n";
    server.close();
    ::chmod((out.dir / "bin" / "rust-analyzer").c_str(), 0755);
    return out;
  }();
  return s;
}

void BM_JsonReaderInMemory(benchmark::State& state) {
  const Stream& s = stream();
  for (auto _ : state) {
    std::size_t values = 0;
    for (const std::string& body : s.bodies) {
      auto v = hv::json::parse(body);
      values += v.has_value();
      benchmark::DoNotOptimize(v);
    }
    if (values != s.bodies.size()) state.SkipWithError("a body did not parse");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.body_bytes));
}

void BM_FramesFromChild(benchmark::State& state) {
  const Stream& s = stream();
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (s.dir / "bin").c_str(), 1);
  for (auto _ : state) {
    auto session = code::LspSession::start(code::CodeLanguage::Rust, s.dir);
    if (!session) {
      state.SkipWithError(session.error().message.c_str());
      break;
    }
    std::size_t received = 0;
    // As the editor's frames take them: all that waits, then a pause.
    while (!session->inbox_ended()) {
      while (auto v = session->try_receive()) {
        ++received;
        benchmark::DoNotOptimize(*v);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (received != s.bodies.size()) {
      std::fprintf(stderr, "received %zu of %zu\n", received, s.bodies.size());
      state.SkipWithError("messages were lost");
    }
    session->shutdown();
  }
  ::setenv("PATH", old_path.c_str(), 1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.body_bytes));
}

// A 100,000-line Go file led by tabs, linked to a server.
struct GoFile {
  code::CodeDocument doc;
  hv::json::Value diagnostics;
};

const GoFile& go_file() {
  static const GoFile f = [] {
    GoFile out;
    const std::size_t lines = hv::bench::size<std::size_t>(100'000, 1'000);
    std::string text = "package big\n\nimport \"fmt\"\n\n";
    char buf[160];
    for (std::size_t i = 4; i < lines; ++i) {
      const int n = (i % 10 == 0)   ? std::snprintf(buf, sizeof buf, "func f%zu(v int) string {\n", i)
                    : (i % 10 == 9) ? std::snprintf(buf, sizeof buf, "}\n")
                                    : std::snprintf(buf, sizeof buf, "\t\tx%zu := fmt.Sprint(v, \"caf\xC3\xA9 %zu\") // 😀\n", i, i);
      text.append(buf, static_cast<std::size_t>(n));
    }
    out.doc = code::CodeDocument::from_file_text("tools/big/big.go", text, 1, {});
    const std::string path = "/home/u/My Game/tools/big/big.go";
    out.doc.server_link = code::LspDocumentLink{code::path_to_file_uri(path), path, {code::CodeLanguage::Go, "/home/u/My Game"}, 1, 7, out.doc.text};
    std::string list = "[";
    const std::size_t count = hv::bench::size<std::size_t>(10'000, 100);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t line = (count - i) * (lines / count) % lines;  // arriving out of order
      std::snprintf(buf, sizeof buf,
                    R"(%s{"range":{"start":{"line":%zu,"character":%zu},"end":{"line":%zu,"character":%zu}},"severity":%zu,"message":"problem %zu\nmore"})",
                    i ? "," : "", line, i % 20, line, i % 20 + 5, i % 3 + 1, i);
      list += buf;
    }
    list += "]";
    out.diagnostics = *hv::json::parse(list);
    return out;
  }();
  return f;
}

void BM_ApplyDiagnostics(benchmark::State& state) {
  const GoFile& f = go_file();
  for (auto _ : state) {
    const std::vector<code::LspDiagnostic> list = code::parse_lsp_diagnostics(f.diagnostics);
    std::vector<code::CodeProblem> problems = code::problems_from_diagnostics(f.doc, list);
    benchmark::DoNotOptimize(problems.data());
  }
}

void BM_BuildDidChange(benchmark::State& state) {
  const GoFile& f = go_file();
  for (auto _ : state) {
    // As the session frames it: the header beside the body, not copied in front.
    code::LspOutFrame frame = code::lsp_out_frame(code::did_change_message(f.doc));
    benchmark::DoNotOptimize(frame.body.data());
  }
}

BENCHMARK(BM_JsonReaderInMemory)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2.0));
BENCHMARK(BM_FramesFromChild)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2.0));
BENCHMARK(BM_ApplyDiagnostics)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_BuildDidChange)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

int main(int argc, char** argv) {
  (void)stream();
  (void)go_file();
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& figures) {
    const Stream& s = stream();
    const double mb = static_cast<double>(s.body_bytes) / 1e6;
    std::printf("frames: %zu messages, %.1f MB of bodies (%.1f MB with headers)\n", s.bodies.size(), mb,
                static_cast<double>(s.frame_bytes) / 1e6);
    const double memory_ms = figures.ms("BM_JsonReaderInMemory"), child_ms = figures.ms("BM_FramesFromChild");
    if (memory_ms > 0 && child_ms > 0) {
      const double memory = mb / (memory_ms * 1e-3), child = mb / (child_ms * 1e-3);
      std::printf("frames from a child: %.1f MB/s, JSON reader in memory: %.1f MB/s, ratio %.2fx (goal at least 0.8x)\n",
                  child, memory, child / memory);
    }
    const GoFile& f = go_file();
    std::printf("Go file: %zu lines, %zu diagnostics\n",
                static_cast<std::size_t>(f.doc.text.lines() - 1), f.diagnostics.size());
    std::printf("diagnostics applied: %.2f ms (goal under 20 ms)\n", figures.ms("BM_ApplyDiagnostics"));
    std::printf("didChange built: %.2f ms (goal under 10 ms)\n", figures.ms("BM_BuildDidChange"));
    std::error_code ec;
    fs::remove_all(s.dir, ec);
  });
}
