#include "run/time_loop.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <optional>
#include <span>

#include "core/error_stop.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "core/row_bands.h"
#include "core/run_log.h"
#include "core/text.h"
#include "forcing/hydro_reader.h"
#include "forcing/static_maps.h"
#include "forcing/wave_reader.h"
#include "gridfile/data_file_summary.h"
#include "gridfile/grid_file.h"
#include "gridfile/result_file.h"
#include "morphology/bed_update.h"
#include "morphology/fixed_bed.h"
#include "morphology/lite_morphology.h"
#include "morphology/morph_time_step.h"
#include "morphology/sediment_budget.h"
#include "platform/message_passing.h"
#include "platform/netcdf_storage.h"
#include "platform/os.h"
#include "run/closing_summary.h"
#include "run/field_check.h"
#include "run/output_files.h"
#include "run/set_reader.h"
#include "setup/transport_table.h"
#include "transport/current_transport.h"
#include "transport/transport_field.h"

namespace vavaz::run {

namespace {

constexpr double kSecondsPerYear = 31557600.0;  // 365.25 days
constexpr double kSecondsPerDay = 86400.0;
constexpr float kNoFixedBed = -9999.99f;  // m, fixed level inside the area before any is read

gridfile::ResultArea ResultAreaOf(const core::IndexRange& area) {
  return {area.jFirst, area.kFirst, area.JCount(), area.KCount()};
}

void CreateOutputFile(gridfile::GridFile& record, const setup::RunSpec& spec,
                      const std::string& title, const std::string& name,
                      const std::vector<gridfile::ItemDefinition>& items, double timeStep,
                      const RunFields& fields,
                      std::optional<gridfile::MeanInterval> meanOver = std::nullopt) {
  // The first process writes the file, the rows of every process as they come.
  const core::IndexRange area = SubareaRange(spec);
  if (core::IsFirstProcess())
    gridfile::StartResultFile(record, title, name, items, timeStep,
                              core::DateText(spec.sedimentStartTime), ResultAreaOf(area),
                              spec.hydro.grid, spec.hydro.customValue4, meanOver);
  core::GatherRows(fields.initialBed, area, [&](int32_t k0, int32_t, std::span<const float> rows) {
    gridfile::WriteBathymetryRows(record, k0 - area.kFirst, rows);
  });
}

// Items of the lightweight morphology file: the transport per year in j and k, and the bed.
std::vector<gridfile::ItemDefinition> LiteItems() {
  return {{100083, "avrg. Ps", 4701}, {100083, "avrg. Qs", 4701}, {100011, "z", 1000}};
}

void WriteStep(gridfile::GridFile& record, const core::GridField<float>& field,
               const core::IndexRange& area) {
  core::GatherRows(field, area, [&](int32_t k0, int32_t, std::span<const float> rows) {
    gridfile::WriteItemTimeStepRows(record, k0 - area.kFirst, rows);
  });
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
  core::LogLine(" Processes used                       : " +
                core::Formatted("%13lld", static_cast<int64_t>(platform::ProcessCount())));
  core::LogLine(" Threads used                         : " +
                core::Formatted("%13lld", static_cast<int64_t>(core::ThreadCount())));
  core::LogLine(
      " Wall-clock time                      : " + core::Formatted("%13.1f", wallSeconds) + " [s]");
  if (wallSeconds > 0.0)
    core::LogLine(" Points/sec of wall-clock time        : " +
                  core::Formatted("%13.1f", static_cast<double>(waterPoints) / wallSeconds));
}

void RunStatistics(int64_t waterPoints, int64_t cpuSeconds, double wallSeconds) {
  if (!core::IsFirstProcess()) return;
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

// Points of the area with water (depth above 0); rows counted apart (each by the process that
// owns it) and added up.
int64_t WaterPoints(const core::GridField<float>& H, const core::IndexRange& area) {
  std::vector<int64_t> rows(static_cast<size_t>(area.KCount()), 0);
  const core::IndexRange owned = core::OwnedRows(area);
  core::ParallelRows(owned.kFirst, owned.kLast, area.JCount(), [&](int32_t k) {
    int64_t count = 0;
    for (int32_t j = area.jFirst; j <= area.jLast; ++j)
      if (H(j, k) > 0.0f) ++count;
    rows[static_cast<size_t>(k - area.kFirst)] = count;
  });
  core::ShareRows(rows, area.kFirst);
  int64_t total = 0;
  for (int64_t count : rows) total += count;
  return total;
}

// Fills `fields`, which hold whole rows of their grid, by read(values, rows): the reader fills one
// span per field with the rows of the window (all rows when the process runs alone).
template <size_t Count, typename Read>
void ReadHeldRows(std::array<core::GridField<float>*, Count> fields, Read read) {
  std::array<std::span<float>, Count> values;
  for (size_t i = 0; i < Count; ++i) values[i] = fields[i]->Values();
  read(values, HeldWindow(*fields[0]));
}

// The fixed-bed sweeps visit the area in an order that runs through every row: the first process
// gathers the fields they read and change, sweeps, and hands every process its rows back.
void ApplyFixedBedOnFirstProcess(const setup::RunSpec& spec, RunFields& f, float dt) {
  if (!core::Distributed()) {
    morphology::ApplyFixedBed(spec, f.D, f.H, f.d50, f.qx, f.qy, dt, f.dzdt, f.Znew, f.fixedBed);
    return;
  }
  const core::IndexRange area = SubareaRange(spec);
  std::array<core::GridField<float>*, 8> fields = {&f.D,  &f.H,    &f.d50,  &f.qx,
                                                   &f.qy, &f.dzdt, &f.Znew, &f.fixedBed};
  std::array<core::GridField<float>, 8> whole;
  const bool first = core::IsFirstProcess();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (first) whole[i] = core::GridField<float>(area);
    core::GatherRows(*fields[i], area, [&](int32_t k0, int32_t, std::span<const float> v) {
      std::copy(v.begin(), v.end(), &whole[i](area.jFirst, k0));
    });
  }
  if (first)
    morphology::ApplyFixedBed(spec, whole[0], whole[1], whole[2], whole[3], whole[4], dt, whole[5],
                              whole[6], whole[7]);
  // Back to the owners: the transport, the rate and the bed the sweeps change.
  for (size_t i : {size_t{3}, size_t{4}, size_t{5}, size_t{6}}) {
    core::ScatterRows(whole[i], area, *fields[i]);
    core::ExchangeHalo(*fields[i]);
  }
}

// The input files read set by set (hydrodynamic, waves, resistance) stay open from one set to the
// next while this lives.
class FilesKeptOpen {
 public:
  FilesKeptOpen() { platform::KeepFilesOpen(true); }
  ~FilesKeptOpen() { platform::KeepFilesOpen(false); }
  FilesKeptOpen(const FilesKeptOpen&) = delete;
  FilesKeptOpen& operator=(const FilesKeptOpen&) = delete;
};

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
  // This process computes over the rows it holds (all of them when it runs alone) and owns the
  // results of a part of them.
  const core::IndexRange held = core::HeldRows(area);
  const setup::RunSpec bandSpec = BandSpecOf(spec);
  const bool first = core::IsFirstProcess();
  const float hdry = spec.hydro.depthThreshold;
  const int32_t N = spec.sedimentStepCount;

