#pragma once

// Runs an outside program (a PST checker or reader) for a test and captures
// what it prints. Arguments are quoted for the shell, so paths with blanks or
// quotes pass unchanged.

#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace test_support {

inline std::string ShellQuote(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

struct ToolResult {
  int exit_code;       // -1 when the program could not be run or was killed
  std::string output;  // stdout and stderr together
};

inline ToolResult RunTool(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& argument : arguments) command += ShellQuote(argument) + " ";
  command += "2>&1";
  ToolResult result{-1, std::string()};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace test_support
