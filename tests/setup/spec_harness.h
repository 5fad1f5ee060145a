// Runs the reader of the run settings on a parameter file built section by section, in this
// process, and reports the stop message (if any), the filled RunSpec and the run log.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error_stop.h"
#include "core/run_log.h"
#include "setup/parameter_access.h"
#include "setup/simulation_spec.h"
#include "setup/transport_table.h"
#include "support/grid_fixtures.h"
#include "support/test_helpers.h"

namespace vavaz::testing {

// A parameter file as an ordered list of sections with their keyword lines.
class SpecText {
 public:
  // Sets a keyword line in a section (replacing the line of the same keyword), creating the
  // section at the end if needed.
  SpecText& Set(const std::string& section, const std::string& line) {
    auto& lines = Section(section);
    std::string keyword = line.substr(0, line.find(' '));
    for (auto& existing : lines)
      if (existing.substr(0, existing.find(' ')) == keyword) {
        existing = line;
        return *this;
      }
    lines.push_back(line);
    return *this;
  }
  SpecText& Add(const std::string& section) {
    Section(section);
    return *this;
  }
  SpecText& Remove(const std::string& section) {
    std::erase_if(sections_, [&](const auto& s) { return s.first == section; });
    return *this;
  }
  std::string Text() const {
    std::string text = "[KORVA_SEDIMENT_TRANSPORT]\n";
    for (const auto& [name, lines] : sections_) {
      text += "  [" + name + "]\n";
      for (const auto& line : lines) text += "    " + line + "\n";
      text += "  EndSect\n";
    }
    return text + "EndSect\n";
  }

 private:
  std::vector<std::string>& Section(const std::string& name) {
    for (auto& s : sections_)
      if (s.first == name) return s.second;
    sections_.emplace_back(name, std::vector<std::string>{});
    return sections_.back().second;
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> sections_;
};

// Pure current over hd.nc with every required section and nothing else.
inline SpecText PureCurrentSpec() {
  SpecText spec;
  spec.Set("Type_of_Simulation", "Incl_Waves = 0").Set("HD_Input_Data", "File_Name = |hd.nc|");
  for (const char* section : {"Case_Pure_Current", "Bed_Resistance", "Sediment_Description",
                              "Subarea", "Miscellaneous_Options", "Output_Specification"})
    spec.Add(section);
  return spec;
}

// Waves and current (Bijker) over hd.nc and waves.nc.
inline SpecText WaveSpec() {
  SpecText spec;
  spec.Set("Type_of_Simulation", "Incl_Waves = 1")
      .Set("HD_Input_Data", "File_Name = |hd.nc|")
      .Set("Wave_Input_Data", "File_Name = |waves.nc|")
      .Add("Wave_Breaking_Parameters")
      .Set("Case_Waves_Plus_Current", "Transport_Theory = 1")
      .Set("Sediment_Transport_Table", "File_Name = |table|");
  for (const char* section : {"Bed_Resistance", "Sediment_Description", "Subarea",
                              "Miscellaneous_Options", "Output_Specification"})
    spec.Add(section);
  return spec;
}

struct SpecResult {
  std::optional<std::string> stop;  // the stop message, when the reader stopped the run
  setup::RunSpec spec;
  std::string log;
};

inline SpecResult ReadSpec(const ScratchDir& dir, const SpecText& text) {
  ScopedEnvironment env({{"BUILDMODE", "NIGHT"}, {"KRVUTIL_LOG_NOPATH", std::nullopt}});
  WriteText(dir / "run.spc", text.Text());
  setup::ResetParameterAccess();
  SpecResult result;
  try {
    const auto* file = setup::OpenParameterFile(dir / "run.spc", true);
    core::SetErrorLog(core::RunLogChannel());
    const auto* target = setup::FindTarget(file, "KORVA_SEDIMENT_TRANSPORT");
    setup::ReadSimulationSpecification(target, result.spec);
  } catch (const core::StopRequest& stop) {
    core::ReportStop(stop);
    result.stop = stop.message;
  }
  core::SetErrorLog(-1);
  core::CloseRunLog();
  setup::ResetParameterAccess();
  result.log = ReadText(dir / "run.log");
  return result;
}

// The hydrodynamic grid of the setup tests: 4 × 3 points, 10 m × 20 m, 11 steps of 30 s.
inline testsupport::HydroFixture Hydro() {
  testsupport::HydroFixture hydro;
  hydro.time.stepCount = 11;
  hydro.time.timeStep = 30.0;
  return hydro;
}

inline testsupport::WaveFixture Waves() {
  testsupport::WaveFixture waves;
  waves.time.stepCount = 11;
  waves.time.timeStep = 30.0;
  return waves;
}

// A table file with two nodes on every axis and known values.
inline setup::TableFileContent SmallTable() {
  setup::TableFileContent t;
  t.first = {0.2f, 0.1f, 0.5f, 6.0f, 1.2f, 0.0002f, -0.01f, -0.01f, 0.0f};
  t.step = {0.2f, 0.2f, 0.5f, 2.0f, 0.3f, 1.5f, 0.02f, 0.02f, 90.0f};
  t.count.fill(2);
  t.values.resize(512);
  for (size_t i = 0; i < t.values.size(); ++i) t.values[i] = 1e-5f * static_cast<float>(i + 1);
  return t;
}

}  // namespace vavaz::testing
