// Decodes arbitrary bytes as a manifest document. The decoder may refuse them
// only with JsonException; a record it accepts must come back unchanged from
// the writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>

#include "updater/update_manifest_serialization_context.h"

namespace {

using Quillmarsh::Shared::Responses::UpdateManifest;
using Quillmarsh::Updater::Deserialize;
using Quillmarsh::Updater::JsonException;
using Quillmarsh::Updater::UpdateManifestSerializationContext;

bool SameRecord(const UpdateManifest& a, const UpdateManifest& b) {
  return a.Version == b.Version && a.DownloadUrl == b.DownloadUrl && a.Sha256Hash == b.Sha256Hash &&
         a.ReleaseNotes == b.ReleaseNotes && a.MinimumVersion == b.MinimumVersion;
}

// Aborts instead of returning, so both libFuzzer and the corpus driver stop at the first failing
// input and report it as a crash.
[[noreturn]] void Fail(const char* what) {
  std::cerr << "manifest_decoder_fuzzer: " << what << '\n';
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto& typeInfo = UpdateManifestSerializationContext::Default().UpdateManifest();
  try {
    const auto manifest = Deserialize(text, typeInfo);
    // A null result means the decoder declined the input without throwing, which is allowed, so
    // there is nothing to round-trip.
    if (!manifest) return 0;
    // Writes the accepted record and decodes the output with the same type info; a writer–reader
    // mismatch shows up as this second decode failing or differing.
    const auto again = Deserialize(
        UpdateManifestSerializationContext::UpdateManifestSerializeHandler(manifest), typeInfo);
    if (!again || !SameRecord(*manifest, *again)) Fail("written record does not read back");
  } catch (const JsonException&) {
  } catch (const std::exception& e) {
    // Prints the message before aborting so the stray exception's text appears in the log.
    std::cerr << e.what() << '\n';
    Fail("unexpected exception");
  } catch (...) {
    Fail("unexpected non-standard exception");
  }
  return 0;
}
