// The sections of a PSS/E RAW file in their order, which the version fixes
// (33 adds INDUCTION MACHINE, 34 and 35 SYSTEM-WIDE, SYSTEM SWITCHING DEVICE
// and SUBSTATION), with the names the messages give them and what the model
// cannot represent.
#pragma once

#include <vector>

namespace windflow {

enum class Section {
  kSystemWide, kBus, kLoad, kFixedShunt, kGenerator, kBranch, kSwitchingDevice, kTransformer, kArea,
  kTwoTerminalDC, kVSC, kImpedanceCorrection, kMultiTerminalDC, kMultiSection, kZone, kInterArea, kOwner,
  kFACTS, kSwitchedShunt, kGNE, kInductionMachine, kSubstation
};

const char* section_name(Section s);

// The sections in their order; the terminators are counted, never read.
std::vector<Section> sections_of(int version);

// Why the power flow cannot represent a record of the section, or null.
const char* unrepresentable(Section s);

}  // namespace windflow
