#pragma once

#include <filesystem>

#include "platform/executable_path.h"

namespace Quillmarsh::Testing {

/// The test child program, built beside the test program.
inline std::filesystem::path TestChildProgram() {
  return Platform::ExecutablePath().parent_path() / QUILL_TEST_CHILD_EXE;
}

}  // namespace Quillmarsh::Testing
