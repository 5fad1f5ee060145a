#include "morphology/sediment_budget.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "morphology/bed_update.h"

namespace vavaz::morphology {

namespace {

constexpr double kYear = 31557600.0;  // s, 365.25 days
constexpr double kDay = 86400.0;      // s
constexpr double kNoChange = 1e-10;   // m, and m/year: changes the update counts as none

// Transport difference across a point along one line of faces q(lo..hi) (m²/s), as the bed update
// takes it: at the first point none where the flow enters and that of the next point where it
// leaves; at the last point that of the point before where the flow leaves, else the backward
// difference. In double, so that the border sums below telescope exactly.
template <typename Q>
double BorderDifference(Q q, int32_t i, int32_t lo, int32_t hi, bool first) {
  if (first) return q(i) > 0.0f ? 0.0 : double(q(std::min(i + 1, hi))) - q(i);
  const int32_t before = std::max(i - 1, lo), twoBefore = std::max(i - 2, lo);
  return q(before) > 0.0f ? double(q(before)) - q(twoBefore) : double(q(i)) - q(before);
}

// Transport differences across point (j, k) along j and k (m²/s): the divergence of the
// continuity step times dx and dy.
struct Differences {
  double x, y;
};

Differences DifferencesAt(const setup::RunSpec& spec, const IndexRange& area,
                          const GridField<float>& qx, const GridField<float>& qy, int32_t j,
                          int32_t k) {
  const Neighbours n = BedNeighbours(spec, j, k);
  auto alongJ = [&](int32_t i) { return qx(i, k); };
  auto alongK = [&](int32_t i) { return qy(j, i); };
  double x = double(qx(j, k)) - qx(n.jm, k);
  double y = double(qy(j, k)) - qy(j, n.km);
  if (j == area.jFirst) x = BorderDifference(alongJ, j, area.jFirst, area.jLast, true);
  if (j == area.jLast) x = BorderDifference(alongJ, j, area.jFirst, area.jLast, false);
  if (spec.morph.LateralBC == 2) {
    if (k == area.kFirst) y = BorderDifference(alongK, k, area.kFirst, area.kLast, true);
    if (k == area.kLast) y = BorderDifference(alongK, k, area.kFirst, area.kLast, false);
  } else if (spec.morph.LateralBC == 0 && (k == area.kFirst || k == area.kLast)) {
    y = 0.0;
  }
  return {x, y};
}

// The internal boundary line (index from 0) that turns back the lower neighbour of (j, k): with
// acrossK a line along j (it sets km), otherwise a line along k (it sets jm); -1 when none does.
// The last matching line counts, as in BedNeighbours.
int LineAt(const setup::RunSpec& spec, int32_t j, int32_t k, bool acrossK) {
  const auto& o = spec.options;
  int found = -1;
  for (int b = 0; b < std::min(o.No_of_intern_bnd, 3); ++b) {
    const auto i = static_cast<size_t>(b);
    if (o.land_position[i] != -1 && o.land_position[i] != 1) continue;
    if (acrossK && o.kf_bnd[i] == o.kl_bnd[i] && k == o.kf_bnd[i] && j >= o.jf_bnd[i] &&
        j <= o.jl_bnd[i])
      found = b;
    if (!acrossK && o.kf_bnd[i] != o.kl_bnd[i] && o.jf_bnd[i] == o.jl_bnd[i] && j == o.jf_bnd[i] &&
        k >= o.kf_bnd[i] && k <= o.kl_bnd[i])
      found = b;
  }
  return found;
}

void AddFlux(BudgetFlux& flux, double intoArea) {
  (intoArea >= 0.0 ? flux.in : flux.out) += std::abs(intoArea);
}

// Bed volume change (m³) of a bed z over the area against the bed D.
double VolumeChange(const IndexRange& area, const GridField<float>& D, const GridField<float>& z,
                    double cell) {
  return OrderedSum(area, 0.0, [&](double& sum, int32_t j, int32_t k) {
    sum += (double(z(j, k)) - D(j, k)) * cell;
  });
}

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%16.7g", value);
  return text;
}

}  // namespace

