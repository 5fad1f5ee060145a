// The run's text log: one per process. The parameter-file layer creates it beside the parameter
// file; every subsystem may append to it. Writes go straight to the file descriptor so that a
// signal handler can add its lines after them without losing anything.
#pragma once

#include <string>
#include <string_view>

namespace vavaz::core {

// Creates (or truncates) the log file. False when it cannot be created: the run then goes on
// without a log.
bool OpenRunLog(const std::string& path);
void CloseRunLog();
bool RunLogIsOpen();
// File descriptor of the log, -1 when it is off.
int RunLogChannel();
const std::string& RunLogPath();

// Appends text without ending the line.
void LogText(std::string_view text);
// Appends text and ends the line.
void LogLine(std::string_view text = {});

// Text the calling thread logs goes to `buffer` instead of the log until CaptureLog(nullptr); the
// lines of a parallel sweep are kept this way and written in line order afterwards.
void CaptureLog(std::string* buffer);

}  // namespace vavaz::core
