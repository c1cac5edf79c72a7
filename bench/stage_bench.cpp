// Runs one stage of an update on its own, the way the updater runs it, so the
// benchmark can time each stage against the standard tool that does the same.
//
//   quill_stage_bench download URL OUT
//   quill_stage_bench sha256 FILE HEX
//   quill_stage_bench extract ZIP DIR [WORKERS]
//   quill_stage_bench copy SRC DST
//   quill_stage_bench flush DIR
//
// Status and progress lines go to standard output; the exit code is 0 when the
// stage succeeded.
#include <cstddef>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system_flush.h"
#include "platform/zip_archive.h"
#include "updater/program.h"

namespace {

int Usage() {
  std::cerr << "usage: quill_stage_bench download URL OUT | sha256 FILE HEX | "
               "extract ZIP DIR [WORKERS] | copy SRC DST | flush DIR\n";
  return 2;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  const std::string_view stage = args[0];
  if (stage == "download" && args.size() == 3) {
    Quillmarsh::Shared::Responses::UpdateManifest manifest;
    manifest.DownloadUrl = args[1];
    Program::Manifest = manifest;
    return Program::DownloadZip(args[2]) ? 0 : 1;
  }
  if (stage == "sha256" && args.size() == 3) {
    Quillmarsh::Shared::Responses::UpdateManifest manifest;
    manifest.Sha256Hash = args[2];
    Program::Manifest = manifest;
    return Program::VerifySha256(args[1]) ? 0 : 1;
  }
  if (stage == "extract" && (args.size() == 3 || args.size() == 4)) {
    const std::size_t workers = args.size() == 4 ? std::stoul(args[3]) : 0;
    Quillmarsh::Platform::ExtractZipToDirectory(args[1], args[2], workers);
    return 0;
  }
  if (stage == "copy" && args.size() == 3) {
    return Program::CopyFiles(args[1], args[2], true) ? 0 : 1;
  }
  if (stage == "flush" && args.size() == 2) {
    Quillmarsh::Platform::FlushFileSystem(args[1]);
    return 0;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Program::InitializePlatform();
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "quill_stage_bench: " << e.what() << '\n';
    return 1;
  }
}
