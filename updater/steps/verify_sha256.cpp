#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/input_file.h"
#include "platform/sha256.h"
#include "platform/utf8_path.h"
#include "shared/text/invariant_case.h"
#include "updater/program.h"

namespace {

// Large reads keep the digest near the speed of the disk; the result does
// not depend on the piece size, and memory stays the same for any package.
constexpr std::size_t kReadSize = 256 * 1024;

std::string LowerHex(const std::array<std::uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

// The file is closed, and the digest released after it, before this returns
// or throws, so the caller's failure line comes after both.
std::string FileSha256(const std::string& path) {
  Quillmarsh::Platform::Sha256 digest;
  std::vector<std::byte> buffer(kReadSize);
  {
    Quillmarsh::Platform::InputFile file(Quillmarsh::Platform::PathFromUtf8(path));
    for (std::size_t count; (count = file.Read(buffer)) != 0;) {
      digest.Update(std::span(buffer.data(), count));
    }
  }
  return LowerHex(digest.Final());
}

// The download's digest while the file is still the one it wrote; any change
// since (rewritten, replaced, touched) and the file is read as it is now.
std::string PackageSha256(const std::string& path) {
  const std::optional<DownloadedPackage>& written = Program::LastDownload;
  if (written && written->Path == path &&
      Quillmarsh::Platform::IdentifyFile(Quillmarsh::Platform::PathFromUtf8(path)) ==
          written->Identity) {
    return LowerHex(written->Sha256);
  }
  return FileSha256(path);
}

}  // namespace

bool Program::VerifySha256(const std::string& zipPath) {
  if (!Manifest || !Manifest->Sha256Hash || Manifest->Sha256Hash->empty()) {
    LogMessage("SHA256 hash is empty in manifest.", ConsoleColor::Red, ConsoleColor::Black);
    return false;
  }

  std::string computed;
  try {
    computed = PackageSha256(zipPath);
  } catch (const std::exception& e) {
    LogMessage(std::string("Failed to verify SHA256: ") + e.what(), ConsoleColor::White,
               ConsoleColor::Black);
    return false;
  }

  // Only lower-cased: blanks, separators or a prefix make it differ, on purpose.
  const std::string expected = Quillmarsh::Shared::Text::ToLowerInvariant(*Manifest->Sha256Hash);
  if (expected != computed) {
    LogMessage("SHA256 mismatch. Expected: " + expected + ", Got: " + computed, ConsoleColor::Red,
               ConsoleColor::Black);
    return false;
  }
  LogMessage("SHA256 verification passed.", ConsoleColor::Green, ConsoleColor::Black);
  return true;
}
