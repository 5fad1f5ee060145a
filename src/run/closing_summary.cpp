/*
 * Builds the closing summary of a run and turns it into console lines. SummariseRun takes the
 * result file names from the run spec and finds the range of the bed change rate: each process
 * scans the rows it owns, and ShareRows runs before the summary reads every row.
 * ClosingSummaryLines formats the summary with durations in a readable unit. ShowClosingSummary
 * prints these lines only when the console is the progress channel.
 */
#include "run/closing_summary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/progress.h"
#include "core/row_bands.h"
#include "core/text.h"

namespace vavaz::run {

namespace {

// A duration in the unit that reads best: "0.42 s", "12.5 min", "3.4 h", "2.1 days".
std::string ReadableDuration(double seconds) {
  if (seconds < 60.0) return core::Formatted("%.2f s", seconds);
  if (seconds < 3600.0) return core::Formatted("%.1f min", seconds / 60.0);
  // Durations below two days stay in hours: 7200 s shows as "2.0 h", 172800 s as "2.0 days".
  if (seconds < 172800.0) return core::Formatted("%.1f h", seconds / 3600.0);
  return core::Formatted("%.1f days", seconds / 86400.0);
}

}  // namespace

ClosingSummary SummariseRun(const setup::RunSpec& spec, float morphStep,
                            const core::GridField<float>& dzdtPerDay,
                            const core::IndexRange& area) {
  ClosingSummary summary;
  summary.files.push_back(spec.output.File_Name);
  if (spec.output.Save_Timeseries) summary.files.push_back(spec.output.File_Name_TS);
  if (spec.options.Use_lite_DUNA) summary.files.push_back(spec.options.liteDUNA_FileName);
  summary.morphStep = morphStep;
  // The extremes of each row, given by the process that owns it, then of the rows in order.
  struct Extremes {
    float low, high;
  };
  // One slot per row of the area, indexed by k minus kFirst; only the rows from OwnedRows are
  // written by the loop below.
  std::vector<Extremes> rows(static_cast<size_t>(area.KCount()));
  const core::IndexRange owned = core::OwnedRows(area);
  for (int32_t k = owned.kFirst; k <= owned.kLast; ++k) {
    Extremes& row = rows[static_cast<size_t>(k - area.kFirst)];
    for (int32_t j = area.jFirst; j <= area.jLast; ++j) {
      const float rate = dzdtPerDay(j, k);
      // The first column seeds both extremes, so no sentinel value is needed.
      row.low = j == area.jFirst ? rate : std::min(row.low, rate);
      row.high = j == area.jFirst ? rate : std::max(row.high, rate);
    }
  }
  core::ShareRows(rows, area.kFirst);
  // An area with no rows leaves dzdtMin and dzdtMax at their default of zero.
  for (size_t i = 0; i < rows.size(); ++i) {
    summary.dzdtMin = i == 0 ? rows[i].low : std::min(summary.dzdtMin, rows[i].low);
    summary.dzdtMax = i == 0 ? rows[i].high : std::max(summary.dzdtMax, rows[i].high);
  }
  return summary;
}

std::vector<std::string> ClosingSummaryLines(const ClosingSummary& summary, double wallSeconds) {
  std::vector<std::string> lines;
  lines.push_back(summary.files.size() == 1 ? " Result file written:" : " Result files written:");
  for (const std::string& file : summary.files) {
    // Names are used relative to the working folder; the full path tells where to look.
    std::error_code error;
    // The error_code overload does not throw; when absolute fails, the name is shown as it was
    // written.
    const std::filesystem::path full = std::filesystem::absolute(file, error);
    lines.push_back("   " + (error ? file : full.lexically_normal().string()));
  }
  lines.push_back(" Wall-clock time         : " + ReadableDuration(wallSeconds));
  const double step = summary.morphStep;
  // A step of a minute or more also gets a readable form: 90 s shows as "90.0 s (1.5 min)".
  lines.push_back(" Morphological time step : " + core::Formatted("%.1f", step) + " s" +
                  (step >= 60.0 ? " (" + ReadableDuration(step) + ")" : ""));
  lines.push_back(" dz/dt over the area     : " + core::FormatNumber(summary.dzdtMin, 12) + " to " +
                  core::FormatNumber(summary.dzdtMax, 12) + " m/day");
  for (const std::string& line : summary.budget) lines.push_back(" " + line);
  return lines;
}

void ShowClosingSummary(const ClosingSummary& summary) {
  if (!core::ConsoleShowsProgress()) return;
  std::string text;
  for (const std::string& line : ClosingSummaryLines(summary, core::RunWallSeconds()))
    text += line + "\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace vavaz::run
