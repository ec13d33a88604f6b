/*
 * Parses wind farm descriptions with farm_from and checks the resulting fields. The text is ten
 * label and value pairs in fixed order, matched by position and not by label. X1, R2, X2 and Xm
 * are expected in per unit, the other fields as written.
 */
#include "input/wind_farm_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace windflow {
namespace {

using testing::farm_from;

std::string farm_text(const std::string& N, const std::string& VN, const std::string& X1) {
  return "N " + N + "\nbus 2\nspare 7.5\nscale 0.5\nVN " + VN + "\nR1 0.3\nX1 " + X1 +
         "\nR2 0.125\nX2 0.5\nXm 4\n";
}

TEST(WindFarmFile, ConvertsImpedancesToPerUnitOfTheFarm) {
  const WindFarm farm = farm_from(farm_text("16", "0.5", "0.25"));
  // value * 100 / (VN * VN * N) = value * 25
  EXPECT_DOUBLE_EQ(farm.X1, 6.25);
  EXPECT_DOUBLE_EQ(farm.R2, 3.125);
  EXPECT_DOUBLE_EQ(farm.X2, 12.5);
  EXPECT_DOUBLE_EQ(farm.Xm, 100.0);
  EXPECT_EQ(farm.N, 16);
  EXPECT_EQ(farm.bus, 2);
  EXPECT_EQ(farm.spare, 7.5);
  EXPECT_EQ(farm.shunt_scale, 0.5);
  EXPECT_EQ(farm.VN, 0.5);
  EXPECT_EQ(farm.R1, 0.3);  // the model neglects it: not converted
}

TEST(WindFarmFile, ConversionKeepsItsOperationOrder) {
  const WindFarm farm = farm_from(farm_text("30", "0.69", "0.0796"));
  // Compared exactly: 0.69 and 0.0796 have no exact binary form, so regrouping the arithmetic
  // could change the last bit.
  EXPECT_EQ(farm.X1, 0.0796 * 100 / (0.69 * 0.69 * 30));
}

TEST(WindFarmFile, LabelsAreFreeWordsAndOnlyPositionsCount) {
  const WindFarm plain = farm_from(farm_text("16", "0.5", "0.25"));
  const std::string long_label(300, 'L');
  const std::string chinese =
      "发电机台数 16\n风电场节点 2\n备用 7.5\n电纳系数 0.5\n额定电压 0.5\n" + long_label +
      " 0.3\nX1（定子漏抗） 0.25\nR2 0.125\nX2 0.5\n励磁电抗 4\n";
  // The label X2 stands seventh here, so its 0.25 still becomes farm.X1 = 6.25.
  const std::string swapped_labels = "bus 16 N 2 spare 7.5 scale 0.5 VN 0.5 R1 0.3 X2 0.25 R2 0.125 X1 0.5 Xm 4";
  for (const std::string& text : {chinese, swapped_labels}) {
    const WindFarm farm = farm_from(text);
    EXPECT_EQ(farm.N, plain.N);
    EXPECT_EQ(farm.bus, plain.bus);
    EXPECT_EQ(farm.X1, plain.X1);
    EXPECT_EQ(farm.X2, plain.X2);
    EXPECT_EQ(farm.Xm, plain.Xm);
  }
  // Now the values trade places: 0.5 in seventh place gives X1 = 12.5, 0.25 in ninth gives X2 =
  // 6.25.
  const WindFarm swapped_values = farm_from("N 16 bus 2 s 7.5 k 0.5 VN 0.5 R1 0.3 X1 0.5 R2 0.125 X2 0.25 Xm 4");
  EXPECT_EQ(swapped_values.X1, plain.X2);
  EXPECT_EQ(swapped_values.X2, plain.X1);
}

}  // namespace
}  // namespace windflow
