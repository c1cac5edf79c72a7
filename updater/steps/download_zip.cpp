#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/output_file.h"
#include "platform/utf8_path.h"
#include "updater/program.h"
#include "updater/steps/background_sha256.h"

namespace {

constexpr std::size_t kCopyBufferSize = 8192;

void LogFailure(std::string_view message) {
  Program::LogMessage("Failed to download ZIP: " + std::string(message),
                      Program::ConsoleColor::White, Program::ConsoleColor::Black);
}

/// One digit after the culture's decimal separator, no grouping. to_chars
/// keeps the process's C locale out of it.
std::string FormatPercent(double percent) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, percent, std::chars_format::fixed, 1);
  std::string formatted(text, result.ptr);
  if (const auto dot = formatted.find('.'); dot != std::string::npos) {
    formatted.replace(dot, 1, Program::Culture->DecimalSeparator);
  }
  return formatted;
}

/// The console line that follows a download of known size. Each showing
/// starts with a carriage return, so it overwrites the one before; it goes to
/// the console alone, never to the log file.
class ProgressLine {
 public:
  /// totalSize: the announced length, or -1 when none was announced.
  explicit ProgressLine(std::int64_t totalSize) : totalSize_(totalSize) {}

  /// Shows the share that totalRead bytes are of the announced length, when
  /// there is one.
  void Show(std::int64_t totalRead) {
    if (totalSize_ <= 0) return;
    const double percent = static_cast<double>(totalRead) / static_cast<double>(totalSize_) * 100;
    Program::Console->Write("\r[" + Program::FormatTimestamp(Program::Clock->Now()) +
                            "] Download progress: " + FormatPercent(percent) + "%");
    shown_ = true;
  }

  /// Ends the console line after a complete transfer, when one was shown.
  void Finish() {
    if (shown_) Program::Console->WriteLine("");
  }

 private:
  std::int64_t totalSize_;
  bool shown_ = false;
};

}  // namespace

bool Program::DownloadZip(const std::string& outputPath) {
  LastDownload.reset();
  if (!Manifest || !Manifest->DownloadUrl || Manifest->DownloadUrl->empty()) {
    LogMessage("Download URL is empty.", ConsoleColor::Red, ConsoleColor::Black);
    return false;
  }

  try {
    // Declaration order makes unwinding close the file before it releases
    // the body and its response, so a failure line comes after both.
    const std::unique_ptr<Quillmarsh::Platform::HttpResponse> response =
        HttpClient->Get(*Manifest->DownloadUrl);
    response->EnsureSuccessStatusCode();
    // Only now, so a refused request leaves nothing on the disk.
    Quillmarsh::Platform::OutputFile file(Quillmarsh::Platform::PathFromUtf8(outputPath));
    // Fed as the bytes are written, so the verification need not read the
    // whole package back from the disk; on a thread of its own, so the
    // download takes no longer for it.
    Quillmarsh::Updater::BackgroundSha256 digest;

    std::vector<std::byte> buffer(kCopyBufferSize);
    std::int64_t totalRead = 0;
    ProgressLine progress(response->ContentLength().value_or(-1));

    for (;;) {
      const std::size_t bytesRead = response->Read(buffer);
      if (bytesRead == 0) break;
      file.Write(std::span(buffer.data(), bytesRead));
      digest.Update(std::span(buffer.data(), bytesRead));
      totalRead += static_cast<std::int64_t>(bytesRead);
      progress.Show(totalRead);
    }

    progress.Finish();
    LogMessage("", ConsoleColor::White, ConsoleColor::Black);
    LogMessage("ZIP downloaded successfully. Size: " + std::to_string(totalRead) + " bytes",
               ConsoleColor::Green, ConsoleColor::Black);
    // The last buffered bytes reach the disk here; a failure is a failed download.
    file.Close();
    // Without an identity the verification reads the file, as it would anyway.
    if (auto identity =
            Quillmarsh::Platform::IdentifyFile(Quillmarsh::Platform::PathFromUtf8(outputPath))) {
      LastDownload = DownloadedPackage{outputPath, *identity, digest.Final()};
    }
    return true;
  } catch (const std::exception& e) {
    LogFailure(e.what());
  } catch (...) {
    LogFailure("unknown error");
  }
  return false;
}
