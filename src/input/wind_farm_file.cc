#include "input/wind_farm_file.h"

#include <cmath>

#include "input/token_reader.h"
#include "model/units.h"

namespace windflow {

namespace {

WindFarm read_wind_farm(TokenReader& reader) {
  // Each value follows a label word whose text is free; it is read whole and dropped.
  auto label = [&reader](const char* chinese, const char* english) {
    reader.word({(std::string(chinese) + "前的标签").c_str(), (std::string("the label before ") + english).c_str()});
  };
  auto integer = [&](const char* chinese, const char* english) {
    label(chinese, english);
    return reader.integer({chinese, english});
  };
  auto real = [&](const char* chinese, const char* english) {
    label(chinese, english);
    return reader.real({chinese, english});
  };
  auto got = [&reader] { return reader.token(); };

  WindFarm farm;
  farm.N = integer("发电机台数 N", "the number of machines N");
  if (farm.N < 1) reader.fail("发电机台数 N 至少为 1，读到 " + got(), "the number of machines N must be at least 1, got " + got());
  farm.bus = integer("风电场节点号", "the farm's bus");
  farm.bus_line = reader.line();
  if (farm.bus < 1) reader.fail("风电场节点号至少为 1，读到 " + got(), "the farm's bus must be at least 1, got " + got());
  farm.spare = real("备用参数", "the spare value");
  farm.shunt_scale = real("并联电纳系数", "the factor on the bus's shunts");
  farm.VN = real("额定电压 VN", "the rated voltage VN");
  if (!(farm.VN > 0.0))
    reader.fail("额定电压 VN 必须大于 0，读到 " + got(), "the rated voltage VN must be above 0, got " + got());
  const LineNumber VN_line = reader.line();
  farm.VN_line = VN_line;
  const std::string VN_text = reader.token();
  // What an induction machine can have: no negative reactance, a rotor that
  // dissipates, a magnetising branch, and some leakage between stator and rotor.
  farm.R1 = real("定子电阻 R1", "the stator resistance R1");
  farm.X1 = real("定子漏抗 X1", "the stator reactance X1");
  if (farm.X1 < 0.0)
    reader.fail("定子漏抗 X1 不能为负，读到 " + got(), "the stator reactance X1 cannot be negative, got " + got());
  farm.R2 = real("转子电阻 R2", "the rotor resistance R2");
  if (!(farm.R2 > 0.0))
    reader.fail("转子电阻 R2 必须大于 0，读到 " + got(), "the rotor resistance R2 must be above 0, got " + got());
  farm.X2 = real("转子漏抗 X2", "the rotor reactance X2");
  if (farm.X2 < 0.0)
    reader.fail("转子漏抗 X2 不能为负，读到 " + got(), "the rotor reactance X2 cannot be negative, got " + got());
  if (farm.X1 + farm.X2 == 0.0)
    reader.fail("漏抗 X1 + X2 不能为 0（定子与转子漏抗均为 0）",
                "the leakage reactance X1 + X2 cannot be 0 (stator and rotor both without leakage)");
  farm.Xm = real("励磁电抗 Xm", "the magnetising reactance Xm");
  if (!(farm.Xm > 0.0))
    reader.fail("励磁电抗 Xm 必须大于 0，读到 " + got(), "the magnetising reactance Xm must be above 0, got " + got());

  // Ohms on the 100 MVA base at the rated voltage, and N machines in parallel.
  farm.X1 = farm.X1 * kBaseMVA / (farm.VN * farm.VN * farm.N);
  farm.R2 = farm.R2 * kBaseMVA / (farm.VN * farm.VN * farm.N);
  farm.X2 = farm.X2 * kBaseMVA / (farm.VN * farm.VN * farm.N);
  farm.Xm = farm.Xm * kBaseMVA / (farm.VN * farm.VN * farm.N);
  // A rated voltage so small (or so large) that the per-unit values leave the
  // range of numbers would give a machine of no impedance or of infinite one.
  if (!std::isfinite(farm.X1) || !std::isfinite(farm.X2) || !std::isfinite(farm.R2) || !std::isfinite(farm.Xm) ||
      !(farm.R2 > 0.0) || !(farm.Xm > 0.0) || !(farm.X1 + farm.X2 > 0.0))
    reader.fail_at(VN_line, "额定电压 VN 使电机阻抗换算为标幺值后超出数值范围，读到 " + VN_text,
                   "the rated voltage VN puts the machine's impedances in per unit beyond the range of numbers, got " +
                       VN_text);
  return farm;
}

}  // namespace

WindFarm read_wind_farm(ByteSource& in, const std::string& source, Language language) {
  TokenReader reader(in, source, language);
  return read_wind_farm(reader);
}

WindFarm read_wind_farm(std::istream& in, const std::string& source, Language language) {
  TokenReader reader(in, source, language);
  return read_wind_farm(reader);
}

WindFarm read_wind_farm(const std::string& path, Language language) {
  InputFile file(path);
  require_open(file, path, language);
  return read_wind_farm(static_cast<ByteSource&>(file), path, language);
}

}  // namespace windflow