SedimentBudget BudgetOfBedUpdate(const setup::RunSpec& spec, const GridField<float>& D,
                                 const GridField<float>& H, const GridField<float>& d50,
                                 const GridField<float>& qx, const GridField<float>& qy,
                                 const GridField<float>& Ax, const GridField<float>& Ay, float dt,
                                 const GridField<float>& Znew) {
  const IndexRange area = Subarea(spec);
  const double dx = spec.hydro.grid.dx, dy = spec.hydro.grid.dy, cell = dx * dy;
  const double n = spec.sediment.Porosity;
  const float land = spec.hydro.customValue4;
  SedimentBudget budget;
  budget.dt = dt;
  budget.porosity = n;
  budget.lines.resize(static_cast<size_t>(std::clamp(spec.options.No_of_intern_bnd, 0, 3)));
  // Bed volume (m³) a transport difference across a point gives over the step.
  const double toVolume = double(dt) / (n - 1.0);

  // What the sweep adds up; the budget takes it over afterwards.
  struct Flows {
    std::array<BudgetFlux, 4> borders{};
    std::array<BudgetFlux, 3> lines{};
    double lineVolume = 0.0, fixedPointVolume = 0.0;
  };
  GridField<double> points = WorkField<double>(area, "ERR: Unable to allocate space");  // m³
  const Flows flows = OrderedSum(area, Flows{}, [&](Flows& sums, int32_t j, int32_t k) {
    const Differences d = DifferencesAt(spec, area, qx, qy, j, k);
    const double volume = (d.x * dy + d.y * dx) * toVolume;
    points(j, k) = volume;  // the continuity change of the point
    double& lineVolume = sums.lineVolume;
    if (IsLand(D(j, k), land) || !HasSediment(d50(j, k))) sums.fixedPointVolume += volume;
    // Borders: the transport through the outer face of a border point is its inner face's
    // transport and the difference across it.
    std::array<BudgetFlux, 4>& borders = sums.borders;
    if (j == area.jFirst) AddFlux(borders[0], (area.JCount() > 1 ? qx(j, k) - d.x : 0.0) * dy);
    if (j == area.jLast)
      AddFlux(borders[1], -((area.JCount() > 1 ? double(qx(j - 1, k)) : 0.0) + d.x) * dy);
    if (k == area.kFirst) AddFlux(borders[2], (area.KCount() > 1 ? qy(j, k) - d.y : 0.0) * dx);
    if (k == area.kLast)
      AddFlux(borders[3], -((area.KCount() > 1 ? double(qy(j, k - 1)) : 0.0) + d.y) * dx);
    // Inner points whose lower neighbour a line turned back: the line takes up what the face
    // before it carries and gives off what leaves the point.
    if (j != area.jFirst && j != area.jLast) {
      const double taken = d.x - (double(qx(j, k)) - qx(j - 1, k));
      if (taken != 0.0) {
        lineVolume += taken * dy;
        int b = LineAt(spec, j, k, false);
        if (b >= 0) AddFlux(sums.lines[static_cast<size_t>(b)], taken * dy);
      }
    }
    if (k != area.kFirst && k != area.kLast) {
      const double taken = d.y - (double(qy(j, k)) - qy(j, k - 1));
      if (taken != 0.0) {
        lineVolume += taken * dx;
        int b = LineAt(spec, j, k, true);
        if (b >= 0) AddFlux(sums.lines[static_cast<size_t>(b)], taken * dx);
      }
    }
  });
  budget.borders = flows.borders;
  for (size_t b = 0; b < budget.lines.size(); ++b) budget.lines[b] = flows.lines[b];
  const double lineVolume = flows.lineVolume, fixedPointVolume = flows.fixedPointVolume;
  double borderIn = 0.0;  // m²/s·m, net transport into the area through its borders
  for (BudgetFlux& flux : budget.borders) {
    borderIn += flux.in - flux.out;
    flux.in *= kYear;
    flux.out *= kYear;
  }
  for (BudgetFlux& flux : budget.lines) {
    flux.in *= kYear;
    flux.out *= kYear;
  }
  budget.expected = (lineVolume - borderIn) * toVolume;

  // Replays of the step: continuity only, then with the scheme's term, the filter and the slope
  // correction in turn, each from the bed D with the step dt.
  setup::RunSpec stage = spec;
  stage.morph.Write_Z_new = 0;
  stage.morph.Morph_Scheme = 0;
  stage.morph.Incl_Filter = 0;
  stage.morph.Incl_slope = 0;
  GridField<float> z0 = WorkField(area, "ERR: Unable to allocate space");
  GridField<float> rate = WorkField(area, "ERR: Unable to allocate space");
  GridField<float> replay = WorkField(area, "ERR: Unable to allocate space");
  core::CopyWindow(D, z0, area);
  auto replayVolume = [&]() {
    BedStep(stage, D, H, d50, qx, qy, Ax, Ay, z0, dt, rate, replay);
    return VolumeChange(area, D, replay, cell);
  };
  double volume = replayVolume();
  if (fixedPointVolume != 0.0)
    budget.shares.push_back({"land and points without sediment", -fixedPointVolume});
  if (spec.morph.LateralBC == 1) {
    // The lateral rows take the level of the row next to them after the continuity step.
    const double lateral = OrderedSum(area, 0.0, [&](double& sum, int32_t j, int32_t k) {
      if ((k == area.kFirst || k == area.kLast) && !IsLand(D(j, k), land) && HasSediment(d50(j, k)))
        sum += (double(replay(j, k)) - D(j, k)) * cell - points(j, k);
    });
    budget.shares.push_back({"lateral rows (LateralBC = 1)", lateral});
  }
  auto stageShare = [&](const std::string& option) {
    double next = replayVolume();
    budget.shares.push_back({option, next - volume});
    volume = next;
  };
  stage.morph.Morph_Scheme = spec.morph.Morph_Scheme;
  if (spec.morph.Morph_Scheme != 0)
    stageShare("second-order term (Morph_Scheme = " + std::to_string(spec.morph.Morph_Scheme) +
               ")");
  stage.morph.Incl_Filter = spec.morph.Incl_Filter;
  if (spec.morph.Incl_Filter >= 1 && spec.morph.Incl_Filter <= 3)
    stageShare("filter (Incl_Filter = " + std::to_string(spec.morph.Incl_Filter) + ")");
  stage.morph.Incl_slope = spec.morph.Incl_slope;
  if (spec.morph.Incl_slope == 1) stageShare("slope correction (Incl_slope = 1)");
  budget.beforeFixedBed = VolumeChange(area, D, Znew, cell);
  if (budget.beforeFixedBed != volume)
    budget.shares.push_back({"relative bed change rule (dzh_max)", budget.beforeFixedBed - volume});

  // What 32-bit arithmetic can leave in the continuity step: the rounding of the bed levels and of
  // the transport differences, and the changes the update counts as none.
  const double eps = FLT_EPSILON;
  budget.roundingBound = OrderedSum(area, 0.0, [&](double& bound, int32_t j, int32_t k) {
    double transport = 0.0;
    for (int32_t i = std::max(j - 2, area.jFirst); i <= std::min(j + 1, area.jLast); ++i)
      transport += std::abs(qx(i, k)) * dy;
    for (int32_t i = std::max(k - 2, area.kFirst); i <= std::min(k + 1, area.kLast); ++i)
      transport += std::abs(qy(j, i)) * dx;
    const double level = std::max(std::abs(D(j, k)), std::abs(replay(j, k)));
    bound +=
        (2.0 * eps * level + 2.0 * kNoChange) * cell + 8.0 * eps * transport * std::abs(toVolume);
  });
  return budget;
}

