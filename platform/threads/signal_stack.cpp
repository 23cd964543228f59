#include "platform/threads/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace hv {
namespace {

// Owns one thread's stack: mapped with an inaccessible page below it, so a
// handler that overruns it faults instead of writing into other memory.
class SignalStack {
 public:
  ~SignalStack() {
    if (!base_) return;
    // Stop the system from using it first, unless something else replaced it.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == usable()) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
    }
    ::munmap(base_, mapped_);
  }

  bool install() {
    if (base_) return true;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return true;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t size = (kSignalStackBytes + page - 1) / page * page;
    void* base = ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) return false;
    ::mprotect(base, page, PROT_NONE);
    base_ = base;
    mapped_ = size + page;
    guard_ = page;
    stack_t ss{};
    ss.ss_sp = usable();
    ss.ss_size = size;
    if (::sigaltstack(&ss, nullptr) != 0) {
      ::munmap(base_, mapped_);
      base_ = nullptr;
      return false;
    }
    return true;
  }

 private:
  void* usable() const { return static_cast<char*>(base_) + guard_; }

  void* base_ = nullptr;
  std::size_t mapped_ = 0;
  std::size_t guard_ = 0;
};

}  // namespace

bool ensure_signal_stack() {
  thread_local SignalStack stack;
  return stack.install();
}

}  // namespace hv
