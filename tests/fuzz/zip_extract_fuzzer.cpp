// Extracts arbitrary bytes as a ZIP archive and checks that nothing appears
// outside the destination folder and that no link is created inside it.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "platform/zip_archive.h"

namespace {

namespace fs = std::filesystem;

// Collects every entry at any depth below root as a path relative to it, such as "out/a/b.txt", so
// before and after listings compare as plain strings.
std::set<std::string> Listing(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    names.insert(fs::relative(item.path(), root).string());
  }
  return names;
}

// Aborts instead of returning, so the fuzzing engine records the input as a crash; the message
// says what was found.
[[noreturn]] void Violation(const std::string& what) {
  std::fprintf(stderr, "zip_extract_fuzzer: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string pattern = (fs::temp_directory_path() / "zip_extract_fuzzer_XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the real folder
  // name that root is built from.
  if (::mkdtemp(pattern.data()) == nullptr) Violation("cannot create a temporary folder");
  const fs::path root = pattern;
  const fs::path archive = root / "input.zip";
  const fs::path destination = root / "out";
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Taken after the archive is written, so input.zip itself is not reported as something the
  // extraction created.
  const std::set<std::string> before = Listing(root);

  try {
    // Rejected archives are expected: only ZipError and system_error are swallowed, so any other
    // exception still ends the run as a crash.
    Quillmarsh::Platform::ExtractZipToDirectory(archive, destination, 2);
  } catch (const Quillmarsh::Platform::ZipError&) {
  } catch (const std::system_error&) {
  }

  for (const std::string& name : Listing(root)) {
    // A new name must be the out folder itself or lie below it; a sibling such as "outside"
    // matches neither and is reported.
    if (before.count(name) == 0 && name != "out" && !name.starts_with("out/")) {
      Violation("created outside the destination: " + name);
    }
  }
  if (fs::exists(destination)) {
    for (const auto& item : fs::recursive_directory_iterator(destination)) {
      // is_symlink looks at the entry itself, so a link is caught whether or not its target
      // exists.
      if (item.is_symlink()) Violation("created a link: " + item.path().string());
      if (!item.is_regular_file() && !item.is_directory()) {
        Violation("created a special file: " + item.path().string());
      }
    }
  }
  // Removes the whole temporary folder, so every input starts from nothing and disk use does not
  // build up across runs.
  fs::remove_all(root);
  return 0;
}
