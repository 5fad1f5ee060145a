// The sediment budget of the morphological step over the computation area: the bed volumes eroded
// and deposited, the transport through the four borders of the area and through the internal
// boundary lines, and the closure of the two with the porosity. Where the bed changes by another
// volume than the transport brings, the budget says which option of the update (second-order
// scheme, filter, slope correction, lateral rows, fixed bed, ...) accounts for the difference.
//
// The border transport is the transport the bed update takes through each border: at the first
// column where the flow enters, that of the first face; where it leaves there, that implied by the
// gradient of the next point; at the last column the same with the point before (LateralBC sets
// the rows). With these, the continuity step alone (scheme 0, no filter, no slope correction)
// closes to float rounding.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "morphology/bed_grid.h"

namespace vavaz::morphology {

// Transport through one border or line, m³/year of solid volume (pores excluded).
struct BudgetFlux {
  double in = 0.0;   // into the computation area (a line: taken up by it)
  double out = 0.0;  // out of the area (a line: given off by it)
};

// One option and the bed volume (m³) it adds to the change the transport gives.
struct BudgetShare {
  std::string option;
  double volume = 0.0;
};

struct SedimentBudget {
  double dt = 0.0;        // s, the morphological step
  double porosity = 0.0;  // of the bed
  // Bed volume (m³, pores included) over the area: of the step and per day at the initial rate.
  double eroded = 0.0, deposited = 0.0, net = 0.0;
  double erodedPerDay = 0.0, depositedPerDay = 0.0, netPerDay = 0.0;
  // Borders in the order J_first, J_last, K_first, K_last; then each internal boundary line.
  std::array<BudgetFlux, 4> borders{};
  std::vector<BudgetFlux> lines;
  // Closure, m³ of bed: the net change the border and line transport gives,
  // dt·(in − out)/(1 − n) summed, and the residual net − expected.
  double expected = 0.0;
  double residual = 0.0;
  // A bound of what 32-bit rounding of the bed levels and rates can add up to over the area (m³).
  double roundingBound = 0.0;
  std::vector<BudgetShare> shares;  // the part of the residual each option accounts for
  double unexplained = 0.0;         // residual − shares
  // Internal: the bed volume change before the fixed bed (m³).
  double beforeFixedBed = 0.0;
};

// The budget of the bed update just made: D (m, whole grid) the bed before it, H, d50, Ax, Ay
// as given to BedUpdate, qx, qy the mean face transport it used (m²/s, subarea), dt (s) the step it
// returned and Znew (m, subarea) its new bed, before the fixed bed. Replays the update with the
// options switched on one after another to tell their shares apart.
SedimentBudget BudgetOfBedUpdate(const setup::RunSpec& spec, const GridField<float>& D,
                                 const GridField<float>& H, const GridField<float>& d50,
                                 const GridField<float>& qx, const GridField<float>& qy,
                                 const GridField<float>& Ax, const GridField<float>& Ay, float dt,
                                 const GridField<float>& Znew);

// Completes the budget with the final bed Znew (m) and rate dzdt (m/s) of the step, after the
// fixed bed where there is one.
void CloseBudget(const setup::RunSpec& spec, const GridField<float>& D,
                 const GridField<float>& dzdt, const GridField<float>& Znew,
                 SedimentBudget& budget);

// The budget block of the run log, line by line.
std::vector<std::string> BudgetBlockLines(const SedimentBudget& budget);
// The net figures for a closing summary: net bed change of the step and per day, residual.
std::vector<std::string> BudgetNetLines(const SedimentBudget& budget);

}  // namespace vavaz::morphology
