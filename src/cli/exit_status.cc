#include "cli/exit_status.h"

#include "platform/wrap.h"

namespace windflow {
namespace {

// The help's lines, as a terminal of 80 columns shows them with room to spare.
constexpr std::size_t kHelpColumns = 76;

}  // namespace

std::string exit_status_help(const StatusMeanings& meanings) {
  StatusMeanings all = meanings;
  all.push_back({kExitNoResources, "the system refused memory or a thread, or another failure (the message says which)"});
  std::string text = "Exit status:";
  for (std::size_t k = 0; k < all.size(); ++k)
    text += " " + std::to_string(all[k].first) + " " + all[k].second + (k + 1 < all.size() ? "," : ".");
  return wrapped(text, "", kHelpColumns) + "\n";
}

}  // namespace windflow
