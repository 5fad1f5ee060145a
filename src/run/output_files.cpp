#include "run/output_files.h"

#include <algorithm>
#include <cctype>

#include "core/error_stop.h"
#include "core/progress.h"
#include "core/row_bands.h"
#include "platform/os.h"
#include "setup/parameter_access.h"

namespace vavaz::run {

namespace {

struct Claim {
  std::string path, part;
  platform::FileLock lock;  // on the temporary file; none in a run that claimed nothing
  bool writing = false;
};

std::vector<Claim> claims;
std::vector<platform::FileLock> inPlaceLocks;  // run log and message file, until the process ends

[[noreturn]] void InUse(const std::string& path) {
  core::ErrorStop("ERR: " + path + " is in use by another run");
}

bool HasBlankEnds(const std::string& name) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  return !name.empty() && (blank(name.front()) || blank(name.back()));
}

// Holds the interrupt and termination requests for as long as it lives.
struct StopSignalsHeld {
  StopSignalsHeld() { core::HoldStopSignals(); }
  ~StopSignalsHeld() { core::ReleaseStopSignals(); }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
};

}  // namespace

std::string PartNameOf(const std::string& path) { return path + ".part"; }

void RefuseBlankEnds(const std::string& name, const std::string& where) {
  if (HasBlankEnds(name))
    core::ErrorStop("ERR: File name \"" + name + "\" (" + where +
                    ") begins or ends with a blank: names are used exactly as written, so remove "
                    "the blank");
}

std::optional<RunFilePlan> PlanRunFiles(const std::string& parameterFile, std::string& error) {
  auto file = platform::LoadParameterFile(parameterFile, error);
  if (!file) return std::nullopt;
  setup::RunFiles named = setup::RunFilesOf(*file);
  RunFilePlan plan;
  plan.inputs.push_back({"parameter", parameterFile, "the command line", parameterFile});
  plan.inputs.insert(plan.inputs.end(), named.inputs.begin(), named.inputs.end());
  plan.results = named.results;
  const std::string logFile = setup::RunLogNameFor(parameterFile);
  plan.inPlace.push_back({"run log", logFile, "the parameter file's name", logFile});
  std::string messageFile = core::ProgressMessageFileFor(parameterFile);
  if (!messageFile.empty())
    plan.inPlace.push_back(
        {"progress message", messageFile, "the parameter file's name", messageFile});
  return plan;
}

void CheckRunFiles(const RunFilePlan& plan) {
  for (const auto* files : {&plan.inputs, &plan.results})
    for (const setup::RunFile& file : *files) RefuseBlankEnds(file.written, file.keyword);
  for (const setup::RunFile& file : plan.results)
    if (platform::IsFolder(file.path))
      core::ErrorStop("ERR: Output file " + file.path + " is a folder");

  struct Named {
    const setup::RunFile* file;
    std::string path;
    platform::FileIdentity identity;
  };
  auto named = [](const setup::RunFile& file, std::string path) {
    platform::FileIdentity identity = platform::IdentityOf(path);
    return Named{&file, std::move(path), identity};
  };
  std::vector<Named> inputs, outputs;
  for (const auto& file : plan.inputs) inputs.push_back(named(file, file.path));
  for (const auto& file : plan.inPlace) outputs.push_back(named(file, file.path));
  for (const auto& file : plan.results) {
    outputs.push_back(named(file, file.path));
    outputs.push_back(named(file, PartNameOf(file.path)));
  }
  for (size_t o = 0; o < outputs.size(); ++o) {
    auto refuse = [&](const Named& other) {
      core::ErrorStop("ERR: Output file " + outputs[o].path + " is the same file as the " +
                      other.file->kind + " file " + other.path);
    };
    for (const Named& input : inputs)
      if (platform::SameFile(outputs[o].identity, input.identity)) refuse(input);
    for (size_t earlier = 0; earlier < o; ++earlier)
      if (platform::SameFile(outputs[o].identity, outputs[earlier].identity))
        refuse(outputs[earlier]);
  }
}

