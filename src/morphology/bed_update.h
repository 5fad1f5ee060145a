// The bed update: one morphological step of the sediment continuity (Exner) equation
// (1 − n)·∂z/∂t + ∇·q = 0 over the subarea, with the second-order term of the chosen scheme, an
// optional smoothing filter, the optional bed-slope correction and the treatment of the lateral
// rows; on request the step is shortened until no point changes by more than dzh_max of its depth.
#pragma once

#include <cstdint>

#include "morphology/bed_grid.h"

namespace vavaz::morphology {

// Divergence of the face transport at subarea point (j, k) in m of solid volume per year, along j
// (Ex) and along k (Ey), with the border rules and internal boundary lines of ContinuityRate.
struct Divergence {
  float Ex, Ey;
};
Divergence ContinuityDivergence(const setup::RunSpec& spec, const GridField<float>& qx,
                                const GridField<float>& qy, int32_t j, int32_t k);

// Rate of bed change (m/s) at subarea point (j, k) from the divergence of the face transport qx,
// qy (m²/s of solid volume): −∇·q/(1 − n). On the first and last column the transport gradient is
// taken from inside: none where the flow enters through the first column, that of the column
// before where it leaves through the last; the lateral rows follow LateralBC (0: no y divergence,
// 2: the same rules along y). Rates of 1e-10 m/year and less count as 0.
float ContinuityRate(const setup::RunSpec& spec, const GridField<float>& qx,
                     const GridField<float>& qy, int32_t j, int32_t k);

// One step of the bed update without the relative bed change rule: advances the bed z (m, subarea)
// by dt (s, > 0) into Znew (m, subarea, not the same field as z) and fills dzdt = (Znew − z)/dt
// (m/s), a change of 1e-10 m or less counting as none. D (m, whole grid) tells land, which keeps
// its level like points without sediment; the other inputs are those of BedUpdate. Stops the run
// with "ERR: Morph_scheme invalid" for a scheme outside 0 to 4.
void BedStep(const setup::RunSpec& spec, const GridField<float>& D, const GridField<float>& H,
             const GridField<float>& d50, const GridField<float>& qx, const GridField<float>& qy,
             const GridField<float>& Ax, const GridField<float>& Ay, const GridField<float>& z,
             float dt, GridField<float>& dzdt, GridField<float>& Znew);

// Advances the bed D (m, whole grid) by the step dt (s, > 0) over the subarea: fills Znew (m) and
// dzdt (m/s), both subarea fields. H is the mean depth (m) and d50 the grain size (m), both whole
// grid; qx, qy the mean face transport (m²/s) and Ax, Ay the celerity rates of MorphTimeStep (1/s).
// Land (IsLand of D) and points without sediment keep their level. With Write_Z_new = 1 the step
// may be shortened by LimitByRelativeChange and the update repeated from D; dt then returns the
// step that Znew and dzdt were computed with (or, when the rule's change of step is at most 0.5 s,
// the rule's step). Each trial is a BedStep from D. Stops the run with "ERR: Morph_scheme invalid"
// for a scheme outside 0 to 4.
void BedUpdate(const setup::RunSpec& spec, const GridField<float>& D, const GridField<float>& H,
               const GridField<float>& d50, const GridField<float>& qx, const GridField<float>& qy,
               const GridField<float>& Ax, const GridField<float>& Ay, float& dt,
               GridField<float>& dzdt, GridField<float>& Znew);

}  // namespace vavaz::morphology
