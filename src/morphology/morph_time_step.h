// The morphological time step. A bed form moves with the bed celerity, the depth sensitivity of
// the transport divided by (1 − n): the Courant criterion keeps it within a fraction Cr_max of a
// grid cell per step. A second criterion, applied while the bed is advanced, keeps the bed change
// of any point within a fraction dzh_max of its depth.
#pragma once

#include <cstdint>
#include <string>

#include "morphology/bed_grid.h"

namespace vavaz::morphology {

// The step taken when nothing moves: a year of 365.25 days, s.
constexpr float kUnlimitedMorphStep = kSecondsPerYear;

// Fills, at every subarea point, the celerity rates averaged to the point, Ax and Ay (1/s), and the
// wet-neighbour flags Fx, Fy (1 when both neighbours along x, resp. y, are wet, else 0), from the
// depth H (m, whole grid), d50 (m, whole grid) and the face rates cx, cy (1/s, subarea). Returns
// the Courant step Cr_max / max(|Ax| + |Ay|) in s over the wet points with a wet pair of
// neighbours, or kUnlimitedMorphStep when no such point moves. Neighbours are clamped to the
// subarea only; internal boundary lines play no part here.
float MorphTimeStep(const setup::RunSpec& spec, const GridField<float>& H,
                    const GridField<float>& d50, const GridField<float>& cx,
                    const GridField<float>& cy, GridField<float>& Ax, GridField<float>& Ay,
                    GridField<float>& Fx, GridField<float>& Fy);

// The step the bed is advanced with (s): the Courant step dtC (s), bounded by User_Dt_Morph when
// Write_Z_new = 1, and never below Minimum_morph_step.
float SelectMorphStep(const setup::RunSpec& spec, float dtC);

// Trials of the relative bed change rule before it gives up.
constexpr int32_t kMaxDepthChangeTrials = 50;

struct StepLimit {
  float dt;        // s, the step to use from now on
  bool repeat;     // the bed must be advanced again from its start with dt
  bool converged;  // false when the last trial allowed still asks for a change of the step
};

// The relative bed change rule for trial number `trial` (1 for the first): over the subarea points
// deeper than dzh_hmin, the largest |dz| / H / dzh_max (dz the trial bed change in m, subarea; H
// in m, whole grid). Above 1 the step is shortened to dt / ratio, but not below
// Minimum_morph_step; a change of at most 0.5 s keeps the trial's bed. Writes the trial lines,
// or "Iteration did not converge for bed levels" after the last trial, to the run log. On giving up
// the step is the one of the last trial, which its bed was computed with.
StepLimit LimitByRelativeChange(const setup::RunSpec& spec, const GridField<float>& H,
                                const GridField<float>& dz, float dt, int32_t trial);

// What the dz/h rule finds wrong with a settled bed change, as the reason of a message; empty when
// it holds. The change at a point is scale·change(j, k) (m; change a subarea field, scale 1 for a
// change in m, dt for a rate in m/s). It fails where a change is not finite, or where a point
// deeper than dzh_hmin changes by more than dzh_max of its depth H (m, whole grid) by more than the
// rule's own slack: a step the rule would shorten by more than 0.5 s from dt (s).
std::string DepthChangeViolation(const setup::RunSpec& spec, const GridField<float>& H,
                                 const GridField<float>& change, float scale, float dt);

// The dz/h rule as a condition of the run: stops it with the reason of DepthChangeViolation when
// the settled bed change rate dzdt (m/s, subarea) of the step dt (s) breaks it. BedUpdate shortens
// the step only with Write_Z_new = 1 and gives up after its trials; a step that still breaks the
// rule, or one that was not shortened, is no result.
void EnforceDepthChangeRule(const setup::RunSpec& spec, const GridField<float>& H,
                            const GridField<float>& dzdt, float dt);

}  // namespace vavaz::morphology