void ClaimRunFiles(const RunFilePlan& plan) {
  using platform::LockKind;
  using platform::LockStatus;
  // The log of this parameter file: a second run of it stops here; the message file, which
  // parameter files of other names may share ("run.spc", "run.inp.spc"). A file that cannot be
  // opened is left to its regular opening, which reports it.
  std::vector<std::string> created;
  for (const auto& file : plan.inPlace) {
    if (platform::LockedByAnother(PartNameOf(file.path), LockKind::kWriting)) InUse(file.path);
    platform::FileLock lock = platform::LockFile(file.path, LockKind::kRunLog);
    if (lock.status == LockStatus::kHeld) InUse(file.path);
    if (lock.created && platform::RegisterTemporary(file.path)) created.push_back(file.path);
    inPlaceLocks.push_back(std::move(lock));
  }

  // A leftover temporary file is taken over only from an earlier run of this parameter file.
  const std::string owner = platform::CanonicalPath(plan.inputs.front().path);
  for (const auto& result : plan.results) {
    Claim claim{result.path, PartNameOf(result.path), {}, false};
    // The final name may be the log of a running run, its temporary file a result being written.
    if (platform::LockedByAnother(claim.path, LockKind::kRunLog)) InUse(claim.path);
    platform::TemporaryClaim made = platform::ClaimTemporary(claim.part, owner);
    const std::string which = "the temporary file " + claim.part + " of " + claim.path;
    switch (made.status) {
      case platform::ClaimStatus::kClaimed:
        break;
      case platform::ClaimStatus::kInUse:
        InUse(claim.path);
      case platform::ClaimStatus::kNotRegular:
      case platform::ClaimStatus::kNotOurs:
        core::ErrorStop("ERR: Refusing to write " + which + ": it exists and is " + made.reason +
                        "; it is left as it is: remove it or choose another output name");
      case platform::ClaimStatus::kFailed:
        core::ErrorStop("ERR: Unable to create " + which + ": " + made.reason);
    }
    claim.lock = std::move(made.lock);
    platform::RegisterTemporary(claim.part);
    claims.push_back(std::move(claim));
  }
  for (const std::string& path : created) platform::ForgetTemporary(path);
}

void RequireResultNames(const setup::RunSpec& spec) {
  auto require = [](const std::string& name, const char* keyword, const char* section,
                    const char* what) {
    if (name.find_first_not_of(' ') == std::string::npos)
      core::ErrorStop(std::string("ERR: ") + keyword + " in section " + section +
                      " is blank or missing: " + what + " needs a file name");
  };
  require(spec.output.File_Name, "File_Name", "Output_Specification", "the result file");
  if (spec.output.Save_Timeseries)
    require(spec.output.File_Name_TS, "File_Name_TS", "Output_Specification",
            "Save_Timeseries = 1");
  if (spec.options.Use_lite_DUNA)
    require(spec.options.liteDUNA_FileName, "liteDUNA_FileName", "Option_Parameters",
            "Use_lite_DUNA = true");
}

std::string WritingName(const std::string& path) {
  // Only the first process of a run writes files; the others never create or remove them.
  if (!core::IsFirstProcess()) return PartNameOf(path);
  auto claim =
      std::find_if(claims.begin(), claims.end(), [&](const Claim& c) { return c.path == path; });
  if (claim == claims.end()) {
    claims.push_back({path, PartNameOf(path), {}, false});
    claim = claims.end() - 1;
  }
  // Written by name from here on: the name must still be the file claimed, not a link put there.
  if (claim->lock.fd >= 0 && !platform::StillNames(claim->lock, claim->part)) {
    platform::ForgetTemporary(claim->part);
    core::ErrorStop("ERR: The temporary file " + claim->part +
                    " was replaced by another file while the run held it; it is left as it is");
  }
  claim->writing = true;
  platform::RegisterTemporary(claim->part);
  return claim->part;
}

void FinishResults() {
  std::vector<std::string> inPlace;
  // A result that cannot be put in place ends the run; the log then says which ones are.
  auto fail = [&](const std::string& what) {
    std::string message = what + ": " + platform::SystemReason();
    if (!inPlace.empty()) {
      platform::RemoveTemporaries();
      message += "; in place already:";
      for (const std::string& path : inPlace) message += " " + path;
    }
    core::ErrorStop(message);
  };
  // A result of a run that ended without it has been removed already.
  auto written = [](const Claim& claim) {
    return claim.writing && platform::IsTemporary(claim.part);
  };
  for (const Claim& claim : claims)
    if (written(claim) && claim.lock.fd >= 0 && !platform::SyncFile(claim.lock))
      fail("ERR: Unable to write " + claim.part);
  {
    // An interrupt or termination request now waits for the last rename: all results appear,
    // or, before the first, none.
    StopSignalsHeld held;
    for (Claim& claim : claims) {
      if (written(claim)) {
        if (!platform::RenameFile(claim.part, claim.path))
          fail("ERR: Unable to rename " + claim.part + " to " + claim.path);
        inPlace.push_back(claim.path);
      } else if (platform::IsTemporary(claim.part)) {
        platform::DeleteFile(claim.part);
      }
      platform::ForgetTemporary(claim.part);
      platform::ReleaseLock(claim.lock);
    }
    core::MarkResultsInPlace();
  }
  claims.clear();
}

}  // namespace vavaz::run
