// Stands in for the agent program in the chat's tests. Each start claims
// the next numbered script in HALVERN_FAKE_AGENT_DIR (0.script, 1.script,
// …), runs it and records every line it reads in <n>.record. Script lines:
//   out <line>       write the line to standard output
//   err <text>       write the text to standard error
//   read             read one line
//   expect <type>    read lines until one of that "type"
//   sleep <ms>       pause
//   exit <code>      end at once
//   mark             create <n>.mark, to show the lines before were written
//   close-out        close standard output, keeping standard error open
// After the last line it reads until its input ends, then exits 0.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::ofstream record_file;

bool read_recorded(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  record_file << line << '\n';
  record_file.flush();
  return true;
}

}  // namespace

int main() {
  const char* dir = std::getenv("HALVERN_FAKE_AGENT_DIR");
  if (!dir) {
    std::fprintf(stderr, "HALVERN_FAKE_AGENT_DIR is not set\n");
    return 2;
  }
  int n = 0;
  for (;; ++n) {
    std::string claim = std::string(dir) + "/" + std::to_string(n) + ".claimed";
    int fd = ::open(claim.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      ::close(fd);
      break;
    }
    if (n > 1000) return 2;
  }
  std::string base = std::string(dir) + "/" + std::to_string(n);
  record_file.open(base + ".record", std::ios::binary);
  std::ifstream script(base + ".script");
  std::string step, line;
  while (std::getline(script, step)) {
    std::string word = step.substr(0, step.find(' '));
    std::string rest = step.size() > word.size() ? step.substr(word.size() + 1) : "";
    if (word == "out") {
      std::cout << rest << '\n' << std::flush;
    } else if (word == "err") {
      std::cerr << rest << '\n' << std::flush;
    } else if (word == "read") {
      if (!read_recorded(line)) return 0;
    } else if (word == "expect") {
      std::string want = "\"type\":\"" + rest + "\"";
      do {
        if (!read_recorded(line)) return 0;
      } while (line.find(want) == std::string::npos);
    } else if (word == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
    } else if (word == "mark") {
      std::ofstream(base + ".mark") << "";
    } else if (word == "close-out") {
      std::cout.flush();
      ::close(STDOUT_FILENO);
    } else if (word == "exit") {
      return std::atoi(rest.c_str());
    }
  }
  while (read_recorded(line)) {
  }
  return 0;
}
