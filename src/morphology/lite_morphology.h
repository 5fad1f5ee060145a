// The lightweight morphology mode: the bed goes on moving after the one update of the run, without
// new hydrodynamics. Each step corrects the transport of the run for the bed change of the step
// before, by its depth sensitivity, and advances the bed once more with it; every lite_savefreq
// steps the transport and the bed are handed on as one record.
#pragma once

#include <functional>
#include <string>

#include "morphology/bed_grid.h"

namespace vavaz::morphology {

// One record of the mode, subarea fields: the transport through the x- and y-faces in m³/year per
// metre (year of 365.25 days) and the bed level in m.
struct LiteRecord {
  const GridField<float>& psYear;
  const GridField<float>& qsYear;
  const GridField<float>& z;
};
using LiteRecordSink = std::function<void(const LiteRecord&)>;

// Corrects the face transport qx, qy (m²/s, subarea) for the bed change dt·dzdt (s, m/s): the bed
// change at a face (the mean of its two points) changes the depth, and the transport moves along
// its own direction by that change times the sensitivity of the transport to the bed level along
// the flow, (1 − n)·(dx·cx, dy·cy) with cx, cy the celerity rates of the transport field (1/s,
// subarea, their (1 − n) taken out again). The flow direction at an x-face is qx with the mean qy
// of the four y-faces around it, and likewise at a y-face. A dry point, a point without sediment
// and a face towards a neighbour shallower than hdry or without sediment carry no transport
// afterwards. H and d50 (m) are whole-grid fields; neighbours follow BedNeighbours.
void AdjustTransport(const setup::RunSpec& spec, const GridField<float>& H,
                     const GridField<float>& d50, GridField<float>& qx, GridField<float>& qy,
                     const GridField<float>& cx, const GridField<float>& cy, float dt,
                     const GridField<float>& dzdt);

// Runs lite_steps further steps of dt (s) from the bed Znew (m, subarea) of the run, whose rate
// dzdt (m/s) and transport qx, qy (m²/s) it takes as the start. Before the first step and after
// every lite_savefreq-th step, `write` receives the transport and the bed. Each step is
// AdjustTransport with the rate of the step before, then a BedStep (the bed update without the
// relative bed change rule) with the corrected transport; D (m, whole grid) tells land, H, d50
// (whole grid), cx, cy, Ax and Ay (1/s, subarea) are those of the run and stay as they are. Leaves
// the advanced bed in Znew, the last transport in qx, qy and the last rate in dzdt. Stops the run
// with "ERR: Invalid lite_steps" or "ERR: Invalid lite_savefreq" for a count below 1. A step whose
// bed change leaves the dz/h bound (DepthChangeViolation) ends the mode early: the bed stays that
// of the step before, the run log gets the reason and it is returned. The user's stop file is
// looked at before every step: once it is there, no further step runs.
struct LiteOutcome {
  std::string violation;   // why the mode ended early; empty when every step ran
  bool cancelled = false;  // the user asked the run to stop
};
LiteOutcome RunLiteMorphology(const setup::RunSpec& spec, const GridField<float>& D,
                              const GridField<float>& H, const GridField<float>& d50,
                              GridField<float>& qx, GridField<float>& qy,
                              const GridField<float>& cx, const GridField<float>& cy,
                              const GridField<float>& Ax, const GridField<float>& Ay, float dt,
                              GridField<float>& dzdt, GridField<float>& Znew,
                              const LiteRecordSink& write);

}  // namespace vavaz::morphology
