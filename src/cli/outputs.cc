/*
 * Turns a failed folder creation or joint commit into an Error of kind kCannotWrite, and tells a
 * run's outcome only after the commit has succeeded. A throw from the commit leaves both streams
 * untouched, so no file is announced that was not put in place.
 */
#include "cli/outputs.h"

#include "model/error.h"
#include "platform/file_set.h"
#include "platform/wrap.h"

namespace windflow {
namespace {

const char* const kIndent = "  ";

}  // namespace

void make_output_folder(const std::string& folder) {
  const FileStatus made = make_folder(folder);
  if (!made.ok()) throw Error(ErrorKind::kCannotWrite, made.path + ": " + made.reason);
}

void commit_outputs(const std::vector<OutputFile*>& files) {
  const FileStatus committed = commit_together(files);
  if (!committed.ok()) throw Error(ErrorKind::kCannotWrite, committed.path + " not written: " + committed.reason);
}

void write_outputs(const std::vector<OutputFile*>& files, const std::vector<Plot>& plots, std::ostream& out,
                   std::ostream& err) {
  commit_outputs(files);
  std::vector<std::string> written;
  // Withdrawn files are dropped before the names are joined, so the separators fit what is left:
  // three names give "wrote A, B and C", two give "wrote A and B", and none prints no line.
  for (const OutputFile* file : files)
    if (!file->withdrawn()) written.push_back(file->path());
  std::string line = "wrote";
  for (std::size_t k = 0; k < written.size(); ++k)
    line += (k == 0 ? " " : k + 1 == written.size() ? " and " : ", ") + written[k];
  if (!written.empty()) out << wrapped(line, kIndent) << "\n";
  for (const Plot& plot : plots)
    if (plot.outcome == Plot::Outcome::kNoGnuplot) out << wrapped(plot.problem, kIndent) << "\n";
  out.flush();
  // One line each, as a message on standard error is.
  for (const Plot& plot : plots) {
    if (plot.outcome == Plot::Outcome::kFailed) err << plot.problem << "\n";
    if (!plot.warning.empty()) err << plot.warning << "\n";
  }
  err.flush();
}

}  // namespace windflow
