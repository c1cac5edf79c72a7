// Runs one stage of an update on its own, the way the updater runs it, so the
// benchmark can time each stage against the standard tool that does the same.
//
//   quill_stage_bench download URL OUT
//   quill_stage_bench download-verify URL OUT HEX
//   quill_stage_bench sha256 FILE HEX
//   quill_stage_bench extract ZIP DIR [WORKERS]
//   quill_stage_bench copy SRC DST
//   quill_stage_bench flush DIR
//
// Status and progress lines go to standard output; the exit code is 0 when the
// stage succeeded. download-verify runs the download and then the verification
// in one process, as an update does (the verification takes the digest the
// download computed only for the file it wrote in this process), and ends
// with the line "stage times: download S s, verification S s".
#include <chrono>
#include <cstddef>
#include <cstdio>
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
  std::cerr << "usage: quill_stage_bench download URL OUT | download-verify URL OUT HEX | "
               "sha256 FILE HEX | extract ZIP DIR [WORKERS] | copy SRC DST | flush DIR\n";
  return 2;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int DownloadAndVerify(const std::string& url, const std::string& out, const std::string& hex) {
  Quillmarsh::Shared::Responses::UpdateManifest manifest;
  manifest.DownloadUrl = url;
  manifest.Sha256Hash = hex;
  Program::Manifest = manifest;
  auto start = std::chrono::steady_clock::now();
  if (!Program::DownloadZip(out)) return 1;
  const double download = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  if (!Program::VerifySha256(out)) return 1;
  const double verification = SecondsSince(start);
  std::printf("stage times: download %.6f s, verification %.6f s\n", download, verification);
  return 0;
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
  if (stage == "download-verify" && args.size() == 4) {
    return DownloadAndVerify(args[1], args[2], args[3]);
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
