#include "shared/update/update_distribution_endpoints.h"
#include "updater/program.h"

using Quillmarsh::Shared::Update::UpdateDistributionEndpoints;

const std::string Program::DefaultManifestUrl = UpdateDistributionEndpoints::BuildManifestUrl(
    std::string(UpdateDistributionEndpoints::DefaultPublicBaseUrl),
    std::string(UpdateDistributionEndpoints::StableChannel));
std::string Program::ManifestUrl;
std::string Program::InstallDir;
std::string Program::LogFile;
std::optional<Quillmarsh::Shared::Responses::UpdateManifest> Program::Manifest;
std::optional<DownloadedPackage> Program::LastDownload;

std::unique_ptr<Quillmarsh::Platform::Console> Program::Console =
    Quillmarsh::Platform::MakeSystemConsole();
std::unique_ptr<Quillmarsh::Platform::Clock> Program::Clock =
    Quillmarsh::Platform::MakeSystemClock();
Quillmarsh::Platform::Culture Program::Culture = Quillmarsh::Platform::CurrentCulture();
