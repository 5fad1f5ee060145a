/*
 * Writes the input part of the run log: the sediment timing first, then one block per input file
 * or constant. The checks set flags in the spec, and those flags choose which blocks appear. Each
 * file block reopens its file with the same delivery the checks used and writes its summary again,
 * and a file that fails to open is skipped without stopping the run. Nothing is written when the
 * run log is closed.
 */
#include "setup/input_summary.h"

#include <cstdio>
#include <span>
#include <string>

#include "core/run_log.h"
#include "core/text.h"
#include "gridfile/data_file_summary.h"
#include "gridfile/input_file.h"

namespace vavaz::setup {

namespace {

using core::LogLine;

// Right-aligned in 7 columns, e.g. 25 as "     25".
std::string I7(int32_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%7d", value);
  return buffer;
}

// Fixed point in 7 columns; with no decimals the point still closes the number ("  3600.").
std::string F7(double value, int decimals) {
  char buffer[48];
  if (decimals == 0)
    std::snprintf(buffer, sizeof buffer, "%6.0f.", value);
  else
    std::snprintf(buffer, sizeof buffer, "%7.*f", decimals, value);
  return buffer;
}

std::string Number(double value) { return core::FormatNumber(value, 10); }

void Framed(const std::string& frame, const std::string& text) {
  LogLine(frame);
  LogLine(text);
  LogLine(frame);
}

// A file's summary block; a file that no longer opens is left out.
void FileSummary(const std::string& name, gridfile::Delivery delivery = gridfile::kAsStored) {
  gridfile::GridFile record;
  // TryOpenInputFile reports failure as false, so a missing file leaves its block without a
  // summary instead of stopping the run.
  if (!gridfile::TryOpenInputFile(name, record, delivery)) return;
  gridfile::WriteDataFileSummary(record);
  gridfile::CloseGridFile(record);
}

void SlopeLine(const RunSpec& spec) {
  LogLine(spec.bedSlopeEffect ? "Effect of bed slope on transport included"
                              : "Effect of bed slope on transport NOT included");
}

}  // namespace

void WriteInputSummary(const RunSpec& spec) {
  if (!core::RunLogIsOpen()) return;
  LogLine();
  LogLine("  Input data: ");
  LogLine("  =========== ");
  LogLine();
  LogLine();
  // The first set is always numbered 0, the lowest set CheckTimes allows.
  LogLine("  Current data first set no.  " + I7(0));
  LogLine("  Current data last set no.   " + I7(spec.hydro.stepCount - 1));
  LogLine("  Start sediment calcs.       " + I7(spec.Start_Time_of_Sediment_Calc) + " Set No.");
  LogLine("  End sediment calcs.         " + I7(spec.End_Time_of_Sediment_Calc) + " Set No.");
  // The stride is printed with two decimals, e.g. 6 as "   6.00".
  LogLine("  HD time steps per sed. calc." + F7(spec.HD_Time_Steps_per_Sediment_Calc, 2));
  LogLine("  No. of sediment time steps  " + I7(spec.sedimentStepCount));
  LogLine("  HD time step                " + F7(spec.hydro.dt, 0) + " Sec.");
  LogLine("  Sediment time step          " + F7(spec.sedimentTimeStep, 0) + " Sec.");
  LogLine("  Porosity of bed material    " + F7(spec.sediment.Porosity, 2));

  Framed("--------------     ", "HD input data:     ");
  FileSummary(spec.hdInput.File_Name);

  if (spec.withWaves) {
    const auto& in = spec.waveInput;
    Framed("----------------     ", "Wave input data:     ");
    FileSummary(in.File_Name, gridfile::kWaveDirectionsInDegrees);
    LogLine("Item number for Wave Height   : " + std::to_string(in.Item_No_for_Height));
    if (spec.wavePeriodFromFile)
      LogLine("Item number for Wave Period   : " + std::to_string(in.Item_No_for_Period));
    else
      LogLine("User-specified Wave Period (s): " + Number(in.Wave_period));
    LogLine("Item number for Wave Direction: " + std::to_string(in.Item_No_for_Direction));
    LogLine("Wave grid factor X          " + std::to_string(spec.waveRatioJ));
    LogLine("Wave grid factor Y          " + std::to_string(spec.waveRatioK));
    Framed(std::string(42, '*'), spec.waveHeightSignificant
                                     ? "  Significant wave heights as input       "
                                     : "  RMS wave heights as input               ");
    Framed(std::string(47, '*'), spec.wavePeriodMean
                                     ? "  Mean wave periods, Tm or T01 used as input   "
                                     : "  Peak wave periods, Tp used as input   ");
  }

  if (spec.sedimentFromMap) {
    Framed("********************     ", "Sediment input data:     ");
    FileSummary(spec.sediment.Sediment_Map, gridfile::kGrainDiametersInMillimetres);
  } else {
    LogLine("************************************     ");
    LogLine("Constant Sediment size (mm) = " + Number(spec.sediment.Sediment_Size_d50));
    LogLine("Constant Sediment gradation = " + Number(spec.sediment.Geometric_Deviation_Sg));
    LogLine("************************************     ");
  }

  if (spec.withWaves) {
    Framed(std::string(39, '*'), "Sediment Transport in Current and Waves ");
    LogLine();
    if (spec.wavesCurrent.Transport_Theory == 1) {
      Framed("---------------------- ", "Bijker method used     ");
      if (spec.bCoefficientFromMap) {
        Framed("--------------------------------     ", "Bed transp. coeff. B input data:     ");
        FileSummary(spec.wavesCurrent.Bed_Transp_Coeff_Map);
      } else {
        Framed("--------------------------------------     ",
               "Constant Bed Transp. Coeff. B = " + Number(spec.wavesCurrent.Bed_Transp_Coeff_B));
      }
    } else {
      Framed("---------------------- ", "Sed. Transport Tables: ");
      LogLine("Data file for ST table = " + spec.tableDataFile);
      // With the bed slope effect, the slope table file is listed as well, under the same label.
      if (spec.bedSlopeEffect) LogLine("Data file for ST table = " + spec.tableSlopeFile);
      LogLine(spec.tableHeader.cbDescription == 0 ? "Deterministic description used for Cb (E&F)"
                                                  : "Empirical description used for Cb (Z&F)");
      SlopeLine(spec);
    }
  } else {
    Framed(std::string(34, '*'), "Sediment Transport in Pure Current ");
    LogLine();
    // Indexed by the pure current transport theory. The range test keeps other values from
    // indexing it, and only theories 1 and 2 report the slope setting.
    static const char* const kTheories[] = {
        "S.T. formulation: Engelund & Hansen", "S.T. formulation: Engelund & Fredsoe",
        "S.T. formulation: Zyserman & Fredsoe", "S.T. formulation: Meyer-Peter & Muller",
        "S.T. formulation: Ackers & White"};
    int32_t theory = spec.pureCurrentCase.Transport_Theory;
    if (theory >= 0 && theory <= 4) LogLine(kTheories[theory]);
    if (theory == 1 || theory == 2) SlopeLine(spec);
  }
}

}  // namespace vavaz::setup
