// The files a run reads and the result files it writes, named by the parameter file. They are
// known from the file alone, before anything is read or created, so that the run can refuse an
// output that would overwrite an input or another output.
#pragma once

#include <string>
#include <vector>

#include "platform/parameter_file.h"

namespace vavaz::setup {

struct RunFile {
  std::string kind;  // "hydrodynamic", "wave", ..., "result", "time-series", ...
  std::string path;  // as the run uses it (names in bars resolved against the parameter file)
  // Where the name comes from, for messages ("File_Name_TS in section Output_Specification"),
  // and the name as written there, before it was resolved.
  std::string keyword;
  std::string written;
};

struct RunFiles {
  std::vector<RunFile> inputs;   // grid and table files the run reads
  std::vector<RunFile> results;  // result, time-series and lightweight files, "dtsed.x"
};

// The files of the settings in the target "KORVA_SEDIMENT_TRANSPORT" of a parsed parameter file,
// under the same conditions under which the run uses them (a wave file only with waves, the
// time-series file only with Save_Timeseries, ...). A keyword of the wrong type counts as absent:
// the reading of the settings reports it, as it reports a result asked for without a name. Names
// are kept exactly as written.
RunFiles RunFilesOf(const platform::ParameterFile& file);

}  // namespace vavaz::setup
