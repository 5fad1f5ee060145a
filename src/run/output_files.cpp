#include "run/output_files.h"

#include <algorithm>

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

}  // namespace

std::string PartNameOf(const std::string& path) { return path + ".part"; }

std::optional<RunFilePlan> PlanRunFiles(const std::string& parameterFile) {
  std::string error;
  auto file = platform::LoadParameterFile(parameterFile, error);
  if (!file) return std::nullopt;
  setup::RunFiles named = setup::RunFilesOf(*file);
  RunFilePlan plan;
  plan.inputs.push_back({"parameter", parameterFile});
  plan.inputs.insert(plan.inputs.end(), named.inputs.begin(), named.inputs.end());
  plan.results = named.results;
  plan.inPlace.push_back({"run log", setup::RunLogNameFor(parameterFile)});
  std::string messageFile = core::ProgressMessageFileFor(parameterFile);
  if (!messageFile.empty()) plan.inPlace.push_back({"progress message", messageFile});
  return plan;
}

void CheckRunFiles(const RunFilePlan& plan) {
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

  for (const auto& result : plan.results) {
    Claim claim{result.path, PartNameOf(result.path), {}, false};
    // The final name may be the log of a running run, its temporary file a result being written.
    if (platform::LockedByAnother(claim.path, LockKind::kRunLog)) InUse(claim.path);
    claim.lock = platform::LockFile(claim.part, LockKind::kWriting);
    if (claim.lock.status == LockStatus::kHeld) InUse(claim.path);
    // A temporary file that cannot be created is reported when the result is created.
    if (claim.lock.status == LockStatus::kLocked) platform::RegisterTemporary(claim.part);
    claims.push_back(std::move(claim));
  }
  for (const std::string& path : created) platform::ForgetTemporary(path);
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
  for (Claim& claim : claims) {
    // A result of a run that ended without it has been removed already.
    if (!platform::IsTemporary(claim.part)) continue;
    if (!claim.writing) {
      platform::DeleteFile(claim.part);
    } else {
      if (claim.lock.fd >= 0 && !platform::SyncFile(claim.lock))
        fail("ERR: Unable to write " + claim.part);
      if (!platform::RenameFile(claim.part, claim.path))
        fail("ERR: Unable to rename " + claim.part + " to " + claim.path);
      inPlace.push_back(claim.path);
    }
    platform::ForgetTemporary(claim.part);
    platform::ReleaseLock(claim.lock);
  }
  claims.clear();
}

}  // namespace vavaz::run
