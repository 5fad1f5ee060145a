// Prints the engine's Einstein integrals for the relative heights A and Rouse numbers z given on
// the command line as pairs ("einstein_values 0.01 1 0.01 2.5"): one line "A z I1 I2" each. The
// verification script (scripts/verification.py) compares them with closed forms and quadrature.
#include <cstdio>
#include <cstdlib>

#include "transport/suspended_load.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: einstein_values A z [A z ...]\n");
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const float A = std::strtof(argv[i], nullptr), z = std::strtof(argv[i + 1], nullptr);
    const vavaz::transport::EinsteinPair pair = vavaz::transport::EinsteinIntegrals(A, z);
    std::printf("%.9g %.9g %.9g %.9g\n", static_cast<double>(A), static_cast<double>(z),
                static_cast<double>(pair.I1), static_cast<double>(pair.I2));
  }
  return 0;
}
