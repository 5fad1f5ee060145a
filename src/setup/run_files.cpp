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

// A file name of the settings, or `fallback` (the keyword's default) when the keyword is absent.
RunFile NameOf(const char* kind, const Section* target, const char* section, const char* keyword,
               const std::string& fallback = {}) {
  RunFile file{kind, fallback, std::string(keyword) + " in section " + section, fallback};
  const Param* p = FirstParam(target, section, keyword);
  if (p && (p->type == ParamType::String || p->type == ParamType::FileName)) {
    file.path = p->text;
    // The text between the bars or quotes.
    file.written = p->written.size() >= 2 ? p->written.substr(1, p->written.size() - 2) : p->text;
    // Blanks alone name no file: the run refuses a result so named as one without a name.
    if (file.written.find_first_not_of(' ') == std::string::npos) file.path.clear();
  }
  return file;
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
  auto input = [&](RunFile named) {
    if (!named.path.empty()) files.inputs.push_back(std::move(named));
  };
  // A result asked for without a name is refused by the reading of the settings.
  auto result = [&](RunFile named) {
    if (!named.path.empty()) files.results.push_back(std::move(named));
  };

  input(NameOf("hydrodynamic", t, "HD_Input_Data", "File_Name"));
  if (IntOf(t, "Type_of_Simulation", "Incl_Waves", defaults.Incl_Waves) == 1) {
    input(NameOf("wave", t, "Wave_Input_Data", "File_Name"));
    const char* wc = "Case_Waves_Plus_Current";
    if (IntOf(t, wc, "Transport_Theory", defaults.wavesCurrent.Transport_Theory) == 0) {
      RunFile table = NameOf("table", t, "Sediment_Transport_Table", "File_Name");
      if (!table.path.empty()) {
        const std::string base = table.path;
        table.path = base + ".dat";
        input(table);
        // The table's header decides whether the bed-slope file is read; one that is there may be.
        if (platform::FileExists(base + ".bsl")) {
          table.path = base + ".bsl";
          input(table);
        }
      }
    } else if (IntOf(t, wc, "Type_of_Bed_Transp_Coeff_B",
                     defaults.wavesCurrent.Type_of_Bed_Transp_Coeff_B) != 0) {
      input(NameOf("coefficient", t, wc, "Bed_Transp_Coeff_Map"));
    }
  }
  if (IntOf(t, "Bed_Resistance", "Bed_Resistance_Format",
            defaults.resistance.Bed_Resistance_Format) != 0)
    input(NameOf("resistance", t, "Bed_Resistance", "Resistance_Map"));
  if (LogicalOf(t, "Fixed_Bed", "Fixed_Bed_Exists", defaults.fixedBed.Fixed_Bed_Exists) &&
      LogicalOf(t, "Fixed_Bed", "Map_Used_for_Fixed_Bed", defaults.fixedBed.Map_Used_for_Fixed_Bed))
    input(NameOf("fixed-bed", t, "Fixed_Bed", "Name_of_Fixed_Bed_Map"));
  if (IntOf(t, "Sediment_Description", "Sediment_Size_Format",
            defaults.sediment.Sediment_Size_Format) == 1)
    input(NameOf("sediment", t, "Sediment_Description", "Sediment_Map"));

  result(NameOf("result", t, "Output_Specification", "File_Name"));
  if (IntOf(t, "Output_Specification", "Save_Timeseries", 0) != 0)
    result(NameOf("time-series", t, "Output_Specification", "File_Name_TS"));
  if (LogicalOf(t, "Option_Parameters", "Use_lite_DUNA", defaults.options.Use_lite_DUNA))
    result(NameOf("lightweight", t, "Option_Parameters", "liteDUNA_FileName",
                  defaults.options.liteDUNA_FileName));
  if (IntOf(t, "Morphological_Parameters", "Create_Dtsed_X", defaults.morph.Create_Dtsed_X) == 1)
    result(
        {"time step", "dtsed.x", "Create_Dtsed_X in section Morphological_Parameters", "dtsed.x"});
  return files;
}

}  // namespace vavaz::setup
