/*
 * Ends the program on a conflicting borrow, with a text that says which kind was refused.
 */
#include "play/script/borrow_cell.h"

#include "play/crash/crash_report.h"

namespace hv::play {

void borrow_conflict(bool for_writing) {
  panic(for_writing ? "script state borrowed for writing while in use"
                    : "script state borrowed while borrowed for writing");
}

}  // namespace hv::play
