// Stands in for a language server in the code editor's tests, installed on
// a test's PATH under the server's name. Each start claims the next number
// n in HALVERN_FAKE_LSP_DIR, writes "start <cwd> GOTMPDIR=<value or ->" as
// the first line of <n>.log and then the body of every frame it reads, one
// a line. It runs <name>.script from the same folder (name: the program's
// own file name), one step a line:
//   expect <method>     read frames until one with that method
//   reply <json>        answer the last expected frame: its id, "result"
//   reply-error <json>  the same with "error"
//   send <json>         a frame with this body
//   raw <text>          bytes as they are; \r \n \\ and \xNN escaped
//   repeat <n> <json>   n frames of this body, in one write
//   sleep <ms>          pause
//   exit <code>         end at once
//   stay                from now on, "exit" does not end it
// After the last step it reads frames until its input ends, leaving on an
// "exit" notification unless told to stay.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "json/text/reader.h"
#include "json/text/writer.h"

namespace {

std::ofstream log_file;
bool stay = false;

void write_all(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::exit(3);
    done += static_cast<std::size_t>(n);
  }
}

std::string frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

// One frame's body from standard input; false at its end.
bool read_frame(std::string& body) {
  std::string header;
  char c;
  while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) {
    if (::read(STDIN_FILENO, &c, 1) != 1) return false;
    header += c;
  }
  const std::size_t at = header.find("Content-Length: ");
  if (at == std::string::npos) return false;
  std::size_t n = std::stoul(header.substr(at + 16));
  body.assign(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(STDIN_FILENO, body.data() + got, n - got);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  log_file << body << '\n';
  log_file.flush();
  return true;
}

std::string method_of(const hv::json::Value& v) { return std::string(hv::json::string_member(v, "method")); }

// Reads frames until one with `method`; leaves on "exit" unless staying.
bool read_until(const std::string& method, hv::json::Value& last) {
  std::string body;
  while (read_frame(body)) {
    auto v = hv::json::parse(body);
    if (!v) continue;
    const std::string m = method_of(*v);
    if (m == method) {
      last = std::move(*v);
      return true;
    }
    if (m == "exit" && !stay) std::exit(0);
  }
  return false;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char e = text[++i];
    if (e == 'r') out += '\r';
    else if (e == 'n') out += '\n';
    else if (e == 'x' && i + 2 < text.size() + 1) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += e;
  }
  return out;
}

std::string answer(const hv::json::Value& request, const char* member, const std::string& json_text) {
  hv::json::Value reply = hv::json::Value::object();
  if (const hv::json::Value* id = request.find("id")) reply.set("id", *id);
  reply.set("jsonrpc", "2.0");
  auto value = hv::json::parse(json_text);
  reply.set(member, value ? std::move(*value) : hv::json::Value());
  return hv::json::to_text(reply);
}

}  // namespace

int main(int, char** argv) {
  const char* dir_env = std::getenv("HALVERN_FAKE_LSP_DIR");
  if (!dir_env) return 2;
  const std::filesystem::path dir(dir_env);
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  int n = 0;
  for (;; ++n) {
    const std::string claim = (dir / (std::to_string(n) + ".log")).string();
    const int fd = ::open(claim.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (fd >= 0) {
      ::close(fd);
      break;
    }
  }
  log_file.open(dir / (std::to_string(n) + ".log"), std::ios::app);
  const char* gotmpdir = std::getenv("GOTMPDIR");
  log_file << "start " << std::filesystem::current_path().string() << " GOTMPDIR=" << (gotmpdir ? gotmpdir : "-")
           << '\n';
  log_file.flush();

  std::ifstream script(dir / (name + ".script"));
  hv::json::Value last;
  std::string line;
  while (std::getline(script, line)) {
    std::istringstream words(line);
    std::string step;
    words >> step;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (step == "expect") {
      if (!read_until(rest, last)) return 0;
    } else if (step == "reply") {
      write_all(frame(answer(last, "result", rest)));
    } else if (step == "reply-error") {
      write_all(frame(answer(last, "error", rest)));
    } else if (step == "send") {
      write_all(frame(rest));
    } else if (step == "raw") {
      write_all(unescape(rest));
    } else if (step == "repeat") {
      std::istringstream r(rest);
      int count = 0;
      r >> count;
      std::string body;
      std::getline(r >> std::ws, body);
      std::string all;
      for (int i = 0; i < count; ++i) all += frame(body);
      write_all(all);
    } else if (step == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
    } else if (step == "exit") {
      return std::stoi(rest);
    } else if (step == "stay") {
      stay = true;
    }
  }
  hv::json::Value ignored;
  read_until("\x01never", ignored);
  return 0;
}