void CloseBudget(const setup::RunSpec& spec, const GridField<float>& D,
                 const GridField<float>& dzdt, const GridField<float>& Znew,
                 SedimentBudget& budget) {
  const IndexRange area = Subarea(spec);
  const double cell = double(spec.hydro.grid.dx) * spec.hydro.grid.dy;
  struct Volumes {
    double eroded = 0.0, deposited = 0.0, erodedPerDay = 0.0, depositedPerDay = 0.0;
  };
  const Volumes v = OrderedSum(area, Volumes{}, [&](Volumes& sums, int32_t j, int32_t k) {
    const double change = (double(Znew(j, k)) - D(j, k)) * cell;
    (change < 0.0 ? sums.eroded : sums.deposited) += std::abs(change);
    const double daily = double(dzdt(j, k)) * kDay * cell;
    (daily < 0.0 ? sums.erodedPerDay : sums.depositedPerDay) += std::abs(daily);
  });
  budget.eroded = v.eroded;
  budget.deposited = v.deposited;
  budget.erodedPerDay = v.erodedPerDay;
  budget.depositedPerDay = v.depositedPerDay;
  budget.net = budget.deposited - budget.eroded;
  budget.netPerDay = budget.depositedPerDay - budget.erodedPerDay;
  if (spec.fixedBed.Fixed_Bed_Exists)
    budget.shares.push_back({"fixed bed", budget.net - budget.beforeFixedBed});
  budget.residual = budget.net - budget.expected;
  budget.unexplained = budget.residual;
  for (const BudgetShare& share : budget.shares) budget.unexplained -= share.volume;
}

