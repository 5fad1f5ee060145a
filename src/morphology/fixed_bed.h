// The fixed bed: a non-erodible layer (clay, rock, a revetment) under the sand. Erosion stops on
// it, and the transport through the faces of a point that would cut into it is cut back so that
// it carries no more sediment away than the point still has above the layer.
#pragma once

#include "morphology/bed_grid.h"

namespace vavaz::morphology {

// A bed within this distance of the fixed level lies on the fixed layer, m.
constexpr float kOnFixedLayer = 0.001f;

// Limits the step of the bed update at the wet points with sediment of the subarea by the fixed
// level zf (m, whole grid). D is the bed at the start of the step (m, whole grid), H the depth
// (m, whole grid), d50 the grain size (m, whole grid); qx, qy the face transports (m²/s), dzdt
// the rate of bed change (m/s) and Znew the new bed (m) of the step dt (s), all over the subarea.
//
// A point that lies on its fixed level (within kOnFixedLayer) and would erode becomes a pass:
// its outflow faces take the transport of its inflow faces, its level becomes zf and its rate 0.
// A point whose divergent transport (∇·q > 0) would take it below its floor, the lower of zf and
// D, is cut back to the floor: Znew = floor, dzdt = (floor − D)/dt, and its outflow faces are
// reduced (or blended towards the inflow) so that the divergence of its transport, as it stands
// when the point is visited, gives exactly that rate by continuity. The floor is D itself where
// the bed already lies below the fixed level: such a bed may not erode, and is not raised either.
// The points are visited in four sweeps, each going with the flow of the points it handles, so
// that a reduced outflow reaches the point downstream before that point is visited. Depositing
// points are never changed; the rates of points next to a limited one are left as they are.
void ApplyFixedBed(const setup::RunSpec& spec, const GridField<float>& D, const GridField<float>& H,
                   const GridField<float>& d50, GridField<float>& qx, GridField<float>& qy,
                   float dt, GridField<float>& dzdt, GridField<float>& Znew,
                   const GridField<float>& zf);

}  // namespace vavaz::morphology