  // Preparation
  core::GridField<double> hsum;      // m, depth summed over the sets in which the point was wet
  core::GridField<int32_t> nwetsum;  // number of those sets
  Allocate(hsum, held, "ERR: Unable to allocate hsum");
  Allocate(nwetsum, held, "ERR: Unable to allocate nwetsum");
  const double cpuStart = platform::CpuSeconds();
  const double wallStart = platform::WallSeconds();
  core::SetProgressRun({spec.sedimentStartTime, static_cast<double>(spec.sedimentTimeStep),
                        static_cast<int64_t>(N) * static_cast<int64_t>(area.Size())});
  core::ProgressStep(0, N - 1);

  std::fill(f.table1.begin(), f.table1.end(), 0.0f);
  std::fill(f.table2.begin(), f.table2.end(), 0.0f);
  for (int32_t k = held.kFirst; k <= held.kLast; ++k)
    for (int32_t j = held.jFirst; j <= held.jLast; ++j) {
      f.R(j, k) = 0.0f;
      f.B(j, k) = 0.0f;
      f.fixedBed(j, k) = kNoFixedBed;
    }
  using Window = gridfile::RowWindow;
  ReadHeldRows<2>({&f.d50, &f.Sg}, [&](std::array<std::span<float>, 2> v, Window rows) {
    forcing::ReadSedimentMaps(spec, v[0], v[1], rows);
  });
  if (spec.fixedBed.Fixed_Bed_Exists)
    ReadHeldRows<1>({&f.fixedBed}, [&](std::array<std::span<float>, 1> v, Window rows) {
      forcing::ReadFixedBed(spec, v[0], rows);
    });
  if (spec.withWaves) {
    if (spec.wavesCurrent.Transport_Theory == 0) {
      f.tableAxes = setup::LoadTable(spec.tableDataFile, 1, spec.tableHeader,
                                     spec.options.ST_factor, f.table1);
      if (spec.bedSlopeEffect)
        setup::LoadTable(spec.tableSlopeFile, 2, spec.tableHeader, spec.options.ST_factor,
                         f.table2);
    } else {
      ReadHeldRows<1>({&f.B}, [&](std::array<std::span<float>, 1> v, Window rows) {
        forcing::ReadBCoefficient(spec, v[0], rows);
      });
    }
  }
  ReadHeldRows<1>({&f.D}, [&](std::array<std::span<float>, 1> v, Window rows) {
    forcing::ReadBathymetry(spec, v[0], rows);
  });
  core::CopyWindow(f.D, f.initialBed, held);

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
  SetAhead ahead;  // the next set, read while this one is swept
  bool mayNoteBedLoadOnly =
      settings.theory == transport::kEngelundFredsoe && settings.bedLoadOnly == 1;
  std::optional<FilesKeptOpen> keptOpen(std::in_place);
  for (int32_t n = 1; n <= passes; ++n) {
    const int32_t s = start + (n - 1) * stride;  // never past End, so never past the int range
    TakeSet(spec, s, ahead, f);
    waterPoints += WaterPoints(f.H, area);
    transport::DepthGradients(bandSpec, f.H, f.D, f.dDdx, f.dDdy);
    const transport::SweepOutcome swept = transport::TransportField(
        bandSpec, settings,
        {f.H, f.P, f.Q, f.dDdx, f.dDdy, f.d50, f.Sg, f.R, f.B, &f.waveHeight, &f.wavePeriod,
         &f.waveDirection, f.table1, f.table2, &f.tableAxes},
        {f.qx, f.qy, f.cx, f.cy}, n,
        n < passes ? ReadAhead(spec, s + stride, ahead, f) : core::SideJob{});
    // Once per run, when a face of any process took the bed load alone.
    if (mayNoteBedLoadOnly && core::AnyProcess(swept.bedLoadOnly)) {
      core::LogLine(transport::kBedLoadOnlyNote);
      mayNoteBedLoadOnly = false;
    }
    if (core::AnyProcess(swept.stopped)) {
      core::LogLine("  Program terminated by user");
      core::AbandonResults();
      return;
    }
    core::ParallelRows(held.kFirst, held.kLast, held.JCount(), [&](int32_t k) {
      for (int32_t j = held.jFirst; j <= held.jLast; ++j) {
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
      CheckFiniteField(f.qx, core::OwnedRows(area), "qx");
      CheckFiniteField(f.qy, core::OwnedRows(area), "qy");
      WriteStep(*timeSeries, f.qx, area);
      WriteStep(*timeSeries, f.qy, area);
      if (n == N && first) gridfile::CloseGridFile(*timeSeries);
    }
    core::LogLine("   Timestep =" + core::Formatted("%4lld", static_cast<int64_t>(n)));
  }
  ahead = SetAhead();
  keptOpen.reset();
  core::ProgressFinish(N);

  // Means over the sets: transport over all N sets (dry sets carry none), depth over the wet
  // sets only; a point dry in every set has depth 0.
  core::ParallelRows(held.kFirst, held.kLast, held.JCount(), [&](int32_t k) {
    for (int32_t j = held.jFirst; j <= held.jLast; ++j) {
      f.qx(j, k) = static_cast<float>(f.sumQx(j, k) / N);
      f.qy(j, k) = static_cast<float>(f.sumQy(j, k) / N);
      f.cx(j, k) = static_cast<float>(f.sumCx(j, k) / N);
      f.cy(j, k) = static_cast<float>(f.sumCy(j, k) / N);
      f.H(j, k) = nwetsum(j, k) > 0 ? static_cast<float>(hsum(j, k) / nwetsum(j, k)) : 0.0f;
    }
  });

  // One morphological step from the mean transport.
  float dtC = morphology::MorphTimeStep(bandSpec, f.H, f.d50, f.cx, f.cy, f.Ax, f.Ay, f.Fx, f.Fy);
  float dt = morphology::SelectMorphStep(spec, dtC);
  TimeStepBlock(spec, dtC, dt);
  morphology::BedUpdate(bandSpec, f.D, f.H, f.d50, f.qx, f.qy, f.Ax, f.Ay, dt, f.dzdt, f.Znew);
  if (spec.morph.Create_Dtsed_X == 1 && first &&
      !platform::WriteTextFile(
          WritingName("dtsed.x"),
          core::Formatted("  %8.2f <- Time step (secs) used to Znew\n", static_cast<double>(dt))))
    core::ErrorStop("ERR: Unable to write dtsed.x: " + platform::SystemReason());
  morphology::SedimentBudget budget =
      morphology::BudgetOfBedUpdate(bandSpec, f.D, f.H, f.d50, f.qx, f.qy, f.Ax, f.Ay, dt, f.Znew);
  if (spec.fixedBed.Fixed_Bed_Exists) ApplyFixedBedOnFirstProcess(spec, f, dt);
  morphology::EnforceDepthChangeRule(bandSpec, f.H, f.dzdt, dt);
  morphology::CloseBudget(bandSpec, f.D, f.dzdt, f.Znew, budget);
  BudgetBlock(budget);

  // Output units: transport per year, bed change per day.
  ScaleRates(f, held, kSecondsPerYear, kSecondsPerDay);
  gridfile::GridFile result;
  bool withNewBed = spec.morph.Write_Z_new == 1;
  const core::IndexRange owned = core::OwnedRows(area);
  CheckFiniteField(f.qx, owned, "qx");
  CheckFiniteField(f.qy, owned, "qy");
  CheckFiniteField(f.dzdt, owned, "dz/dt");
  if (withNewBed) CheckFiniteField(f.Znew, owned, "Znew");
  CreateOutputFile(result, spec, spec.output.Title, WritingName(spec.output.File_Name),
                   gridfile::ResultMapItems(withNewBed), dt, f,
                   gridfile::MeanInterval{0.0, (N - 1) * double(spec.sedimentTimeStep)});
  WriteStep(result, f.qx, area);
  WriteStep(result, f.qy, area);
  WriteStep(result, f.dzdt, area);
  if (withNewBed) WriteStep(result, f.Znew, area);
  if (first) gridfile::CloseGridFile(result);
  ClosingSummary summary = SummariseRun(spec, dt, f.dzdt, area);
  summary.budget = morphology::BudgetNetLines(budget);

  // The lightweight mode goes on from the new bed in SI units again.
  std::optional<gridfile::GridFile> lite;
  if (spec.options.Use_lite_DUNA) {
    ScaleRates(f, held, 1.0 / kSecondsPerYear, 1.0 / kSecondsPerDay);
    lite.emplace();
    CreateOutputFile(*lite, spec, spec.output.Title, WritingName(spec.options.liteDUNA_FileName),
                     LiteItems(), spec.options.lite_savefreq * static_cast<double>(dt), f);
    morphology::LiteOutcome outcome = morphology::RunLiteMorphology(
        bandSpec, f.D, f.H, f.d50, f.qx, f.qy, f.cx, f.cy, f.Ax, f.Ay, dt, f.dzdt, f.Znew,
        [&](const morphology::LiteRecord& record) {
          CheckFiniteField(record.psYear, owned, "avrg. Ps");
          CheckFiniteField(record.qsYear, owned, "avrg. Qs");
          CheckFiniteField(record.z, owned, "z");
          WriteStep(*lite, record.psYear, area);
          WriteStep(*lite, record.qsYear, area);
          WriteStep(*lite, record.z, area);
        });
    if (first) gridfile::CloseGridFile(*lite);
    if (outcome.cancelled) {
      if (timeSeries && timeSeries->mode == gridfile::kModeWrite)
        gridfile::CloseGridFile(*timeSeries);
      core::LogLine("  Program terminated by user");
      core::AbandonResults();
      return;
    }
    if (!outcome.violation.empty() && first) std::printf(" %s\n", outcome.violation.c_str());
  }

  if (timeSeries && timeSeries->mode == gridfile::kModeWrite) gridfile::CloseGridFile(*timeSeries);
  // No result is complete before every process is known to have finished its part.
  core::Synchronise();
  if (!first) return;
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
