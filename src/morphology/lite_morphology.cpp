#include "morphology/lite_morphology.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "core/error_stop.h"
#include "core/progress.h"
#include "core/row_bands.h"
#include "core/run_log.h"
#include "morphology/bed_update.h"
#include "morphology/morph_time_step.h"

namespace vavaz::morphology {

namespace {

constexpr float kStill = 1e-10f;  // m²/s, a transport without direction

// The face transport `own` (m²/s) after a bed change dz (m) at the face: the flow direction is
// (a, b) (m²/s) and (sx, sy) the sensitivity of the transport to the bed level along x and y
// (m/s).
float MovedAlongFlow(float own, float a, float b, float dz, float sx, float sy) {
  const float m = std::sqrt(a * a + b * b);
  if (!(m > kStill)) return own;
  return own + dz * (own / m) * (sx * (a / m) + sy * (b / m));
}

// A neighbour the transport can reach: not shallower than hdry (m) and with sediment.
bool OpenTowards(float h, float d50, float hdry) { return h >= hdry && HasSediment(d50); }

}  // namespace

void AdjustTransport(const setup::RunSpec& spec, const GridField<float>& H,
                     const GridField<float>& d50, GridField<float>& qx, GridField<float>& qy,
                     const GridField<float>& cx, const GridField<float>& cy, float dt,
                     const GridField<float>& dzdt) {
  const IndexRange area = Subarea(spec);
  const float hdry = spec.hydro.depthThreshold;
  const float dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy;
  // cx, cy carry 1/(1 − n), the bed volume a transport moves; the transport itself does not.
  const float solid = 1.0f - spec.sediment.Porosity;
  GridField<float> ps1 = WorkField(area, "ERR: Unable to allocate ps1,qs1");
  GridField<float> qs1 = WorkField(area, "ERR: Unable to allocate ps1,qs1");
  ForEachPointParallel(area, [&](int32_t j, int32_t k) {
    ps1(j, k) = 0.0f;
    qs1(j, k) = 0.0f;
    if (!IsWetSediment(H(j, k), d50(j, k), hdry)) return;
    const Neighbours n = BedNeighbours(spec, j, k);
    const float sx = solid * dx * cx(j, k), sy = solid * dy * cy(j, k);  // m/s
    if (OpenTowards(H(n.jp, k), d50(n.jp, k), hdry)) {
      const float a = qx(j, k);
      const float b = 0.25f * (qy(j, k) + qy(j, n.km) + qy(n.jp, k) + qy(n.jp, n.km));
      const float dz = dt * 0.5f * (dzdt(j, k) + dzdt(n.jp, k));
      ps1(j, k) = MovedAlongFlow(a, a, b, dz, sx, sy);
    }
    if (OpenTowards(H(j, n.kp), d50(j, n.kp), hdry)) {
      const float b = qy(j, k);
      const float a = 0.25f * (qx(j, k) + qx(n.jm, k) + qx(j, n.kp) + qx(n.jm, n.kp));
      const float dz = dt * 0.5f * (dzdt(j, k) + dzdt(j, n.kp));
      qs1(j, k) = MovedAlongFlow(b, a, b, dz, sx, sy);
    }
  });
  core::CopyWindow(ps1, qx, area);
  core::CopyWindow(qs1, qy, area);
}

LiteOutcome RunLiteMorphology(const setup::RunSpec& spec, const GridField<float>& D,
                              const GridField<float>& H, const GridField<float>& d50,
                              GridField<float>& qx, GridField<float>& qy,
                              const GridField<float>& cx, const GridField<float>& cy,
                              const GridField<float>& Ax, const GridField<float>& Ay, float dt,
                              GridField<float>& dzdt, GridField<float>& Znew,
                              const LiteRecordSink& write) {
  const int32_t steps = spec.options.lite_steps, saveEvery = spec.options.lite_savefreq;
  if (steps < 1) core::ErrorStop("ERR: Invalid lite_steps");
  if (saveEvery < 1) core::ErrorStop("ERR: Invalid lite_savefreq");
  const IndexRange area = Subarea(spec);
  GridField<float> zlast = WorkField(area, "ERR: Unable to allocate zlast");
  GridField<float> psYear = WorkField(area, "ERR: Unable to allocate <ps1,qs1>");
  GridField<float> qsYear = WorkField(area, "ERR: Unable to allocate <ps1,qs1>");
  const double year = kSecondsPerYear;
  for (int32_t n = 0;; ++n) {
    if (n % saveEvery == 0) {
      ForEachPointParallel(area, [&](int32_t j, int32_t k) {
        psYear(j, k) = static_cast<float>(qx(j, k) * year);
        qsYear(j, k) = static_cast<float>(qy(j, k) * year);
      });
      write({psYear, qsYear, Znew});
    }
    if (n == steps) break;
    if (core::AnyProcess(core::CancelRequested())) return {{}, true};
    // The steps repeat without bound: the rows around a process's band are brought up to date
    // from their owners before each.
    for (GridField<float>* field : {&qx, &qy, &dzdt, &Znew}) core::ExchangeHalo(*field);
    core::CopyWindow(Znew, zlast, area);
    AdjustTransport(spec, H, d50, qx, qy, cx, cy, dt, dzdt);
    BedStep(spec, D, H, d50, qx, qy, Ax, Ay, zlast, dt, dzdt, Znew);
    // Without new hydrodynamics nothing pulls a drifting bed back: the mode ends at the first
    // step that leaves the dz/h bound, keeping the records written so far.
    if (std::string reason = DepthChangeViolation(spec, H, dzdt, dt, dt); !reason.empty()) {
      core::CopyWindow(zlast, Znew, area);
      std::string message = "Lightweight morphology stopped at step " + std::to_string(n + 1) +
                            " of " + std::to_string(steps) + ": " + reason;
      core::LogLine(message);
      return {message, false};
    }
  }
  return {};
}

}  // namespace vavaz::morphology
