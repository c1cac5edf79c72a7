/*
 * Converts the command line to strings and returns Program::Main's result as the exit code.
 */
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "updater/program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = Quillmarsh::Platform::CommandLineArguments(argc, argv);
  return Program::Main(args);
}
