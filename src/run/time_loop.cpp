#include "run/time_loop.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include "core/error_stop.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "core/run_log.h"
#include "core/text.h"
#include "forcing/hydro_reader.h"
#include "forcing/static_maps.h"
#include "forcing/wave_reader.h"
#include "gridfile/data_file_summary.h"
#include "gridfile/result_file.h"
#include "morphology/bed_update.h"
#include "morphology/fixed_bed.h"
#include "morphology/lite_morphology.h"
#include "morphology/morph_time_step.h"
#include "morphology/sediment_budget.h"
#include "platform/os.h"
#include "run/closing_summary.h"
#include "run/field_check.h"
#include "run/output_files.h"
#include "setup/transport_table.h"
#include "transport/transport_field.h"

namespace vavaz::run {

namespace {

constexpr double kSecondsPerYear = 31557600.0;  // 365.25 days
constexpr double kSecondsPerDay = 86400.0;
constexpr float kNoFixedBed = -9999.99f;  // m, fixed level inside the area before any is read

// The area's values of a field, j fastest, as a result file stores them.
std::vector<float> AreaValues(const core::GridField<float>& field, const core::IndexRange& area) {
  std::vector<float> values;
  values.reserve(area.Size());
  for (int32_t k = area.kFirst; k <= area.kLast; ++k)
    for (int32_t j = area.jFirst; j <= area.jLast; ++j) values.push_back(field(j, k));
  return values;
}

gridfile::ResultArea ResultAreaOf(const core::IndexRange& area) {
  return {area.jFirst, area.kFirst, area.JCount(), area.KCount()};
}

void CreateOutputFile(gridfile::GridFile& record, const setup::RunSpec& spec,
                      const std::string& title, const std::string& name,
                      const std::vector<gridfile::ItemDefinition>& items, double timeStep,
                      const RunFields& fields,
                      std::optional<gridfile::MeanInterval> meanOver = std::nullopt) {
  core::IndexRange area = SubareaRange(spec);
  gridfile::CreateResultFile(record, title, name, items, timeStep,
                             core::DateText(spec.sedimentStartTime), ResultAreaOf(area),
                             spec.hydro.grid, spec.hydro.customValue4,
                             AreaValues(fields.initialBed, area), meanOver);
}

// Items of the lightweight morphology file: the transport per year in j and k, and the bed.
std::vector<gridfile::ItemDefinition> LiteItems() {
  return {{100083, "avrg. Ps", 4701}, {100083, "avrg. Qs", 4701}, {100011, "z", 1000}};
}

void WriteStep(gridfile::GridFile& record, const core::GridField<float>& field,
               const core::IndexRange& area) {
  gridfile::WriteItemTimeStep(record, AreaValues(field, area));
}

void TimeStepBlock(const setup::RunSpec& spec, float dtC, float dt) {
  core::LogLine();
  core::LogLine();
  const std::string indent = "    ";
  core::LogLine(indent + "-------------------------------------");
  core::LogLine(indent + "  TIME STEP INFORMATION              ");
  core::LogLine(indent + "-------------------------------------");
  if (spec.morph.Write_Z_new == 1)
    core::LogLine(indent + "Max. morphology time step (secs) {USER}    =" +
                  core::Formatted("%12.1f", static_cast<double>(spec.morph.User_Dt_Morph)));
  core::LogLine(indent + "Max. morphology time step (secs) {COURANT} =" +
                core::Formatted("%12.1f", static_cast<double>(dtC)));
  if (spec.morph.Write_Z_new == 1)
    core::LogLine(indent + "Time step used to Znew    (secs)           =" +
                  core::Formatted("%12.1f", static_cast<double>(dt)));
  core::LogLine();
  core::LogLine();
}

void BudgetBlock(const morphology::SedimentBudget& budget) {
  for (const std::string& line : morphology::BudgetBlockLines(budget)) core::LogLine(line);
  core::LogLine();
  core::LogLine();
}

void OutputFileBlock(const char* caption, const char* rule, const gridfile::GridFile& record) {
  core::LogLine();
  core::LogLine(std::string("  ") + rule);
  core::LogLine(std::string("  ") + caption);
  core::LogLine(std::string("  ") + rule);
  gridfile::WriteDataFileSummary(record);
}

// The run's threads and its wall-clock time: the CPU time above is that of every thread together.
void WallClockLines(int64_t waterPoints, double wallSeconds) {
  core::LogLine(" Threads used                         : " +
                core::Formatted("%13lld", static_cast<int64_t>(core::ThreadCount())));
  core::LogLine(
      " Wall-clock time                      : " + core::Formatted("%13.1f", wallSeconds) + " [s]");
  if (wallSeconds > 0.0)
    core::LogLine(" Points/sec of wall-clock time        : " +
                  core::Formatted("%13.1f", static_cast<double>(waterPoints) / wallSeconds));
}

void RunStatistics(int64_t waterPoints, int64_t cpuSeconds, double wallSeconds) {
  core::LogLine();
  core::LogLine();
  core::LogLine(std::string(15, '-') + " Run Statistics " + std::string(30, '-'));
  core::LogLine(" Total number of water points         : " +
                core::Formatted("%13lld", waterPoints));
  core::LogLine(std::string(61, '-'));
  core::LogLine();
  core::LogLine();
  core::LogLine(std::string(15, '-') + " RUN TIME INFORMATION " + std::string(24, '-'));
  core::LogLine(" System time                          : " + core::Formatted("%13lld", cpuSeconds) +
                " [s]");
  if (cpuSeconds > 0)
    core::LogLine(" Points/sec                           : " +
                  core::Formatted("%13.1f", static_cast<double>(waterPoints) /
                                                static_cast<double>(cpuSeconds)));
  WallClockLines(waterPoints, wallSeconds);
  core::LogLine(std::string(61, '-'));
  core::LogLine();
}

// Multiplies the transport over the area by transportFactor and the bed change rate by
// rateFactor (unit changes between SI and the result files' units).
void ScaleRates(RunFields& f, const core::IndexRange& area, double transportFactor,
                double rateFactor) {
  core::ParallelRows(area.kFirst, area.kLast, area.JCount(), [&](int32_t k) {
    for (int32_t j = area.jFirst; j <= area.jLast; ++j) {
      f.qx(j, k) = static_cast<float>(f.qx(j, k) * transportFactor);
      f.qy(j, k) = static_cast<float>(f.qy(j, k) * transportFactor);
      f.dzdt(j, k) = static_cast<float>(f.dzdt(j, k) * rateFactor);
    }
  });
}

// Points of the area with water (depth above 0); rows counted apart and added up.
int64_t WaterPoints(const core::GridField<float>& H, const core::IndexRange& area) {
  std::vector<int64_t> rows(static_cast<size_t>(area.KCount()), 0);
  core::ParallelRows(area.kFirst, area.kLast, area.JCount(), [&](int32_t k) {
    int64_t count = 0;
    for (int32_t j = area.jFirst; j <= area.jLast; ++j)
      if (H(j, k) > 0.0f) ++count;
    rows[static_cast<size_t>(k - area.kFirst)] = count;
  });
  int64_t total = 0;
  for (int64_t count : rows) total += count;
  return total;
}

template <typename T>
void Allocate(core::GridField<T>& field, const core::IndexRange& range, const char* message) {
  try {
    field = core::GridField<T>(range);
  } catch (const std::bad_alloc&) {
    core::ErrorStop(message, 1);
  }
}

}  // namespace

void SimulationTimeLoop(const setup::RunSpec& spec, RunFields& f) {
  const core::IndexRange area = SubareaRange(spec);
  const float hdry = spec.hydro.depthThreshold;
  const int32_t N = spec.sedimentStepCount;

  // Preparation
  core::GridField<double> hsum;      // m, depth summed over the sets in which the point was wet
  core::GridField<int32_t> nwetsum;  // number of those sets
  Allocate(hsum, area, "ERR: Unable to allocate hsum");
  Allocate(nwetsum, area, "ERR: Unable to allocate nwetsum");
  const double cpuStart = platform::CpuSeconds();
  const double wallStart = platform::WallSeconds();
  core::SetProgressRun({spec.sedimentStartTime, static_cast<double>(spec.sedimentTimeStep),
                        static_cast<int64_t>(N) * static_cast<int64_t>(area.Size())});
  core::ProgressStep(0, N - 1);

  std::fill(f.table1.begin(), f.table1.end(), 0.0f);
  std::fill(f.table2.begin(), f.table2.end(), 0.0f);
  for (int32_t k = area.kFirst; k <= area.kLast; ++k)
    for (int32_t j = area.jFirst; j <= area.jLast; ++j) {
      f.R(j, k) = 0.0f;
      f.B(j, k) = 0.0f;
      f.fixedBed(j, k) = kNoFixedBed;
    }
  forcing::ReadSedimentMaps(spec, f.d50.Values(), f.Sg.Values());
  if (spec.fixedBed.Fixed_Bed_Exists) forcing::ReadFixedBed(spec, f.fixedBed.Values());
  if (spec.withWaves) {
    if (spec.wavesCurrent.Transport_Theory == 0) {
      f.tableAxes = setup::LoadTable(spec.tableDataFile, 1, spec.tableHeader,
                                     spec.options.ST_factor, f.table1);
      if (spec.bedSlopeEffect)
        setup::LoadTable(spec.tableSlopeFile, 2, spec.tableHeader, spec.options.ST_factor,
                         f.table2);
    } else {
      forcing::ReadBCoefficient(spec, f.B.Values());
    }
  }
  forcing::ReadBathymetry(spec, f.D.Values());
  core::CopyWindow(f.D, f.initialBed, area);

  std::optional<gridfile::GridFile> timeSeries;
  if (spec.output.Save_Timeseries) {
    timeSeries.emplace();
    CreateOutputFile(*timeSeries, spec, spec.output.Title_TS, WritingName(spec.output.File_Name_TS),
                     gridfile::TimeSeriesItems(), spec.sedimentTimeStep, f);
  }
  hsum.Fill(0.0);
  nwetsum.Fill(0);
  for (auto* sum : {&f.sumQx, &f.sumQy, &f.sumCx, &f.sumCy}) sum->Fill(0.0);

  // The set loop: the bed does not change between sets.
  const transport::FormulaSettings settings = transport::FormulaSettingsOf(spec);
  const int32_t start = spec.Start_Time_of_Sediment_Calc;
  const int32_t stride = spec.HD_Time_Steps_per_Sediment_Calc;
  const int32_t passes = spec.sedimentStepCount;  // (End − Start) / stride + 1
  int64_t waterPoints = 0;
  for (int32_t n = 1; n <= passes; ++n) {
    const int32_t s = start + (n - 1) * stride;  // never past End, so never past the int range
    forcing::ReadHydroSet(spec, s, {f.H.Values(), f.P.Values(), f.Q.Values()});
    waterPoints += WaterPoints(f.H, area);
    if (spec.withWaves)
      forcing::ReadWaves(spec, s, {f.wave[0].Values(), f.wave[3].Values(), f.wave[6].Values()});
    forcing::ReadResistance(spec, s, f.R.Values());
    transport::DepthGradients(spec, f.H, f.D, f.dDdx, f.dDdy);
    bool stopped =
        transport::TransportField(spec, settings,
                                  {f.H, f.P, f.Q, f.dDdx, f.dDdy, f.d50, f.Sg, f.R, f.B, &f.wave[0],
                                   &f.wave[3], &f.wave[6], f.table1, f.table2, &f.tableAxes},
                                  {f.qx, f.qy, f.cx, f.cy}, n);
    if (stopped) {
      core::LogLine("  Program terminated by user");
      core::AbandonResults();
      return;
    }
    core::ParallelRows(area.kFirst, area.kLast, area.JCount(), [&](int32_t k) {
      for (int32_t j = area.jFirst; j <= area.jLast; ++j) {
        if (f.H(j, k) > hdry) {
          nwetsum(j, k) += 1;
          hsum(j, k) += f.H(j, k);
        }
        f.sumQx(j, k) += f.qx(j, k);
        f.sumQy(j, k) += f.qy(j, k);
        f.sumCx(j, k) += f.cx(j, k);
        f.sumCy(j, k) += f.cy(j, k);
      }
    });
    if (timeSeries) {
      CheckFiniteField(f.qx, area, "qx");
      CheckFiniteField(f.qy, area, "qy");
      WriteStep(*timeSeries, f.qx, area);
      WriteStep(*timeSeries, f.qy, area);
      if (n == N) gridfile::CloseGridFile(*timeSeries);
    }
    core::LogLine("   Timestep =" + core::Formatted("%4lld", static_cast<int64_t>(n)));
  }
  core::ProgressFinish(N);

  // Means over the sets: transport over all N sets (dry sets carry none), depth over the wet
  // sets only; a point dry in every set has depth 0.
  core::ParallelRows(area.kFirst, area.kLast, area.JCount(), [&](int32_t k) {
    for (int32_t j = area.jFirst; j <= area.jLast; ++j) {
      f.qx(j, k) = static_cast<float>(f.sumQx(j, k) / N);
      f.qy(j, k) = static_cast<float>(f.sumQy(j, k) / N);
      f.cx(j, k) = static_cast<float>(f.sumCx(j, k) / N);
      f.cy(j, k) = static_cast<float>(f.sumCy(j, k) / N);
      f.H(j, k) = nwetsum(j, k) > 0 ? static_cast<float>(hsum(j, k) / nwetsum(j, k)) : 0.0f;
    }
  });

  // One morphological step from the mean transport.
  float dtC = morphology::MorphTimeStep(spec, f.H, f.d50, f.cx, f.cy, f.Ax, f.Ay, f.Fx, f.Fy);
  float dt = morphology::SelectMorphStep(spec, dtC);
  TimeStepBlock(spec, dtC, dt);
  morphology::BedUpdate(spec, f.D, f.H, f.d50, f.qx, f.qy, f.Ax, f.Ay, dt, f.dzdt, f.Znew);
  if (spec.morph.Create_Dtsed_X == 1 &&
      !platform::WriteTextFile(
          WritingName("dtsed.x"),
          core::Formatted("  %8.2f <- Time step (secs) used to Znew\n", static_cast<double>(dt))))
    core::ErrorStop("ERR: Unable to write dtsed.x: " + platform::SystemReason());
  morphology::SedimentBudget budget =
      morphology::BudgetOfBedUpdate(spec, f.D, f.H, f.d50, f.qx, f.qy, f.Ax, f.Ay, dt, f.Znew);
  if (spec.fixedBed.Fixed_Bed_Exists)
    morphology::ApplyFixedBed(spec, f.D, f.H, f.d50, f.qx, f.qy, dt, f.dzdt, f.Znew, f.fixedBed);
  morphology::EnforceDepthChangeRule(spec, f.H, f.dzdt, dt);
  morphology::CloseBudget(spec, f.D, f.dzdt, f.Znew, budget);
  BudgetBlock(budget);

  // Output units: transport per year, bed change per day.
  ScaleRates(f, area, kSecondsPerYear, kSecondsPerDay);
  gridfile::GridFile result;
  bool withNewBed = spec.morph.Write_Z_new == 1;
  CheckFiniteField(f.qx, area, "qx");
  CheckFiniteField(f.qy, area, "qy");
  CheckFiniteField(f.dzdt, area, "dz/dt");
  if (withNewBed) CheckFiniteField(f.Znew, area, "Znew");
  CreateOutputFile(result, spec, spec.output.Title, WritingName(spec.output.File_Name),
                   gridfile::ResultMapItems(withNewBed), dt, f,
                   gridfile::MeanInterval{0.0, (N - 1) * double(spec.sedimentTimeStep)});
  WriteStep(result, f.qx, area);
  WriteStep(result, f.qy, area);
  WriteStep(result, f.dzdt, area);
  if (withNewBed) WriteStep(result, f.Znew, area);
  gridfile::CloseGridFile(result);
  ClosingSummary summary = SummariseRun(spec, dt, f.dzdt, area);
  summary.budget = morphology::BudgetNetLines(budget);

  // The lightweight mode goes on from the new bed in SI units again.
  std::optional<gridfile::GridFile> lite;
  if (spec.options.Use_lite_DUNA) {
    ScaleRates(f, area, 1.0 / kSecondsPerYear, 1.0 / kSecondsPerDay);
    lite.emplace();
    CreateOutputFile(*lite, spec, spec.output.Title, WritingName(spec.options.liteDUNA_FileName),
                     LiteItems(), spec.options.lite_savefreq * static_cast<double>(dt), f);
    std::string stopped =
        morphology::RunLiteMorphology(spec, f.D, f.H, f.d50, f.qx, f.qy, f.cx, f.cy, f.Ax, f.Ay, dt,
                                      f.dzdt, f.Znew, [&](const morphology::LiteRecord& record) {
                                        CheckFiniteField(record.psYear, area, "avrg. Ps");
                                        CheckFiniteField(record.qsYear, area, "avrg. Qs");
                                        CheckFiniteField(record.z, area, "z");
                                        WriteStep(*lite, record.psYear, area);
                                        WriteStep(*lite, record.qsYear, area);
                                        WriteStep(*lite, record.z, area);
                                      });
    gridfile::CloseGridFile(*lite);
    if (!stopped.empty()) std::printf(" %s\n", stopped.c_str());
  }

  if (timeSeries && timeSeries->mode == gridfile::kModeWrite) gridfile::CloseGridFile(*timeSeries);
  FinishResults();

  OutputFileBlock("Output file for initial bed changes:", "------------------------------------",
                  result);
  if (timeSeries) {
    OutputFileBlock("Output file for sediment time series:",
                    "-------------------------------------", *timeSeries);
  }
  if (lite)
    OutputFileBlock(
        "Output file for DUNA lite morphology:", "-------------------------------------", *lite);
  RunStatistics(waterPoints, static_cast<int64_t>(platform::CpuSeconds() - cpuStart),
                platform::WallSeconds() - wallStart);
  ShowClosingSummary(summary);
}

}  // namespace vavaz::run
