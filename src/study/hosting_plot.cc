#include "study/hosting_plot.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "study/plot_axes.h"
#include "study/plot_title.h"

namespace windflow {
namespace {

// Beyond twice this many buses the plot shows the top and the bottom of the ranking.
constexpr int kPlottedEachEnd = 30;

// The colour of each limit (by HostLimit's value), its bars and its marks.
const char* const kLimitColours[] = {"#1f77b4", "#ff7f0e", "#d62728", "#9467bd", "#8c564b"};
// The mark of each of the three limits: gnuplot's open triangle, circle and square.
constexpr int kLimitMarks[] = {8, 6, 4};

const char* colour_of(int limit) {
  return kLimitColours[static_cast<std::size_t>(limit) % (sizeof kLimitColours / sizeof *kLimitColours)];
}

// What a bar is coloured by: the HostLimit, or, where the stable branch ends
// at a generator's reactive limit (--q-limits), that limit of its own.
constexpr int kReactiveLimitBar = 3;
int bar_of(const HostingBus& r) {
  return r.host_limited_by == HostLimit::kStability && r.size_end == BranchEnd::kLimitSwitch
             ? kReactiveLimitBar
             : static_cast<int>(r.host_limited_by);
}
std::string bar_title(int bar) {
  return bar == kReactiveLimitBar ? "a reactive limit binds"
                                  : std::string(host_limit_name(static_cast<HostLimit>(bar))) + " binds";
}

// What the plot draws in its place from the left: a bus, or the buses of the
// ranking left out there.
struct Slot {
  const HostingBus* row = nullptr;  // null: a gap
  int left_out = 0;
};

}  // namespace

std::string hosting_plot_script(const Plant& plant, const std::vector<HostingBus>& rows, const HostingBus* farm_bus) {
  const int own = plant.net.index_of(plant.farms[0].bus);
  std::vector<const HostingBus*> ranked;
  bool own_mapped = false;
  for (const HostingBus& r : rows)
    if (r.solved) {
      ranked.push_back(&r);
      own_mapped = own_mapped || r.bus == own;
    }
  if (!own_mapped && farm_bus && farm_bus->solved && farm_bus->bus == own) ranked.push_back(farm_bus);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const HostingBus* a, const HostingBus* b) { return a->N_host > b->N_host; });
  const bool cut = ranked.size() > 2 * kPlottedEachEnd;
  std::vector<Slot> slots;
  int left_out = 0;
  for (std::size_t k = 0; k < ranked.size(); ++k) {
    if (cut && k >= kPlottedEachEnd && k < ranked.size() - kPlottedEachEnd && ranked[k]->bus != own) {
      ++left_out;
      continue;
    }
    if (left_out > 0) slots.push_back({nullptr, left_out});
    left_out = 0;
    slots.push_back({ranked[k], 0});
  }

  const int width = std::max(720, 24 * static_cast<int>(slots.size()) + 300);
  std::ostringstream script;
  script << "set terminal svg size " << width << ",820 dynamic enhanced font 'sans,12' background rgb 'white'\n"
            "set encoding utf8\n";
  const std::string title =
      gnuplot_string(std::string("Hosting capacity of each bus") + (cut ? " (top and bottom 30)" : "")) + " . \"\\n\" . " +
      gnuplot_string(network_name(plant) + ", the " + std::to_string(plant.farms[0].N) + "-turbine farm of " +
                     std::filesystem::path(plant.farm_sources[0]).filename().string() + " at bus " +
                     std::to_string(plant.farms[0].bus));
  if (slots.empty()) {
    script << "set title " << title << " noenhanced font 'sans,14'\n"
           << "set label 1 'no bus has an operating point with the other farms at their power' at graph 0.5, "
              "graph 0.5 center\nplot [0:1] [0:1] NaN notitle\n";
    return script.str();
  }

  // x, N_host, the binding limit, the bus's label, its three limits (the
  // thermal NaN without ratings), 1 for the farm's own bus.
  script << "$host << EOD\n";
  std::vector<int> limits;
  int most_hosted = 0, most = 1, own_limit = -1;
  double turbine_MW = 0.0;
  for (std::size_t x = 0; x < slots.size(); ++x) {
    const HostingBus* r = slots[x].row;
    if (!r) continue;
    const int limit = bar_of(*r);
    if (std::find(limits.begin(), limits.end(), limit) == limits.end()) limits.push_back(limit);
    most_hosted = std::max(most_hosted, r->N_host);
    most = std::max({most, r->N_max, r->N_max_voltage, r->has_ratings ? r->N_max_thermal : 0});
    turbine_MW = r->turbine_MW;
    if (r->bus == own) own_limit = limit;
    const std::string number = std::to_string(plant.net.buses[r->bus].number);
    script << x << " " << r->N_host << " " << limit << " \"" << (r->bus == own ? number + " (the farm's)" : number)
           << "\" " << r->N_max << " " << r->N_max_voltage << " ";
    if (r->has_ratings)
      script << r->N_max_thermal;
    else
      script << "NaN";
    script << " " << (r->bus == own ? 1 : 0) << "\n";
  }
  script << "EOD\n";
  std::sort(limits.begin(), limits.end());

  // Two panels on one axis of buses, their plot areas at the same edges: the
  // hosting capacity, then each bus's three limits.
  script << "set multiplot layout 2,1 title " << title << " noenhanced font 'sans,14'\n"
         << "set lmargin at screen 0.09\nset rmargin at screen " << 1.0 - 280.0 / width << "\n"
         << "set xrange [-0.6:" << slots.size() - 0.4 << "]\n"
            "set grid ytics\nset key outside top right\n";
  // Where buses are left out, how many (in the first panel), and a dashed line (in the second).
  std::ostringstream gaps, lines;
  for (std::size_t x = 0; x < slots.size(); ++x)
    if (!slots[x].row) {
      gaps << "set label " << 10 + x << " '\xE2\x80\xA6 " << slots[x].left_out << (slots[x].left_out == 1 ? " bus" : " buses")
           << " not drawn' at " << x << ", graph 0.5 center rotate by 90 front\n";
      lines << "set arrow from " << x << ", graph 0 to " << x << ", graph 1 nohead dt 2 lc rgb '#666666'\n";
    }
  script << gaps.str();

  // The hosting capacity: whole turbines on the left, their power at the
  // strongest wind in MW on the right.
  AxisTicks turbines = round_ticks(0.0, most_hosted * 1.12);
  turbines.step = std::max(1.0, turbines.step);
  turbines.high = std::max(turbines.high, turbines.step);
  turbines.digits = 0;
  script << "set tmargin at screen 0.88\nset bmargin at screen 0.56\n"
            "set style fill solid 0.9 noborder\nset boxwidth 0.7\n"
            "set xtics 0, 1 format ''\nset ylabel 'largest farm N_{host} (turbines)'\n"
         << gnuplot_axis("y", turbines) << "set ytics nomirror\n";
  if (turbine_MW > 0.0) {
    AxisTicks MW = round_ticks(turbines.low * turbine_MW, turbines.high * turbine_MW);
    MW.low = turbines.low * turbine_MW;
    MW.high = turbines.high * turbine_MW;
    script << gnuplot_axis("y2", MW) << "set y2label 'its power at the strongest wind (MW)'\n";
  }
  script << "plot ";
  for (std::size_t k = 0; k < limits.size(); ++k)
    script << (k ? ", " : "") << "'$host' using 1:($3 == " << limits[k] << " ? $2 : NaN) with boxes lc rgb '"
           << colour_of(limits[k]) << "' title '" << bar_title(limits[k]) << "'";
  // The farm's own bus drawn again over its bar, framed.
  if (own_limit >= 0)
    script << ", '' using 1:($8 == 1 ? $2 : NaN) with boxes fs solid 0.9 border lc rgb 'black' lw 2 lc rgb '"
           << colour_of(own_limit) << "' title \"the farm's bus\"";
  // Each bar's N_host above it, upright where three digits or more would crowd.
  script << ", '' using 1:2:(sprintf('%d', $2)) with labels "
         << (most_hosted >= 100 ? "rotate by 90 left offset 0,0.4" : "offset 0,0.6") << " font 'sans,8' notitle\n";

  // The three limits, on a logarithmic axis; a limit of 0 turbines on its
  // bottom edge.
  double top = 1.0;
  while (top < most * 1.5) top *= 10;
  script << "unset label\nunset y2tics\nunset y2label\n"
         << lines.str()
         << "set tmargin at screen 0.50\nset bmargin at screen 0.16\n"
            "set logscale y\nset yrange [0.5:"
         << top << "]\nset ytics auto\nset format y '%.0f'\nset ylabel 'each limit (turbines; 0 at the foot)'\n"
            "set xtics 0, 1 format '' rotate by 90 right font 'sans,10'\nset xlabel 'bus'\n"
            "plot ";
  const char* const names[] = {"stability limit", "voltage limit", "thermal limit"};
  for (int k = 0; k < 3; ++k)
    script << (k ? ", " : "") << "'$host' using 1:($" << 5 + k << " > 0 ? $" << 5 + k << " : 0.5)"
           << (k ? "" : ":xtic(4)") << " with points pt " << kLimitMarks[k] << " ps 1 lw 1.5 lc rgb '" << colour_of(k)
           << "' title '" << names[k] << "'";
  script << "\nunset multiplot\n";
  return script.str();
}

}  // namespace windflow
