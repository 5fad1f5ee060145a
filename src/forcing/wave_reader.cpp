#include "forcing/wave_reader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/error_stop.h"
#include "core/run_log.h"
#include "forcing/value_checks.h"
#include "gridfile/input_file.h"

namespace vavaz::forcing {

using gridfile::GridFile;

namespace {

// Rayleigh-distributed heights: the significant height is √2 times the RMS height.
constexpr float kSignificantOverRms = 1.4142135f;
// Peak period over mean period (Tm or T01) for the wave spectrum the transport tables assume.
constexpr float kPeakOverMeanPeriod = 1.2106538f;
constexpr float kRadiansPerDegree = 0.017453292f;  // 2π/360
// A set time within this fraction of a wave step from a step is taken on that step.
constexpr double kOnStep = 1e-5;

// Rows of the wave grid are the wave file's rows from waveAreaKFirst on.
void OpenWaveFile(const setup::RunSpec& spec, GridFile& record, gridfile::RowWindow rows) {
  if (!rows.Whole()) rows.firstRow -= spec.waveAreaKFirst;
  gridfile::OpenInputFile(spec.waveInput.File_Name, record,
                          "Error opening WAVE input file :", gridfile::kWaveDirectionsInDegrees,
                          rows);
}

bool SkipItems(GridFile& record, int64_t count) {
  int32_t status = 0;
  for (int64_t i = 0; i < count; ++i)
    if (!gridfile::SkipItem(record, &status)) return false;
  return true;
}

// Fields of the same size as those of `waves`, for the second of two steps.
struct WaveStore {
  explicit WaveStore(const WaveState& like)
      : H(like.Hwave.size()), T(like.Twave.size()), D(like.Dwave.size()) {}
  WaveState State() { return {H, T, D}; }
  std::vector<float> H, T, D;
};

// (1 - w)·first + w·second.
void BlendLinear(std::span<float> first, std::span<const float> second, double w) {
  for (size_t i = 0; i < first.size(); ++i)
    first[i] = static_cast<float>((1.0 - w) * first[i] + w * second[i]);
}

// Directions in degrees: the blend goes along the shorter arc from first to second (half a turn
// either way goes clockwise), and the result is brought into 0..360.
void BlendDirections(std::span<float> first, std::span<const float> second, double w) {
  for (size_t i = 0; i < first.size(); ++i) {
    double turn = std::fmod(static_cast<double>(second[i]) - first[i], 360.0);
    if (turn > 180.0)
      turn -= 360.0;
    else if (turn <= -180.0)
      turn += 360.0;
    double blended = first[i] + w * turn;
    blended -= 360.0 * std::floor(blended / 360.0);
    first[i] = static_cast<float>(blended);
  }
}

void ConvertUnits(const setup::RunSpec& spec, WaveState waves) {
  if (spec.waveHeightSignificant)
    for (float& h : waves.Hwave) h /= kSignificantOverRms;
  if (spec.wavePeriodMean)
    for (float& t : waves.Twave) t *= kPeakOverMeanPeriod;
  for (float& d : waves.Dwave) d *= kRadiansPerDegree;
}

}  // namespace

bool ReadWaveStep(const setup::RunSpec& spec, GridFile& record, WaveState waves) {
  const auto& in = spec.waveInput;
  const int32_t periodItem = spec.wavePeriodFromFile ? in.Item_No_for_Period : 0;
  const int32_t last = std::max({in.Item_No_for_Height, periodItem, in.Item_No_for_Direction});
  int32_t status = 0;
  for (int32_t item = 1; item <= last; ++item) {
    const char* failure = nullptr;
    if (item == in.Item_No_for_Height) {
      if (!gridfile::ReadItemTimeStep(record, waves.Hwave, &status))
        failure = "ERR: Reading Wave data ";
    } else if (item == periodItem) {
      if (!gridfile::ReadItemTimeStep(record, waves.Twave, &status))
        failure = "ERR: Reading Period in Wave data ";
    } else if (item == in.Item_No_for_Direction) {
      if (!gridfile::ReadItemTimeStep(record, waves.Dwave, &status))
        failure = "ERR: Reading Direction in Wave data ";
    } else if (!gridfile::SkipItem(record, &status)) {
      failure = "ERR: Skipping data in Wave data";
    }
    if (failure) {
      core::LogLine(failure);
      return false;
    }
  }
  if (!SkipItems(record, spec.waveItemCount - last)) {
    core::LogLine("ERR: Skipping data in Wave data");
    return false;
  }
  if (periodItem == 0) std::fill(waves.Twave.begin(), waves.Twave.end(), in.Wave_period);
  const int32_t set = record.position > 0 ? (record.position - 1) / spec.waveItemCount - 1 : 0;
  CheckValues(record, waves.Hwave, "height", set, kWaveBounds);
  CheckValues(record, waves.Twave, "period", set, kWaveBounds);
  CheckValues(record, waves.Dwave, "direction", set, kWaveBounds);
  return true;
}

void ReadWaves(const setup::RunSpec& spec, int32_t setStep, WaveState waves,
               gridfile::RowWindow rows) {
  GridFile record;
  OpenWaveFile(spec, record, rows);
  const setup::FileClock& clock = spec.waveClock;
  if (clock.stepCount > 1) {
    if (!(clock.timeStep > 0.0)) core::ErrorStop("ERR: Time step in wave file = 0.0");
    // The set's time in the wave file's clock, s.
    const double t =
        static_cast<double>(setStep - spec.Start_Time_of_Sediment_Calc) * spec.hydro.dt +
        core::SecondsBetween(spec.sedimentStartTime, clock.startTime);
    const double steps = t / clock.timeStep;
    double n = std::floor(steps);
    double w = steps - n;  // weight of the later step
    // A time a rounding error short of a step is on that step, not a whole step earlier.
    if (w >= 1.0 - kOnStep) n += 1.0;
    if (w <= kOnStep || w >= 1.0 - kOnStep) w = 0.0;
    if (!(n >= 0.0)) core::ErrorStop("ERR: t.s. in wave file does not cover sim. period");
    // Beyond the file's end the skip fails; tested first so that the count stays an integer.
    if (n > clock.stepCount || !SkipItems(record, static_cast<int64_t>(n) * spec.waveItemCount))
      core::ErrorStop("ERR: Skipping data in Wave data");
    if (!spec.waveInput.Interpolate) {
      if (!ReadWaveStep(spec, record, waves))
        core::ErrorStop("ERR: Reading Wave Data - No Interpolation");
    } else {
      if (!ReadWaveStep(spec, record, waves)) core::ErrorStop("ERR: Reading First Wave Data Set");
      if (w > 0.0) {
        WaveStore second(waves);
        if (!ReadWaveStep(spec, record, second.State()))
          core::ErrorStop("ERR: Reading Second Wave Data Set");
        BlendLinear(waves.Hwave, second.H, w);
        BlendLinear(waves.Twave, second.T, w);
        BlendDirections(waves.Dwave, second.D, w);
      }
    }
  } else if (!ReadWaveStep(spec, record, waves)) {
    core::ErrorStop("ERR: Reading Wave Data - Only Time Step");
  }
  ConvertUnits(spec, waves);
  gridfile::CloseGridFile(record);
}

}  // namespace vavaz::forcing
