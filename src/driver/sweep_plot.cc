/*
 * Draws the plot in two separate steps: the rows become a self-contained gnuplot script with the
 * data inside it, and the script is then fed to a gnuplot process. That process reads the script
 * from a pipe as its standard input and writes the SVG to its standard output, which is the target
 * file. The file is opened before gnuplot starts, so the failures after that remove it again.
 */
#include "driver/sweep_plot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>

extern char** environ;

namespace windflow {

std::string sweep_plot_script(const std::vector<SweepRow>& rows) {
  // One data block per shunt factor, in the order the factors first appear.
  std::vector<double> factors;
  // Compares with the last factor only, so the rows of one factor must stand together: 1, 1, 0.5
  // gives the two entries 1 and 0.5.
  for (const SweepRow& row : rows)
    if (factors.empty() || factors.back() != row.shunt_scale) factors.push_back(row.shunt_scale);

  std::ostringstream script;
  script.precision(10);
  script << "set terminal svg size 960,1000 dynamic enhanced font 'sans,13' background rgb 'white'\n"
            "set encoding utf8\n";
  for (std::size_t f = 0; f < factors.size(); ++f) {
    script << "$scale" << f << " << EOD\n";
    for (const SweepRow& row : rows) {
      // Exact comparison works because the factors are copies of the rows' own values.
      if (row.shunt_scale != factors[f] || !row.converged()) continue;
      // The order sets the column numbers used by the panels below: speed 1, voltage 2, reactive
      // power 3, losses 4.
      script << row.speed << " " << row.V_wind << " " << row.Q_farm << " " << row.Ploss << "\n";
    }
    script << "EOD\n";
  }
  script << "set multiplot layout 3,1 title 'Wind farm operating curve' font 'sans,15'\n"
            "set grid\n"
            "set key outside right center\n"
            "set xrange [4:22]\n"
            "set xtics 5,2,21\n"
            "set xlabel 'wind speed (m/s)'\n";
  struct Panel {
    int column;
    const char* label;
  };
  const Panel panels[] = {{2, "wind bus voltage V (p.u.)"},
                          {3, "farm reactive power Q (p.u., negative: drawn)"},
                          {4, "active losses P_{loss} (p.u.)"}};
  for (const Panel& panel : panels) {
    script << "set ylabel '" << panel.label << "'\n"
           << "plot ";
    // With two factors the first panel becomes "plot $scale0 using 1:2 ..., $scale1 using 1:2
    // ...".
    for (std::size_t f = 0; f < factors.size(); ++f)
      script << (f ? ", " : "") << "$scale" << f << " using 1:" << panel.column
             << " with linespoints lw 2 pt 7 title 'shunt scale " << factors[f] << "'";
    script << "\n";
  }
  script << "unset multiplot\n";
  return script.str();
}

std::string plot_sweep(const std::string& script, const std::string& svg_path) {
  const std::string install = "install gnuplot (Debian: apt-get install gnuplot-nox) for the plot";
  const int svg = ::open(svg_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (svg < 0) return svg_path + " not written: " + std::strerror(errno);
  int pipe_fds[2];
  // Close-on-exec matters for the write end: if gnuplot inherited it, its input would never end.
  // The copies made by dup2 below lose the flag and stay open in the child.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ::close(svg);
    ::unlink(svg_path.c_str());
    return svg_path + " not written: " + std::strerror(errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, svg, STDOUT_FILENO);
  char program[] = "gnuplot";
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  ::close(svg);
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    ::unlink(svg_path.c_str());
    return spawned == ENOENT ? svg_path + " not written: gnuplot was not found; " + install
                             : svg_path + " not written: gnuplot did not start: " + std::strerror(spawned);
  }
  // gnuplot may stop reading early; its exit status tells, not a signal here.
  std::signal(SIGPIPE, SIG_IGN);
  const char* data = script.data();
  std::size_t left = script.size();
  while (left > 0) {
    const ssize_t written = ::write(pipe_fds[1], data, left);
    if (written < 0 && errno == EINTR) continue;
    // Typically gnuplot has closed its input; what is left unwritten marks the failure below.
    if (written <= 0) break;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::close(pipe_fds[1]);
  // The pipe's write end has to be closed before this wait, since gnuplot reads until its input
  // ends and both processes would otherwise block.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An unread rest of the script, death by a signal and a nonzero exit status all count as
  // failure, and the partial SVG is removed.
  if (left > 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ::unlink(svg_path.c_str());
    return svg_path + " not written: gnuplot failed on the plot script";
  }
  return "";
}

}  // namespace windflow
