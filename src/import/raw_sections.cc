/*
 * Holds the section layout of a RAW file by version, the names of the sections, and the reasons
 * why some cannot be converted. sections_of gives the order in which the sections follow one
 * another, so a position in its result tells which records are being read. The other two are plain
 * lookups on a section and return string literals, which nobody has to free.
 */
#include "import/raw_sections.h"

#include <algorithm>

namespace windflow {

const char* section_name(Section s) {
  switch (s) {
    case Section::kSystemWide: return "SYSTEM-WIDE";
    case Section::kBus: return "BUS";
    case Section::kLoad: return "LOAD";
    case Section::kFixedShunt: return "FIXED SHUNT";
    case Section::kGenerator: return "GENERATOR";
    case Section::kBranch: return "BRANCH";
    case Section::kSwitchingDevice: return "SYSTEM SWITCHING DEVICE";
    case Section::kTransformer: return "TRANSFORMER";
    case Section::kArea: return "AREA";
    case Section::kTwoTerminalDC: return "TWO-TERMINAL DC";
    case Section::kVSC: return "VSC DC LINE";
    case Section::kImpedanceCorrection: return "IMPEDANCE CORRECTION";
    case Section::kMultiTerminalDC: return "MULTI-TERMINAL DC";
    case Section::kMultiSection: return "MULTI-SECTION LINE";
    case Section::kZone: return "ZONE";
    case Section::kInterArea: return "INTER-AREA TRANSFER";
    case Section::kOwner: return "OWNER";
    case Section::kFACTS: return "FACTS DEVICE";
    case Section::kSwitchedShunt: return "SWITCHED SHUNT";
    case Section::kGNE: return "GNE";
    case Section::kInductionMachine: return "INDUCTION MACHINE";
    // Covers kSubstation, and would also name any section added to the enum without a case of its
    // own.
    default: return "SUBSTATION";
  }
}

// Version 32 gives 18 sections, 33 gives 19, and 34 or later 22. The removal relies on
// kInductionMachine being last in the list.
std::vector<Section> sections_of(int version) {
  std::vector<Section> s = {Section::kBus, Section::kLoad, Section::kFixedShunt, Section::kGenerator,
                            Section::kBranch, Section::kTransformer, Section::kArea, Section::kTwoTerminalDC,
                            Section::kVSC, Section::kImpedanceCorrection, Section::kMultiTerminalDC,
                            Section::kMultiSection, Section::kZone, Section::kInterArea, Section::kOwner,
                            Section::kFACTS, Section::kSwitchedShunt, Section::kGNE, Section::kInductionMachine};
  if (version == 32) s.pop_back();  // the INDUCTION MACHINE section came with 33
  if (version >= 34) {
    s.insert(s.begin(), Section::kSystemWide);
    // Searched for after the insertion at the front, which invalidates earlier iterators: the
    // transformers are then at index 6, and the switching devices take that place, right after the
    // branches.
    s.insert(std::find(s.begin(), s.end(), Section::kTransformer), Section::kSwitchingDevice);
    s.push_back(Section::kSubstation);
  }
  return s;
}

// A null result means there is no objection, so callers test for it before using the text.
// Two-terminal and VSC links are not listed, since their converters reduce to fixed powers or a
// held voltage at their buses.
const char* unrepresentable(Section s) {
  switch (s) {
    case Section::kMultiTerminalDC:
      return "a multi-terminal DC system: its DC network, which sets the converters' powers, is not solved";
    case Section::kFACTS: return "a FACTS device: the network model has no series or shunt controller";
    case Section::kGNE: return "a GNE device: its model is a program of its own";
    case Section::kInductionMachine:
      return "an induction machine: its power depends on its slip, which the network model does not solve";
    default: return nullptr;
  }
}

}  // namespace windflow
