#include "platform/net/readiness.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/fs/files.h"

namespace hv::net {

Result<Readiness> Readiness::open() {
  Readiness r;
  r.set_ = Socket(::epoll_create1(EPOLL_CLOEXEC));
  if (!r.set_.valid()) return fail(system_error_text(errno));
  r.bell_ = Socket(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!r.bell_.valid()) return fail(system_error_text(errno));
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.ptr = nullptr;
  if (::epoll_ctl(r.set_.fd(), EPOLL_CTL_ADD, r.bell_.fd(), &e) != 0) return fail(system_error_text(errno));
  return r;
}

namespace {

Status epoll_watch(int set, int fd, void* key, uint32_t events) {
  epoll_event e{};
  e.events = events;
  e.data.ptr = key;
  // Modified when watched before, added otherwise.
  if (::epoll_ctl(set, EPOLL_CTL_MOD, fd, &e) == 0) return {};
  if (errno == ENOENT && ::epoll_ctl(set, EPOLL_CTL_ADD, fd, &e) == 0) return {};
  return fail(system_error_text(errno));
}

}  // namespace

Status Readiness::watch_once(const Socket& socket, void* key, Want want) {
  return epoll_watch(set_.fd(), socket.fd(), key, (want == Want::Read ? EPOLLIN : EPOLLOUT) | EPOLLONESHOT);
}

Status Readiness::watch_always(const Socket& socket, void* key) {
  return epoll_watch(set_.fd(), socket.fd(), key, EPOLLIN);
}

size_t Readiness::wait(std::span<void*> keys, std::optional<std::chrono::milliseconds> timeout) {
  epoll_event events[64];
  const int most = static_cast<int>(std::min<size_t>(keys.size(), 64));
  const int ms = timeout ? static_cast<int>(std::clamp<int64_t>(timeout->count(), 0, INT32_MAX)) : -1;
  int n;
  do n = ::epoll_wait(set_.fd(), events, most, ms);
  while (n < 0 && errno == EINTR);
  size_t found = 0;
  for (int i = 0; i < n; ++i) {
    if (events[i].data.ptr == nullptr) {
      uint64_t rung = 0;
      (void)!::read(bell_.fd(), &rung, sizeof rung);
      continue;
    }
    keys[found++] = events[i].data.ptr;
  }
  return found;
}

void Readiness::ring() const {
  const uint64_t one = 1;
  (void)!::write(bell_.fd(), &one, sizeof one);
}

}  // namespace hv::net
