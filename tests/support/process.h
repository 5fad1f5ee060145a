// Runs a program as a child process with a given working folder and environment and collects its
// standard output and exit status.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vavaz::testing {

struct ProcessResult {
  int status = -1;     // exit status; -1 when the process did not exit normally
  std::string output;  // standard output and standard error, in order
};

struct Process {
  pid_t pid = -1;
  int outputFd = -1;
};

// Starts program with arguments in folder; environment entries with an empty value are removed.
inline Process StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& folder,
                            const std::map<std::string, std::string>& environment = {}) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (chdir(folder.c_str()) != 0) _exit(127);
    for (const auto& [name, value] : environment) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  return {pid, pipeFds[0]};
}

inline ProcessResult FinishProcess(Process process) {
  ProcessResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(process.outputFd, buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<size_t>(n));
  close(process.outputFd);
  int wstatus = 0;
  waitpid(process.pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

// FinishProcess for a process that should end by itself soon: one still running after `limit` is
// killed (status -1), so that a test of a stop that fails ends instead of waiting for ever.
inline ProcessResult FinishProcessWithin(Process process, std::chrono::milliseconds limit) {
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!finished.load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished.load()) kill(process.pid, SIGKILL);
  });
  ProcessResult result = FinishProcess(process);
  finished.store(true);
  watchdog.join();
  return result;
}

inline ProcessResult RunProcess(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const std::string& folder,
                                const std::map<std::string, std::string>& environment = {}) {
  return FinishProcess(StartProcess(program, arguments, folder, environment));
}

}  // namespace vavaz::testing
