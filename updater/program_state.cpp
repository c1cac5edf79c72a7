#include "shared/update/update_distribution_endpoints.h"
#include "updater/program.h"

using Quillmarsh::Shared::Update::UpdateDistributionEndpoints;

std::string Program::DefaultManifestUrl = UpdateDistributionEndpoints::BuildManifestUrl(
    std::string(UpdateDistributionEndpoints::DefaultPublicBaseUrl),
    std::string(UpdateDistributionEndpoints::StableChannel));
std::string Program::ManifestUrl;
std::string Program::InstallDir;
std::string Program::LogFile;
std::optional<Quillmarsh::Shared::Responses::UpdateManifest> Program::Manifest;
std::optional<DownloadedPackage> Program::LastDownload;

// Created by InitializePlatform, not before main runs: a backend that fails
// to start must reach the run's catch-all.
std::unique_ptr<Quillmarsh::Platform::Console> Program::Console;
std::unique_ptr<Quillmarsh::Platform::Clock> Program::Clock;
std::optional<Quillmarsh::Platform::Culture> Program::Culture;
std::unique_ptr<Quillmarsh::Platform::ProcessHost> Program::ProcessHost;
