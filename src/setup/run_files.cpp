#include "setup/run_files.h"

#include "platform/os.h"
#include "setup/run_spec.h"

namespace vavaz::setup {

namespace {

using platform::Param;
using platform::ParamType;
using platform::Section;

const Param* FirstParam(const Section* target, const char* section, const char* keyword) {
  const Section* s = target ? platform::FindSectionIn(*target, section, 1) : nullptr;
  const platform::Keyword* k = s ? platform::FindKeywordIn(*s, keyword, 1) : nullptr;
  return k && !k->params.empty() ? &k->params.front() : nullptr;
}

std::string TextOf(const Section* target, const char* section, const char* keyword,
                   std::string text = {}) {
  const Param* p = FirstParam(target, section, keyword);
  if (p && (p->type == ParamType::String || p->type == ParamType::FileName)) text = p->text;
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

int64_t IntOf(const Section* target, const char* section, const char* keyword, int64_t value) {
  const Param* p = FirstParam(target, section, keyword);
  return p && p->type == ParamType::Integer ? p->integer : value;
}

// A logical keyword: true or false, or an integer (non-zero is true).
bool LogicalOf(const Section* target, const char* section, const char* keyword, bool value) {
  const Param* p = FirstParam(target, section, keyword);
  if (p && p->type == ParamType::Bool) return p->boolean;
  if (p && p->type == ParamType::Integer) return p->integer != 0;
  return value;
}

}  // namespace

RunFiles RunFilesOf(const platform::ParameterFile& file) {
  const RunSpec defaults;
  const Section* t = platform::FindTargetIn(file, "KORVA_SEDIMENT_TRANSPORT", 1);
  RunFiles files;
  auto input = [&](const char* kind, const std::string& path) {
    if (!path.empty()) files.inputs.push_back({kind, path});
  };
  auto result = [&](const char* kind, const std::string& path) {
    if (!path.empty()) files.results.push_back({kind, path});
  };

  input("hydrodynamic", TextOf(t, "HD_Input_Data", "File_Name"));
  if (IntOf(t, "Type_of_Simulation", "Incl_Waves", defaults.Incl_Waves) == 1) {
    input("wave", TextOf(t, "Wave_Input_Data", "File_Name"));
    const char* wc = "Case_Waves_Plus_Current";
    if (IntOf(t, wc, "Transport_Theory", defaults.wavesCurrent.Transport_Theory) == 0) {
      std::string base = TextOf(t, "Sediment_Transport_Table", "File_Name");
      if (!base.empty()) {
        input("table", base + ".dat");
        // The table's header decides whether the bed-slope file is read; one that is there may be.
        if (platform::FileExists(base + ".bsl")) input("table", base + ".bsl");
      }
    } else if (IntOf(t, wc, "Type_of_Bed_Transp_Coeff_B",
                     defaults.wavesCurrent.Type_of_Bed_Transp_Coeff_B) != 0) {
      input("coefficient", TextOf(t, wc, "Bed_Transp_Coeff_Map"));
    }
  }
  if (IntOf(t, "Bed_Resistance", "Bed_Resistance_Format",
            defaults.resistance.Bed_Resistance_Format) != 0)
    input("resistance", TextOf(t, "Bed_Resistance", "Resistance_Map"));
  if (LogicalOf(t, "Fixed_Bed", "Fixed_Bed_Exists", defaults.fixedBed.Fixed_Bed_Exists) &&
      LogicalOf(t, "Fixed_Bed", "Map_Used_for_Fixed_Bed", defaults.fixedBed.Map_Used_for_Fixed_Bed))
    input("fixed-bed", TextOf(t, "Fixed_Bed", "Name_of_Fixed_Bed_Map"));
  if (IntOf(t, "Sediment_Description", "Sediment_Size_Format",
            defaults.sediment.Sediment_Size_Format) == 1)
    input("sediment", TextOf(t, "Sediment_Description", "Sediment_Map"));

  result("result", TextOf(t, "Output_Specification", "File_Name"));
  if (IntOf(t, "Output_Specification", "Save_Timeseries", 0) != 0)
    result("time-series", TextOf(t, "Output_Specification", "File_Name_TS"));
  if (LogicalOf(t, "Option_Parameters", "Use_lite_DUNA", defaults.options.Use_lite_DUNA))
    result("lightweight",
           TextOf(t, "Option_Parameters", "liteDUNA_FileName", defaults.options.liteDUNA_FileName));
  if (IntOf(t, "Morphological_Parameters", "Create_Dtsed_X", defaults.morph.Create_Dtsed_X) == 1)
    result("time step", "dtsed.x");
  return files;
}

}  // namespace vavaz::setup
