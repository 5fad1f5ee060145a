// The transport field of one hydrodynamic set: at every x-face and y-face of the computation area,
// the sediment transport from the local current (and waves), rotated back to grid components, and
// its sensitivity to the depth, which the morphology needs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/grid_field.h"
#include "core/parallel.h"
#include "setup/run_spec.h"
#include "setup/transport_table.h"
#include "transport/formula_settings.h"

namespace vavaz::transport {

using core::GridField;

// The formula settings of a run.
FormulaSettings FormulaSettingsOf(const setup::RunSpec& spec);

// The fields one sweep reads. P and Q are turned into centre velocities u and v in place.
struct TransportInputs {
  const GridField<float>& H;     // m, depth of the set, hydrodynamic grid
  GridField<float>& P;           // m²/s flux along j in, m/s centre velocity u out
  GridField<float>& Q;           // m²/s flux along k in, m/s centre velocity v out
  const GridField<float>& dDdx;  // bed gradients, computation area
  const GridField<float>& dDdy;
  const GridField<float>& d50;  // m; -99 or less: no erodible sediment
  const GridField<float>& Sg;
  const GridField<float>& R;  // Manning or Chezy number
  const GridField<float>& B;  // Bijker bed-load coefficient
  // Wave runs: wave height (m, RMS), period (s) and direction (rad) on the wave grid, and the
  // sediment transport tables with their axes (table theory).
  const GridField<float>* Hwave = nullptr;
  const GridField<float>* Twave = nullptr;
  const GridField<float>* Dwave = nullptr;
  std::span<const float> table1 = {}, table2 = {};
  const setup::TableAxes* tableAxes = nullptr;
};

// The transport field of a set, on the computation area.
struct TransportOutputs {
  GridField<float>& qx;  // m²/s through the face between (j, k) and (j+1, k)
  GridField<float>& qy;  // m²/s through the face between (j, k) and (j, k+1)
  GridField<float>& cx;  // 1/s, depth sensitivity of qx over (1 - n) dx
  GridField<float>& cy;  // 1/s, the same for qy over (1 - n) dy
};

// Nearest multiple of 10^-decimals, halves away from zero.
float SnapToDecimals(float x, int decimals);

// Centre velocities from face fluxes: P(j) is the flux through the face between j and j+1; each
// point takes the mean of its two faces' velocities, a border point its inner face twice.
void CentreVelocities(const GridField<float>& H, GridField<float>& P, GridField<float>& Q);

// Bed gradients over the computation area, forward differences to the next wet point, 0 at dry
// points, towards dry neighbours and on the last column and row.
void DepthGradients(const setup::RunSpec& spec, const GridField<float>& H,
                    const GridField<float>& D, GridField<float>& dDdx, GridField<float>& dDdy);

// What a sweep tells its caller beside the fields: whether the user asked to stop (the fields are
// then partly filled), and whether a face took the bed load alone, which the run notes once in its
// log (kBedLoadOnlyNote).
struct SweepOutcome {
  bool stopped = false;
  bool bedLoadOnly = false;
};

// One sweep over the computation area for set number `setNumber` (1 for the first). Reports
// progress before each row. `side` runs on one of the sweep's threads beside the rows
// (core::ParallelLines). The sweep writes nothing to the log.
SweepOutcome TransportField(const setup::RunSpec& spec, const FormulaSettings& settings,
                            TransportInputs in, TransportOutputs out, int32_t setNumber,
                            core::SideJob side = {});

}  // namespace vavaz::transport
