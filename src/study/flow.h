// One power flow of a network with its farms on the stable branch: what
// windflow-flow reports, and the files it writes.
#pragma once

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "solver/continuation.h"
#include "solver/flow_equations.h"
#include "platform/table.h"
#include "solver/linear_solver.h"
#include "solver/solved_state.h"
#include "study/plant_input.h"

namespace windflow {

struct FlowOptions {
  int speed_code = 17;     // as windflow takes it, for every farm
  // Any wind speed in m/s for every farm in place of the listed one of
  // speed_code (NaN: none): each turbine's power on the power curve that
  // windflow-series takes (study/power_curve.h), linear between the listed
  // speeds, none below the first or above the cut-out.
  double speed = std::numeric_limits<double>::quiet_NaN();
  bool q_limits = false;   // PV buses held at their generators' reactive limits (study/reactive_limits.h)
};

struct FarmResult {
  double Pm = 0.0;  // per unit
  double P = 0.0;
  double Q = 0.0;
  double slip = 0.0;
  double critical_slip = 0.0;  // the machine's own (windfarm/generator.h)
  double V = 0.0;
};

struct FlowStudy {
  bool solved = false;
  BranchEnd end = BranchEnd::kNone;  // where the branch ended, where not solved
  double lambda_max = 1.0;           // 1 where the farms' full power is reached
  double farms_P_at_end = 0.0;       // the farms' total power there, per unit
  std::string limits_unsettled;      // where the reactive limits did not settle: why
  double farms_Pm = 0.0;             // the farms' total power at the speed, per unit
  Network net;                       // as solved (with PV buses held at a Q limit made PQ)
  FlowState x;
  SolvedState state;                 // the load and generation by bus, the losses, at x
  std::vector<bool> at_Q_limit;
  // Without options.q_limits: the PV buses whose generators are beyond their
  // reactive limits at the point (study/reactive_limits.h).
  std::vector<int> beyond_q_limits;
  std::vector<FarmResult> farms;
  int iterations = 0;  // factorisations of the whole trace
  double largest_mismatch = 0.0;
  double solve_ms = 0.0;
};

// Follows the farms' stable branch to their power at the speed.
FlowStudy solve_flow(const Plant& plant, const FlowOptions& options, const LinearSolverFactory& solvers);

// The reason a flow has no operating point, in one line.
std::string no_solution_reason(const Plant& plant, const FlowStudy& study, const LinearSolverFactory& solvers);

void write_flow_summary(std::ostream& out, const Plant& plant, const FlowStudy& study);

// The files of a solved flow, each a table (platform/table.h): buses.csv,
// branches.csv, farms.csv and summary.csv.
Table buses_table(const FlowStudy& study);
Table branches_table(const FlowStudy& study);
// The same two row by row, for a file written as its rows are made (a large
// network's tables, all held, outweigh its solution): the columns, and the
// row of bus or branch k.
std::vector<std::string> buses_columns();
TableRow buses_row(const FlowStudy& study, int k);
std::vector<std::string> branches_columns();
TableRow branches_row(const FlowStudy& study, int k);
Table farms_table(const Plant& plant, const FlowOptions& options, const FlowStudy& study);
Table flow_summary_table(const FlowStudy& study);

// Without options.q_limits, the warning of the PV buses the point holds
// beyond their generators' reactive limits; empty where there are none.
std::string flow_q_limits_warning(const FlowStudy& study);

}  // namespace windflow
