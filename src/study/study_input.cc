#include "study/study_input.h"

#include "input/network_file.h"
#include "input/wind_farm_file.h"

namespace windflow {

StudyInput read_study_input() {
  StudyInput input;
  // In windflow's order: the farm first, since the network's checks need its wind bus.
  input.farm = read_wind_farm("windfarm.txt");
  input.as_written = read_network(input.farm, "windsystem.txt");
  return input;
}

}  // namespace windflow
