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
#include "setup/run_spec.h"

namespace vavaz::run {

// The temporary name of a result file: "<name>.part" in the same folder.
std::string PartNameOf(const std::string& path);

struct RunFilePlan {
  std::vector<setup::RunFile> inputs;   // the parameter file first, then the files it names
  std::vector<setup::RunFile> results;  // written under PartNameOf, renamed when complete
  std::vector<setup::RunFile> inPlace;  // run log and progress message file, under their names
};

// A file name with a blank (or another white space) at either end stops the run, with the name in
// quotes and where it was given: names are used exactly as written everywhere.
void RefuseBlankEnds(const std::string& name, const std::string& where);

// The files of a run of this parameter file; nothing, with the reason in `error` when there is
// one, when the file cannot be read.
std::optional<RunFilePlan> PlanRunFiles(const std::string& parameterFile, std::string& error);
// Stops the run, before anything is touched, for a name with blanks at its ends, a result whose
// name is a folder, and an output that is the same file as an
// input or as another output ("ERR: Output file <name> is the same file as the <kind> file
// <name>").
void CheckRunFiles(const RunFilePlan& plan);
// Takes the locks for the whole run and creates the temporary file of every result, new. An
// output that another run holds stops the run with "ERR: <file> is in use by another run"; a
// temporary name taken by a link, by another kind of file or by a file that an earlier run of
// this parameter file did not leave, or one that cannot be created, stops it too. Files created
// for the locks are then removed again.
void ClaimRunFiles(const RunFilePlan& plan);

// A result that the settings ask for without a name stops the run ("ERR: File_Name_TS in section
// Output_Specification is blank or missing: Save_Timeseries = 1 needs a file name"), before the
// set loop: it could not be put in place at the end.
void RequireResultNames(const setup::RunSpec& spec);

// The name to write a result file under, registered for removal until the run completes.
std::string WritingName(const std::string& path);
// Makes the results of a complete run appear: every file written under WritingName, closed by
// now, goes to the disk and is renamed to its final name, with interrupt and termination
// requests held from the first rename to the last. This is the one place between the end of
// writing and the appearance of the results: a check of the written files belongs here.
void FinishResults();

}  // namespace vavaz::run
