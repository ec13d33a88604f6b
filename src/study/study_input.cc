#include "study/study_input.h"

#include <fstream>
#include <iostream>

#include "driver/companion.h"
#include "input/token_reader.h"
#include "input/wind_farm_file.h"

namespace windflow {

StudyInput read_study_input() {
  StudyInput input;
  // In windflow's order: the farm first, since the network's checks need its wind bus.
  {
    std::ifstream file;
    open_input(file, "windfarm.txt");
    input.farm = read_wind_farm(file, "windfarm.txt");
  }
  std::ifstream file;
  open_input(file, "windsystem.txt");
  input.as_written = read_network_as_written(file, "windsystem.txt", input.farm);
  return input;
}

int load_study_input(StudyInput& input) {
  try {
    input = read_study_input();
  } catch (const InputError& e) {
    std::cerr << utf8_from_gbk(e.what()) << std::endl;
    return 2;
  } catch (const TooManyBuses&) {
    std::cerr << "windsystem.txt: more than " << kMaxBuses << " buses" << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace windflow
