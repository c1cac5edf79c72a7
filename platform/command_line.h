#pragma once

#include <string>
#include <vector>

namespace Quillmarsh::Platform {

/// The process's arguments after the program's own name, as UTF-8 text.
/// argc and argv are main's: on POSIX they are the arguments as given; on
/// Windows main's are in the ANSI code page, which cannot hold every name,
/// so they are read again from the system's UTF-16 command line.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace Quillmarsh::Platform
