#pragma once
// Running a shell command from a test and capturing what it prints: the
// independent readers (xlrd, olefile, Gnumeric, LibreOffice) and the batch
// command are judged through these.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tavolen::test_support {

// What `command` printed on standard output; its exit status (or -1 when it
// did not exit normally) in *exitStatus.
inline std::string RunCommand(const std::string& command, int* exitStatus = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) {
    if (exitStatus) *exitStatus = -1;
    return out;
  }
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int status = ::pclose(p);
  if (exitStatus) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The exit status of `command`; what it printed on both outputs in `output`.
inline int RunCommand(const std::string& command, std::string& output) {
  int status = -1;
  output = RunCommand(command + " 2>&1", &status);
  return status;
}

// `text` as one word for the shell.
inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Whether a program of that name is on PATH.
inline bool HaveProgram(const std::string& name) {
  return !RunCommand("command -v " + ShellQuote(name) + " 2>/dev/null").empty();
}

}  // namespace tavolen::test_support
