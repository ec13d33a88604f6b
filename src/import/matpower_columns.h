// The columns of MATPOWER's case matrices (mpc.bus, mpc.branch, mpc.gen) by
// the names MATPOWER gives them, numbered from 1 as a case file's code
// indexes them: mpc.bus(:, PD) is column PD.  The tables list each index
// function's outputs in its order, since [A, B, ...] = idx_bus binds by
// position, whatever the names on the left.
#pragma once

#include <cstddef>

#include "import/power_case.h"

namespace windflow::matpower {

// idx_bus
constexpr int BUS_I = 1, BUS_TYPE = 2, PD = 3, QD = 4, GS = 5, BS = 6, BUS_AREA = 7, VM = 8, VA = 9, BASE_KV = 10,
              ZONE = 11, VMAX = 12, VMIN = 13, LAM_P = 14, LAM_Q = 15, MU_VMAX = 16, MU_VMIN = 17;
// idx_brch: the solved flows (PF ..) come after the angle limits, though
// idx_brch names them first.
constexpr int F_BUS = 1, T_BUS = 2, BR_R = 3, BR_X = 4, BR_B = 5, RATE_A = 6, RATE_B = 7, RATE_C = 8, TAP = 9,
              SHIFT = 10, BR_STATUS = 11, ANGMIN = 12, ANGMAX = 13, PF = 14, QF = 15, PT = 16, QT = 17, MU_SF = 18,
              MU_ST = 19, MU_ANGMIN = 20, MU_ANGMAX = 21;
// idx_gen: the capability curve (PC1 ..) before the solved multipliers.
constexpr int GEN_BUS = 1, PG = 2, QG = 3, QMAX = 4, QMIN = 5, VG = 6, MBASE = 7, GEN_STATUS = 8, PMAX = 9, PMIN = 10,
              PC1 = 11, PC2 = 12, QC1MIN = 13, QC1MAX = 14, QC2MIN = 15, QC2MAX = 16, RAMP_AGC = 17, RAMP_10 = 18,
              RAMP_30 = 19, RAMP_Q = 20, APF = 21, MU_PMAX = 22, MU_PMIN = 23, MU_QMAX = 24, MU_QMIN = 25;

// The columns a power flow reads: a row needs at least these many.
constexpr std::size_t kBusColumns = VMIN;
constexpr std::size_t kBranchColumns = BR_STATUS;
constexpr std::size_t kGenColumns = PMIN;

struct IndexName {
  const char* name;
  int value;
};

struct IndexFunction {
  const char* name;
  const IndexName* outputs;
  std::size_t count;
};

// idx_bus starts with the bus types.
constexpr IndexName kIdxBus[] = {
    {"PQ", kCasePQ},      {"PV", kCasePV},  {"REF", kCaseReference}, {"NONE", kCaseIsolated},       {"BUS_I", BUS_I},
    {"BUS_TYPE", BUS_TYPE}, {"PD", PD},    {"QD", QD},          {"GS", GS},        {"BS", BS},
    {"BUS_AREA", BUS_AREA}, {"VM", VM},    {"VA", VA},          {"BASE_KV", BASE_KV}, {"ZONE", ZONE},
    {"VMAX", VMAX},      {"VMIN", VMIN},   {"LAM_P", LAM_P},    {"LAM_Q", LAM_Q},  {"MU_VMAX", MU_VMAX},
    {"MU_VMIN", MU_VMIN}};
constexpr IndexName kIdxBrch[] = {
    {"F_BUS", F_BUS},   {"T_BUS", T_BUS},         {"BR_R", BR_R},     {"BR_X", BR_X},     {"BR_B", BR_B},
    {"RATE_A", RATE_A}, {"RATE_B", RATE_B},       {"RATE_C", RATE_C}, {"TAP", TAP},       {"SHIFT", SHIFT},
    {"BR_STATUS", BR_STATUS}, {"PF", PF},         {"QF", QF},         {"PT", PT},         {"QT", QT},
    {"MU_SF", MU_SF},   {"MU_ST", MU_ST},         {"ANGMIN", ANGMIN}, {"ANGMAX", ANGMAX}, {"MU_ANGMIN", MU_ANGMIN},
    {"MU_ANGMAX", MU_ANGMAX}};
constexpr IndexName kIdxGen[] = {
    {"GEN_BUS", GEN_BUS}, {"PG", PG},           {"QG", QG},           {"QMAX", QMAX},       {"QMIN", QMIN},
    {"VG", VG},           {"MBASE", MBASE},     {"GEN_STATUS", GEN_STATUS}, {"PMAX", PMAX}, {"PMIN", PMIN},
    {"MU_PMAX", MU_PMAX}, {"MU_PMIN", MU_PMIN}, {"MU_QMAX", MU_QMAX}, {"MU_QMIN", MU_QMIN}, {"PC1", PC1},
    {"PC2", PC2},         {"QC1MIN", QC1MIN},   {"QC1MAX", QC1MAX},   {"QC2MIN", QC2MIN},   {"QC2MAX", QC2MAX},
    {"RAMP_AGC", RAMP_AGC}, {"RAMP_10", RAMP_10}, {"RAMP_30", RAMP_30}, {"RAMP_Q", RAMP_Q}, {"APF", APF}};

constexpr IndexFunction kIndexFunctions[] = {
    {"idx_bus", kIdxBus, sizeof kIdxBus / sizeof kIdxBus[0]},
    {"idx_brch", kIdxBrch, sizeof kIdxBrch / sizeof kIdxBrch[0]},
    {"idx_gen", kIdxGen, sizeof kIdxGen / sizeof kIdxGen[0]},
};

}  // namespace windflow::matpower