std::vector<std::string> BudgetBlockLines(const SedimentBudget& b) {
  const std::string indent = "    ";
  std::vector<std::string> lines = {
      indent + "-------------------------------------",
      indent + "  SEDIMENT BUDGET                    ",
      indent + "-------------------------------------",
      indent + "Bed volume over the computation area (m3, pores included):",
      indent + "                               step        per day",
      indent + "Eroded             =" + Number(b.eroded) + Number(b.erodedPerDay),
      indent + "Deposited          =" + Number(b.deposited) + Number(b.depositedPerDay),
      indent + "Net change         =" + Number(b.net) + Number(b.netPerDay),
      "",
      indent + "Transport (m3/year, solid):      in             out",
  };
  static const char* const kBorders[] = {"Border J_first     =", "Border J_last      =",
                                         "Border K_first     =", "Border K_last      ="};
  for (size_t i = 0; i < b.borders.size(); ++i)
    lines.push_back(indent + kBorders[i] + Number(b.borders[i].in) + Number(b.borders[i].out));
  for (size_t i = 0; i < b.lines.size(); ++i)
    lines.push_back(indent + "Internal line " + std::to_string(i + 1) + "    =" +
                    Number(b.lines[i].in) + Number(b.lines[i].out));
  lines.push_back("");
  lines.push_back(indent + "Closure (m3): dt (s) =" + Number(b.dt) +
                  ", porosity =" + Number(b.porosity));
  lines.push_back(indent + "Net change from the transport, dt*(in - out)/(1 - porosity) =" +
                  Number(b.expected));
  lines.push_back(indent +
                  "Net change of the bed                                       =" + Number(b.net));
  lines.push_back(indent + "Residual                                                    =" +
                  Number(b.residual));
  lines.push_back(indent + "Bound of float rounding                                     =" +
                  Number(b.roundingBound));
  for (const BudgetShare& share : b.shares) {
    std::string label = "Accounted for by " + share.option;
    label.resize(std::max<size_t>(label.size(), 60), ' ');
    lines.push_back(indent + label + "=" + Number(share.volume));
  }
  lines.push_back(indent + "Not accounted for                                           =" +
                  Number(b.unexplained));
  return lines;
}

std::vector<std::string> BudgetNetLines(const SedimentBudget& b) {
  return {"Sediment budget: net bed change " + Number(b.net) + " m3 in the step," +
              Number(b.netPerDay) + " m3 per day",
          "Sediment budget: residual        " + Number(b.residual) +
              " m3 (not accounted for:" + Number(b.unexplained) + " m3)"};
}

}  // namespace vavaz::morphology
