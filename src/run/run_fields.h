// The grid fields of a run, allocated once by the entry in this order and kept until the process
// ends: work over the computation area, the hydrodynamic grid and the wave grid, and the two
// sediment transport tables.
#pragma once

#include <vector>

#include "core/grid_field.h"
#include "gridfile/grid_file.h"
#include "setup/run_spec.h"
#include "setup/transport_table.h"

namespace vavaz::run {

struct RunFields {
  // Computation area (subarea)
  core::GridField<float> cx, cy;         // depth sensitivity of qx, qy; after the loop their means
  core::GridField<double> sumCx, sumCy;  // sums over sets
  core::GridField<float> Ax, Ay;         // face-averaged celerity per grid spacing, 1/s
  core::GridField<float> Znew;           // new bed level, m
  core::GridField<float> dzdt;           // initial rate of bed level change, m/s
  core::GridField<float> dDdx, dDdy;     // gradients of the bed field D
  core::GridField<float> Fx, Fy;         // wet-neighbour flags
  core::GridField<float> qx, qy;         // transport through the x- and y-face, m²/s
  core::GridField<double> sumQx, sumQy;  // sums over sets
  core::GridField<float> initialBed;     // bed field D cut to the area at the start
  // Wave grid, at the time of the current set
  core::GridField<float> waveHeight;     // RMS, m
  core::GridField<float> wavePeriod;     // s
  core::GridField<float> waveDirection;  // rad
  // Hydrodynamic grid
  core::GridField<float> H, P, Q;     // depth (m) and fluxes (m²/s) of the current set
  core::GridField<float> D;           // bed field
  core::GridField<float> d50, Sg, R;  // grain size (m), gradation, resistance number
  core::GridField<float> fixedBed;    // non-erodible bed level, m
  core::GridField<float> B;           // bed transport coefficient
  // Sediment transport tables and their axes
  std::vector<float> table1, table2;
  setup::TableAxes tableAxes;
};

core::IndexRange SubareaRange(const setup::RunSpec& spec);
core::IndexRange HydroRange(const setup::RunSpec& spec);
core::IndexRange WaveRange(const setup::RunSpec& spec);
// The wave grid's rows that the held rows of this process take their waves from.
core::IndexRange HeldWaveRows(const setup::RunSpec& spec);

// The rows of the file that `field`, which holds whole rows of its grid, takes from it: the rows
// this process holds, or all rows when it runs alone.
gridfile::RowWindow HeldWindow(const core::GridField<float>& field);

// Splits the computation area over the run's processes in bands of whole rows, balanced by the
// wet points of the first set (core/row_bands.h). Stops the run when there are more processes
// than rows.
void SplitArea(const setup::RunSpec& spec);

// The run's spec as this process computes with it: the area cut to the rows it holds. A single
// process gets the spec as it is.
setup::RunSpec BandSpecOf(const setup::RunSpec& spec);

// Allocates every field over the rows this process holds; when any allocation fails, stops the run
// with "ERR: Unable to allocate space".
void AllocateRunFields(const setup::RunSpec& spec, RunFields& fields);

}  // namespace vavaz::run
