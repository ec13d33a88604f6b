// The capacitor at the wind bus that keeps its voltage within a limit at
// every listed speed: the boundary in size of a condition that holds on one
// side of it, searched from 0 by doubling outwards and then halving the
// bracket down to kCapacitorResolutionMvar (study/limit.h).
#pragma once

#include <functional>

#include "study/limit.h"

namespace windflow {

// The search: sizes doubled from this until the condition changes, then the
// bracket halved down to the resolution.
constexpr double kFirstCapacitorMvar = 1.0;
constexpr double kLargestCapacitorMvar = 1e5;

// The boundary of a condition that holds on one side of it in capacitor size:
// `holds_above` true when it holds for every size above the boundary.  Starts
// from 0 and doubles outwards; infinite (signed by the way it went) where it
// holds at every size searched, NaN where no size searched meets it.  The
// last sizes on either side of the boundary go to *last_inside and
// *last_outside (NaN where the search ended without a bracket).
double search_boundary(const std::function<bool(double)>& holds, bool holds_above, double* last_inside = nullptr,
                       double* last_outside = nullptr);

// How far the wind bus is beyond a voltage limit with a capacitor size
// (> 0 beyond it), NaN where some listed speed has no operating point.
using CapacitorExcess = std::function<double(double mvar)>;

// The search of search_boundary() on the condition excess <= 0 (with a flow
// at every listed speed), its answers foretold: the excess is located where
// it crosses 0 along the search's direction, by the secant and false
// position, and each size the search asks about is answered from that
// bracket, those inside it solved.  Where the last two sizes of the search,
// each solved, lie on the sides foretold, the answer is the search's own (the
// condition changes once along the way, as the search takes it); elsewhere,
// or where a flow fails on the way, the search runs as it is.  Each size is
// solved once.
double capacitor_boundary(const CapacitorExcess& excess, bool holds_above);

}  // namespace windflow
