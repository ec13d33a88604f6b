#include "windfarm/generator.h"

namespace windflow {

void generator_power(double Vw, double s, const WindFarm& farm, double& Pe, double& Qe) {
  const double Xk = farm.X1 + farm.X2;  // total leakage reactance
  const double D = farm.R2 * farm.R2 + s * s * Xk * Xk;
  Pe = -Vw * Vw * farm.R2 * s / D;
  Qe = -(Vw * Vw / farm.Xm + Vw * Vw * Xk * s * s / D);
}

}  // namespace windflow
