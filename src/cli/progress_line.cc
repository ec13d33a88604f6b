/*
 * Redraws one terminal line in place: construction starts the clock, count() builds a text and
 * passes it to operator(), which stays silent off a terminal and for the first 300 ms, and done()
 * erases only a line that was drawn.
 */
#include "cli/progress_line.h"

#include "platform/console.h"

namespace windflow {
namespace {

// Shorter work ends before a line would be read.
constexpr std::chrono::milliseconds kShownAfter(300);

}  // namespace

ProgressLine::ProgressLine(std::ostream& err)
    : err_(err), terminal_(standard_error_is_terminal()), start_(std::chrono::steady_clock::now()) {}

void ProgressLine::operator()(const std::string& what) {
  if (!terminal_ || std::chrono::steady_clock::now() - start_ < kShownAfter) return;
  err_ << "\r\033[K" << what << std::flush;
  shown_ = true;
}

void ProgressLine::count(long long done, long long total, const std::string& what) {
  if (!terminal_) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string line = std::to_string(done) + " of " + std::to_string(total) + " " + what;
  if (done > 0 && done < total) {
    // Elapsed time scaled by what remains, rounded by the 0.5: 30 of 120 done in 10 s leaves 30 s,
    // and 90 s is told as 2 min. The guard above keeps `done` from being a zero divisor.
    const long long left = static_cast<long long>(seconds * static_cast<double>(total - done) / static_cast<double>(done) + 0.5);
    line += left < 60 ? ", about " + std::to_string(left) + " s left"
                      : ", about " + std::to_string((left + 30) / 60) + " min left";
  }
  (*this)(line);
}

void ProgressLine::done() {
  if (shown_) err_ << "\r\033[K" << std::flush;
}

}  // namespace windflow
