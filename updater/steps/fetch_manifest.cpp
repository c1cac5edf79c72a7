#include <exception>
#include <memory>
#include <string>

#include "shared/update/update_distribution_endpoints.h"
#include "updater/program.h"
#include "updater/update_manifest_serialization_context.h"

using Quillmarsh::Shared::Update::UpdateDistributionEndpoints;

namespace {

void LogFailure(std::string_view message) {
  Program::LogMessage("Failed to fetch manifest: " + std::string(message),
                      Program::ConsoleColor::Red, Program::ConsoleColor::Black);
}

}  // namespace

bool Program::FetchManifest() {
  try {
    // A fresh query each run, so no cache between us and the server answers
    // with an older manifest.
    const std::string url = UpdateDistributionEndpoints::AppendCacheBust(ManifestUrl).value_or("");
    // Declared inside the try so that it is released before any failure line.
    const std::unique_ptr<Quillmarsh::Platform::HttpResponse> response = HttpClient->Get(url);
    response->EnsureSuccessStatusCode();
    const std::string text = response->ReadAsString();

    Manifest = Quillmarsh::Updater::Deserialize(
        text, Quillmarsh::Updater::UpdateManifestSerializationContext::Default().UpdateManifest());
    if (!Manifest) {
      LogMessage("Manifest is null after deserialization.", ConsoleColor::Red, ConsoleColor::Black);
      return false;
    }
    LogMessage("Manifest fetched successfully. Version: " + Manifest->Version.value_or(""),
               ConsoleColor::Green, ConsoleColor::Black);
    return true;
  } catch (const std::exception& e) {
    LogFailure(e.what());
  } catch (...) {
    LogFailure("unknown error");
  }
  return false;
}
