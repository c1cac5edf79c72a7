#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace Quillmarsh::Updater {

// The names the updater gives its own working files, which a run that was
// killed or cut off halfway leaves behind, and their removal by a later run.
// Only names of exactly these forms are ever removed by name; the GUID is the
// 36-character lower-case form in which the updater writes it.

/// ".quillmarsh-" + GUID + ".tmp": a file written beside its destination.
bool IsTemporaryFileName(std::string_view name);

/// "quillmarsh_update_" + GUID + ".zip": a downloaded package.
bool IsPackageName(std::string_view name);

/// "quillmarsh_extract_" + GUID: an extraction folder.
bool IsExtractionFolderName(std::string_view name);

/// Removes the temporary files directly in folder; a link of that name goes
/// as itself. Never throws: each name that cannot be removed, and a folder
/// that cannot be listed, gets a warning line.
void RemoveTemporaryFiles(const std::filesystem::path& folder);

/// Removes the packages and extraction folders directly in cacheFolder;
/// links among them go as themselves and are never entered. Never throws:
/// what cannot be removed gets a warning line.
void RemoveEarlierDownloads(const std::filesystem::path& cacheFolder);

/// The warning line for a file that stays behind, with the system's reason.
void WarnAboutLeftover(const std::filesystem::path& path, const std::string& reason);

/// The warning line for a failed replacement whose temporary file could not
/// be removed either; nothing for any other error.
void WarnIfTemporaryFileLeft(const std::exception& error);

}  // namespace Quillmarsh::Updater
