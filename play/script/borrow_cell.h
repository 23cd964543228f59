#pragma once
// A value that the script host and the script API share on the simulation
// thread, borrowed for reading by any number of readers or for writing by
// one writer at a time. A conflicting borrow is a fault of the program,
// never of a script (nothing holds a borrow while script code runs), so it
// stops the program.

#include <cstdint>
#include <utility>

namespace hv::play {

[[noreturn]] void borrow_conflict(bool for_writing);

template <class T>
class BorrowCell {
 public:
  BorrowCell() = default;
  explicit BorrowCell(T value) : value_(std::move(value)) {}
  BorrowCell(const BorrowCell&) = delete;
  BorrowCell& operator=(const BorrowCell&) = delete;

  class Read {
   public:
    explicit Read(const BorrowCell& c) : c_(&c) {
      if (c.state_ < 0) borrow_conflict(false);
      ++c.state_;
    }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    ~Read() { --c_->state_; }
    const T& operator*() const { return c_->value_; }
    const T* operator->() const { return &c_->value_; }

   private:
    const BorrowCell* c_;
  };

  class Write {
   public:
    explicit Write(BorrowCell& c) : c_(&c) {
      if (c.state_ != 0) borrow_conflict(true);
      c.state_ = -1;
    }
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;
    ~Write() { c_->state_ = 0; }
    T& operator*() const { return c_->value_; }
    T* operator->() const { return &c_->value_; }

   private:
    BorrowCell* c_;
  };

  Read read() const { return Read(*this); }
  Write write() { return Write(*this); }
  bool borrowed() const { return state_ != 0; }

 private:
  T value_{};
  // Readers count up; a writer sets -1.
  mutable int32_t state_ = 0;
};

}  // namespace hv::play
