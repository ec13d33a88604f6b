#include "windfarm/power_table.h"

namespace windflow {

double mechanical_power(int wind_speed, const WindFarm& farm, std::ostream& console) {
  for (const TurbinePower& entry : kPowerTable)
    if (entry.speed == wind_speed) return static_cast<double>(farm.N) * entry.per_unit;
  console << "输入数据错误" << std::endl;
  return 0.0;
}

}  // namespace windflow
