#pragma once
// How long the simulation holds back each key change the window sends it.
// The window reads its events once a frame: at a few frames a second a key
// change waits up to a frame unread, and a tap may be read a frame after
// its press yet a frame later again for its release, which held the key in
// the game for that whole frame. Held back by the time the frame could
// have left it unread, less the time it did wait, each change reaches the
// game a frame's time after it was made, the next as long after its own,
// so a key is held there as long as it was held, however the frames fell.
// At sixty frames a second that is less than a tick: nothing waits.

namespace hv::shell {

class InputWait {
 public:
  // A read of the window's events begins at `now`, or has ended (on the
  // window layer's clock, in seconds).
  void reading(double now);
  void read(double now);
  // How long the input may have waited unread: the shorter of the last two
  // gaps between reads (one slow frame, a stall, does not hold back what
  // comes after it), a second at most.
  double frame() const;
  // The wait for a key change made at `made` (0: not known, which waits
  // for nothing), sent at `now`.
  double wait(double made, double now) const;

 private:
  double last_read_ = -1;
  double gaps_[2] = {0, 0};
};

}  // namespace hv::shell
