// The few lines a person at the console reads when a run has ended well: where the results went,
// how long the run took, the morphological step and the range of the bed change rate.
#pragma once

#include <string>
#include <vector>

#include "core/grid_field.h"
#include "setup/run_spec.h"

namespace vavaz::run {

struct ClosingSummary {
  std::vector<std::string> files;   // result files written, in the order of the log's blocks
  float morphStep = 0.0f;           // s, the step used for the new bed
  float dzdtMin = 0.0f;             // m/day, lowest rate of bed change over the area
  float dzdtMax = 0.0f;             // m/day, highest
  std::vector<std::string> budget;  // the net figures of the sediment budget, one line each
};

// The summary of a run whose bed change rate dzdtPerDay (m/day) is written.
ClosingSummary SummariseRun(const setup::RunSpec& spec, float morphStep,
                            const core::GridField<float>& dzdtPerDay, const core::IndexRange& area);
// The lines shown, each with one leading blank, for a run of wallSeconds.
std::vector<std::string> ClosingSummaryLines(const ClosingSummary& summary, double wallSeconds);
// Prints the lines on the console channel ("KORVA_PROGRESS" = "STDOUT"); nothing on the others.
void ShowClosingSummary(const ClosingSummary& summary);

}  // namespace vavaz::run
