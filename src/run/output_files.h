// The files a run writes, and how they appear. Before anything is created every output is named,
// compared with every input and with the other outputs as a file on disk, and claimed against
// other runs: the run log by a flock(2) lock, each result file by a lock on its temporary file.
// Result files are written under a temporary name in their own folder, "<name>.part", and renamed
// to their final names only when all of them are complete and closed; a run that ends otherwise
// leaves the final names as they were and removes its temporary files where it still can.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/run_files.h"

namespace vavaz::run {

// The temporary name of a result file: "<name>.part" in the same folder.
std::string PartNameOf(const std::string& path);

struct RunFilePlan {
  std::vector<setup::RunFile> inputs;   // the parameter file first, then the files it names
  std::vector<setup::RunFile> results;  // written under PartNameOf, renamed when complete
  std::vector<setup::RunFile> inPlace;  // run log and progress message file, under their names
};

// The files of a run of this parameter file; nothing when the file cannot be read (opening the
// parameter file reports that).
std::optional<RunFilePlan> PlanRunFiles(const std::string& parameterFile);
// An output that is the same file as an input or as another output stops the run with
// "ERR: Output file <name> is the same file as the <kind> file <name>"; nothing is touched.
void CheckRunFiles(const RunFilePlan& plan);
// Takes the locks for the whole run. An output that another run holds stops the run with
// "ERR: <file> is in use by another run"; files created for the locks are then removed again.
void ClaimRunFiles(const RunFilePlan& plan);

// The name to write a result file under, registered for removal until the run completes.
std::string WritingName(const std::string& path);
// Makes the results of a complete run appear: every file written under WritingName, closed by
// now, goes to the disk and is renamed to its final name. This is the one place between the end
// of writing and the appearance of the results: a check of the written files belongs here.
void FinishResults();

}  // namespace vavaz::run
