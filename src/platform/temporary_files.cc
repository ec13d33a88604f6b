#include "platform/temporary_files.h"

#include <atomic>
#include <cstring>

#include "platform/file_system.h"

namespace windflow {
namespace {

// A run holds a few temporary files at once (a set of three and their links
// at most); a path too long for a slot is not remembered.
constexpr int kSlots = 32;
constexpr std::size_t kLongestPath = 4096;

// A slot is claimed, then filled, then counts: the handler sees whole paths only.
enum SlotState : int { kFree, kClaimed, kHeld };

// Every member initialised by a constant: the slots are zeros the program
// never writes at start-up, and only the pages of the slots in use are touched.
struct Slot {
  std::atomic<int> state{kFree};
  char path[kLongestPath] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

Slot slots[kSlots];

}  // namespace

void remember_temporary(const std::string& path) {
  // Once, and while the interrupts wait (file_system::InterruptsHeld), as the
  // file is created.
  static const bool handlers_set = (remove_temporaries_on_interrupt(), true);
  (void)handlers_set;
  if (path.size() >= kLongestPath) return;
  for (Slot& slot : slots) {
    int free = kFree;
    if (!slot.state.compare_exchange_strong(free, kClaimed)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(kHeld);
    return;
  }
}

void forget_temporary(const std::string& path) {
  for (Slot& slot : slots)
    if (slot.state.load() == kHeld && path == slot.path) {
      int held = kHeld;
      if (slot.state.compare_exchange_strong(held, kClaimed)) {
        slot.state.store(kFree);
        return;
      }
    }
}

void remove_remembered_temporaries() {
  for (Slot& slot : slots)
    if (slot.state.load() == kHeld) file_system::remove_file_now(slot.path);
}

}  // namespace windflow
