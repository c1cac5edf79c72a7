#include <string>
#include <vector>

#include "updater/program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return Program::Main(args);
}
