// Building blocks of the bed update, shared by the bed update, the fixed bed and the lightweight
// mode: bed curvature, the second-order terms of the time-integration schemes, the two smoothing
// filters and the bed-slope (gravity) correction. All work on subarea fields with the neighbours
// of BedNeighbours; z is a bed level in m, H a depth in m and d50 a grain size in m (both over
// the whole grid), Ax and Ay celerity rates in 1/s (subarea; Ax·dx is a celerity in m/s).
#pragma once

#include <cstdint>

#include "morphology/bed_grid.h"

namespace vavaz::morphology {

// Second derivatives of a bed, 1/m.
struct Curvature {
  float zxx = 0.0f, zyy = 0.0f, zxy = 0.0f;
};

// Second differences of z at (j, k). A difference that would reach a dry point or one without
// sediment is 0; zxx is 0 on the first and last column, zyy on the first and last row, zxy on all
// four borders. The
// mixed derivative comes from the diagonal (j+1, k+1)–(j−1, k−1), a dry diagonal point taking the
// level of (j, k), less the parts of zxx and zyy that diagonal also holds.
Curvature BedCurvature(const setup::RunSpec& spec, const GridField<float>& H,
                       const GridField<float>& d50, const GridField<float>& z, int32_t j,
                       int32_t k);

// The second time derivative of the bed that scheme `Morph_Scheme` adds, m/s², at (j, k) of the bed
// z: the bed at the start of the step moves as z + (r + dt·T/2)·dt (Lax & Wendroff 1960), with
// r the continuity rate. 0 for scheme 0. Scheme 1 takes T = (c·∇)²z from the curvature with the
// point's celerity c = (Ax·dx, Ay·dy); scheme 2 the same without dropping values of 1e-10 and
// less; scheme 3 is CelerityFluxTerm, scheme 4 FluxCurvature. The scheme must be 0 to 4.
float SecondOrderTerm(const setup::RunSpec& spec, const GridField<float>& H,
                      const GridField<float>& d50, const GridField<float>& z,
                      const GridField<float>& Ax, const GridField<float>& Ay, int32_t j, int32_t k);

// c·∇(c·∇z) in flux form (m/s²): the face fluxes carry the face mean of the celerity times the
// bed gradient, normal and tangential, and the point's own celerity weights their divergence. 0 at
// a dry point or one without sediment; a face towards such a neighbour carries nothing.
float CelerityFluxTerm(const setup::RunSpec& spec, const GridField<float>& H,
                       const GridField<float>& d50, const GridField<float>& z,
                       const GridField<float>& Ax, const GridField<float>& Ay, int32_t j,
                       int32_t k);

// ∇·(c c ∇z) in conservative form (m/s²): the face fluxes carry the face means of the celerity
// products, so that the term moves bed volume between points and creates none.
float FluxCurvature(const setup::RunSpec& spec, const GridField<float>& H,
                    const GridField<float>& d50, const GridField<float>& z,
                    const GridField<float>& Ax, const GridField<float>& Ay, int32_t j, int32_t k);

// Removes grid-scale noise: out = in + (zxx + zyy + 2·zxy)·dx²/8 at every wet point with sediment,
// out = in elsewhere (subarea fields).
void SmoothBed(const setup::RunSpec& spec, const GridField<float>& H, const GridField<float>& d50,
               const GridField<float>& in, GridField<float>& out);

// The same stencil, each term weighted by the square of the point's celerity along it, times a
// grid length (m²/s²), capped at the weight 1/8 of SmoothBed.
void SmoothBedWeighted(const setup::RunSpec& spec, const GridField<float>& H,
                       const GridField<float>& d50, const GridField<float>& in,
                       const GridField<float>& Ax, const GridField<float>& Ay,
                       GridField<float>& out);

// Bed-slope diffusion tensor, m²/s (subarea fields): gravity drives transport down the bed slope,
// strongly along the flow and by factor_lateral_slope / tan(angle of repose) across it.
struct SlopeDiffusion {
  GridField<float> Dxx, Dyy, Dxy;
};

// Fills the tensor from the mean transport qx, qy (m²/s, faces of the subarea) averaged to the
// points, the bed D (m, whole grid) for the land test and d50 (m, whole grid). Along the flow the
// coefficient is 1.5·MPM_factor/θ, θ the Shields parameter the Meyer-Peter & Müller (1948)
// formula gives for the local transport, but not below elong_max. Land and points without
// sediment get none.
void SlopeDiffusivity(const setup::RunSpec& spec, const GridField<float>& D,
                      const GridField<float>& d50, const GridField<float>& qx,
                      const GridField<float>& qy, SlopeDiffusion& diffusion);

// ∇·(D ∇z) at (j, k) in conservative form, m/s, z the bed (subarea). Land (by z) and points without
// sediment neither change nor exchange.
float SlopeFlux(const setup::RunSpec& spec, const GridField<float>& d50, const GridField<float>& z,
                const SlopeDiffusion& diffusion, int32_t j, int32_t k);

}  // namespace vavaz::morphology
