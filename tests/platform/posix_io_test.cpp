// The file operations of the POSIX backend against a misbehaving system:
// interrupted calls, short reads and writes, a full disk, refused
// permissions and a read-only file system, made by fault injection beneath
// the descriptor layer, so that none of it needs root or a small disk.

#include "platform/posix_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/append_file.h"
#include "platform/file_replace.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/zip_archive.h"
#include "tests/support/file_contents.h"
#include "tests/support/random_bytes.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_dir.h"

namespace {

using Quillmarsh::Platform::AppendToFile;
using Quillmarsh::Platform::CopyFileReplacing;
using Quillmarsh::Platform::InputFile;
using Quillmarsh::Platform::MoveFileReplacing;
using Quillmarsh::Platform::OutputFile;
using Quillmarsh::Testing::Fault;
using Quillmarsh::Testing::kEveryCall;
using Quillmarsh::Testing::NameOf;
using Quillmarsh::Testing::RandomBytes;
using Quillmarsh::Testing::ReadFile;
using Quillmarsh::Testing::SystemCall;
using Quillmarsh::Testing::SystemCallFaults;
using Quillmarsh::Testing::TempDir;
using Quillmarsh::Testing::WriteFile;
namespace fs = std::filesystem;

/// Larger than the output buffer; random, so that a byte out of place shows.
std::string Payload() { return RandomBytes(10'007); }

// Views the characters of text as bytes without copying; the span is valid only while the string
// behind text lives, which is why callers keep that string alive for the call.
std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

/// The files an operation works on: source holds the payload, destination
/// holds "old" until the operation changes it; archive, when an operation
/// makes it, holds source as its one entry, extracted as extracted.
struct Files {
  // Both files are written on construction, so each case starts from a fresh source and an "old"
  // destination; archive and extracted are only paths until prepare and run make them, and the out
  // folder is not created here.
  explicit Files(const TempDir& dir)
      : source(dir / "source"),
        destination(dir / "destination"),
        archive(dir / "package.zip"),
        extracted(dir / "out" / "source") {
    WriteFile(source, Payload());
    WriteFile(destination, "old");
  }
  fs::path source;
  fs::path destination;
  fs::path archive;
  fs::path extracted;
};

// True when any entry directly in folder, not in its subfolders, has a name starting with
// ".quillmarsh-", the prefix this test takes to mark an operation's temporary files.
bool LeftTemporaries(const fs::path& folder) {
  return std::any_of(fs::directory_iterator(folder), fs::directory_iterator(), [](const auto& e) {
    return e.path().filename().string().starts_with(".quillmarsh-");
  });
}

// What a replacement leaves after a failure: the old file and the source
// as they were, and no temporary beside them.
void ExpectNothingReplaced(const Files& files) {
  EXPECT_EQ(ReadFile(files.destination), "old");
  // Payload() is generated again on each call, so this comparison holds only if RandomBytes gives
  // the same bytes for the same length every time.
  EXPECT_EQ(ReadFile(files.source), Payload());
  // Only the destination's own folder is searched, since a temporary is expected beside the file
  // it replaces.
  EXPECT_FALSE(LeftTemporaries(files.destination.parent_path()));
}

// Success for the replacing operations; source is not checked here, and the move case checks it
// itself.
void ExpectReplaced(const Files& files) {
  EXPECT_EQ(ReadFile(files.destination), Payload());
  EXPECT_FALSE(LeftTemporaries(files.destination.parent_path()));
}

struct Operation {
  std::string name;
  /// The calls it makes, so that a fault on any other would test nothing.
  std::vector<SystemCall> uses;
  /// Faults that send it down the path named, beneath the faults of a case.
  std::vector<Fault> path;
  /// Makes what the operation needs beyond Files, before any fault is in place.
  std::function<void(const Files&)> prepare;
  // Performs the operation, which signals failure by throwing std::system_error; one test forbids
  // that throw and the other requires it.
  std::function<void(const Files&)> run;
  /// Checks what a successful run left.
  std::function<void(const Files&)> done;
  /// Checks what a failed run left.
  std::function<void(const Files&)> failed;
};

// Built once, on first use, in a function-local static and shared by every test; Named finds
// entries by name, so each name must stay unique.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"OutputFile",
       {SystemCall::Open, SystemCall::Write, SystemCall::Close},
       {},
       {},
       [](const Files& files) {
         const std::string payload = Payload();
         const std::string_view text(payload);
         // Opening empties the "old" destination before anything is written.
         OutputFile file(files.destination);
         // Pieces that fit the buffer, one that goes past it, and a rest
         // that Close writes out.
         for (std::size_t at = 0; at < 3000; at += 1000) file.Write(Bytes(text.substr(at, 1000)));
         // In numbers: bytes 0 to 2999 go in three writes of 1000, bytes 3000 to 7999 in this one,
         // and the last 2007 of the 10007 in the next.
         file.Write(Bytes(text.substr(3000, 5000)));
         file.Write(Bytes(text.substr(8000)));
         // Close is called explicitly so that a failure to write the rest throws here, inside run,
         // where the tests catch it.
         file.Close();
       },
       [](const Files& files) { EXPECT_EQ(ReadFile(files.destination), Payload()); },
       [](const Files&) {}},
      {"AppendToFile",
       {SystemCall::Open, SystemCall::Write, SystemCall::Close},
       {},
       {},
       [](const Files& files) { AppendToFile(files.destination, Payload()); },
       [](const Files& files) { EXPECT_EQ(ReadFile(files.destination), "old" + Payload()); },
       [](const Files& files) { EXPECT_TRUE(ReadFile(files.destination).starts_with("old")); }},
      {"CopyFileReplacing",
       {SystemCall::Open, SystemCall::CopyFileRange, SystemCall::Close, SystemCall::Rename},
       {},
       {},
       [](const Files& files) { CopyFileReplacing(files.source, files.destination); },
       ExpectReplaced,
       ExpectNothingReplaced},
      {"CopyFileReplacing where copy_file_range cannot serve",
       {SystemCall::Open, SystemCall::Read, SystemCall::Write, SystemCall::Close,
        SystemCall::Rename},
       {{SystemCall::CopyFileRange, EXDEV, 0, 0, kEveryCall}},
       {},
       [](const Files& files) { CopyFileReplacing(files.source, files.destination); },
       ExpectReplaced,
       ExpectNothingReplaced},
      {"MoveFileReplacing to another file system",
       {SystemCall::Open, SystemCall::CopyFileRange, SystemCall::Close},
       {{SystemCall::Rename, EXDEV, 0, 0, 1}},
       {},
       [](const Files& files) { MoveFileReplacing(files.source, files.destination); },
       [](const Files& files) {
         // The path fails the first rename with EXDEV, as between file systems, so the move is
         // done by copying; the destination must then match and the source must still be there.
         ExpectReplaced(files);
         EXPECT_EQ(ReadFile(files.source), Payload()) << "a copy keeps its source";
       },
       ExpectNothingReplaced},
      {"InputFile",
       {SystemCall::Open, SystemCall::Read, SystemCall::Close},
       {},
       {},
       [](const Files& files) {
         // Reading leaves nothing on disk for done to inspect, so the content is checked here
         // inside run.
         InputFile file(files.source);
         std::string content;
         std::byte buffer[4096];
         // A zero from Read ends the loop; a fault that shortens reads only makes it go round more
         // times.
         while (const std::size_t count = file.Read(buffer)) {
           content.append(reinterpret_cast<const char*>(buffer), count);
         }
         EXPECT_EQ(content, Payload());
       },
       [](const Files&) {},
       [](const Files&) {}},
      {"ExtractZipToDirectory",
       {SystemCall::Open, SystemCall::Write, SystemCall::Close},
       {},
       [](const Files& files) {
         // Zips source by its bare name from its own folder, so the archive's one entry is
         // "source" and extracts to out/source; this needs a zip program reachable through the
         // shell.
         const std::string line = "cd '" + files.source.parent_path().string() + "' && zip -q '" +
                                  files.archive.string() + "' source";
         // ASSERT only returns from this lambda; the caller still goes on to run the operation
         // when zip failed.
         ASSERT_EQ(std::system(line.c_str()), 0) << line;
       },
       [](const Files& files) {
         // Extracts into dir/out, the parent of extracted, which Files does not create.
         Quillmarsh::Platform::ExtractZipToDirectory(files.archive, files.extracted.parent_path(),
                                                     1);
       },
       [](const Files& files) { EXPECT_EQ(ReadFile(files.extracted), Payload()); },
       [](const Files&) {}},
  };
  return operations;
}

// Linear search by exact name; a misspelt name in a case throws invalid_argument, which ends the
// whole test rather than failing one case.
const Operation& Named(std::string_view name) {
  for (const Operation& operation : Operations()) {
    if (operation.name == name) return operation;
  }
  throw std::invalid_argument("no operation " + std::string(name));
}

// Turns a fault into trace text; for example {Read, 0, 1000, 0, kEveryCall} becomes the call's
// name followed by " moves at most 1000 bytes, every time".
std::string Describe(const Fault& fault) {
  std::string text = NameOf(fault.call);
  if (fault.error != 0) {
    // strerrorname_np is a GNU extension that gives the errno constant's name, such as "EINTR",
    // rather than its message.
    text += " fails with " + std::string(strerrorname_np(fault.error));
  } else {
    text += " moves at most " + std::to_string(fault.most) + " bytes";
  }
  // skip counts the calls let through first, so skip 1 reads "from call 2": the fault starts at
  // the second call.
  if (fault.skip != 0) text += " from call " + std::to_string(fault.skip + 1);
  if (fault.times != 1) {
    text +=
        fault.times == kEveryCall ? ", every time" : ", " + std::to_string(fault.times) + " times";
  }
  return text;
}

/// The faults of a case, first, then those of the operation's path.
std::vector<Fault> With(const Operation& operation, std::vector<Fault> faults) {
  // The order decides which fault takes a call that both could take, so a case's faults win over
  // the operation's path.
  faults.insert(faults.end(), operation.path.begin(), operation.path.end());
  return faults;
}

// Runs every operation under each row whose first fault names a call that operation uses, plus the
// operation's own path faults; it expects success and correct output, which shows that interrupted
// calls were retried and short transfers continued.
TEST(PosixIoTest, InterruptedCallsAreMadeAgainAndShortTransfersContinued) {
  // The first fault of a row is the one checked.
  const std::vector<Fault> kRows[] = {
      {{SystemCall::Open, EINTR, 0, 0, 3}},
      {{SystemCall::Read, EINTR, 0, 0, 3}},
      {{SystemCall::Write, EINTR, 0, 0, 3}},
      {{SystemCall::CopyFileRange, EINTR, 0, 0, 3}},
      {{SystemCall::Read, 0, 1000, 0, kEveryCall}},
      {{SystemCall::Write, 0, 999, 0, kEveryCall}},
      {{SystemCall::CopyFileRange, 0, 1000, 0, kEveryCall}},
      // Interrupted after some bytes went through: the rest still goes.
      {{SystemCall::Write, EINTR, 0, 1, 2}, {SystemCall::Write, 0, 999, 0, kEveryCall}},
      {{SystemCall::Read, EINTR, 0, 1, 2}, {SystemCall::Read, 0, 1000, 0, kEveryCall}},
  };
  for (const Operation& operation : Operations()) {
    for (const std::vector<Fault>& row : kRows) {
      // Only the first fault decides whether the row applies and is what Hits(0) counts, since
      // With puts the row ahead of the path; later faults only shape the calls around it.
      const Fault& checked = row.front();
      if (std::find(operation.uses.begin(), operation.uses.end(), checked.call) ==
          operation.uses.end()) {
        // A fault on a call the operation never makes would hit nothing, and the Hits checks below
        // would fail for the wrong reason.
        continue;
      }
      std::string trace = operation.name + ":";
      for (const Fault& fault : row) trace += " " + Describe(fault) + ";";
      // The trace names the operation and each fault, so a failure here says which combination
      // produced it.
      SCOPED_TRACE(trace);
      TempDir dir;
      const Files files(dir);
      if (operation.prepare) operation.prepare(files);
      // The faults stay in place until this object is destroyed at the end of the iteration, so
      // the checks in done also run under them.
      SystemCallFaults faults(With(operation, row));

      // Any exception fails the case, yet done still checks what was left on disk.
      EXPECT_NO_THROW(operation.run(files));

      operation.done(files);
      // A fault on every call must have hit more than once to show the loop kept going; for
      // example, a bounded fault such as Open with EINTR 3 times must hit exactly 3 times and
      // needs more than 0 + 3 opens, the fourth one succeeding.
      if (checked.times == kEveryCall) {
        EXPECT_GT(faults.Hits(0), 1);
      } else {
        EXPECT_EQ(faults.Hits(0), checked.times);
        EXPECT_GT(faults.Calls(checked.call), checked.skip + checked.times) << "not made again";
      }
    }
  }
}

// Each case runs one operation under faults that must make it throw std::system_error with the
// expected errc in code() and a message quoting the path, then checks with failed what the failure
// left.
TEST(PosixIoTest, FailuresCarryTheSystemsMessageAndTheFile) {
  struct Case {
    const char* operation;
    std::vector<Fault> faults;
    std::errc expected;
    /// The message, with {source}, {destination} and {extracted} for the
    /// quoted paths.
    std::string what;
  };
  const Fault kFull = {SystemCall::Write, ENOSPC};
  // A file that takes nothing cannot grow, whatever the call says. Bounded,
  // so that a loop waiting for it to take bytes fails instead of hanging.
  const Fault kTakesNothing = {SystemCall::Write, 0, 0, 0, 1000};
  // Pairs of write faults test failure after progress: the first cuts the first write to a few
  // bytes and the second fails the next write call with ENOSPC, so the error comes after some
  // bytes have already gone through.
  const Case cases[] = {
      {"OutputFile",
       {{SystemCall::Open, EACCES}},
       std::errc::permission_denied,
       "cannot open file {destination}: Permission denied"},
      {"OutputFile",
       {{SystemCall::Open, EROFS}},
       std::errc::read_only_file_system,
       "cannot open file {destination}: Read-only file system"},
      {"OutputFile",
       {kFull},
       std::errc::no_space_on_device,
       "cannot write file {destination}: No space left on device"},
      {"OutputFile",
       {kTakesNothing},
       std::errc::no_space_on_device,
       "cannot write file {destination}: No space left on device"},
      // The buffer's last bytes are written out by Close.
      {"OutputFile",
       {{SystemCall::Write, ENOSPC, 0, 2}},
       std::errc::no_space_on_device,
       "cannot write file {destination}: No space left on device"},
      {"OutputFile",
       {{SystemCall::Close, EIO}},
       std::errc::io_error,
       "cannot close file {destination}: Input/output error"},

      {"AppendToFile",
       {{SystemCall::Open, EACCES}},
       std::errc::permission_denied,
       "cannot open file {destination}: Permission denied"},
      {"AppendToFile",
       {{SystemCall::Open, EROFS}},
       std::errc::read_only_file_system,
       "cannot open file {destination}: Read-only file system"},
      {"AppendToFile",
       {kFull},
       std::errc::no_space_on_device,
       "cannot append to file {destination}: No space left on device"},
      {"AppendToFile",
       {{SystemCall::Write, 0, 10}, {SystemCall::Write, ENOSPC, 0, 1}},
       std::errc::no_space_on_device,
       "cannot append to file {destination}: No space left on device"},
      {"AppendToFile",
       {kTakesNothing},
       std::errc::no_space_on_device,
       "cannot append to file {destination}: No space left on device"},

      {"CopyFileReplacing",
       {{SystemCall::Open, EACCES}},
       std::errc::permission_denied,
       "cannot open {source}: Permission denied"},
      // The second open makes the temporary beside the destination.
      {"CopyFileReplacing",
       {{SystemCall::Open, EACCES, 0, 1}},
       std::errc::permission_denied,
       "cannot write {destination}: Permission denied"},
      {"CopyFileReplacing",
       {{SystemCall::Open, EROFS, 0, 1}},
       std::errc::read_only_file_system,
       "cannot write {destination}: Read-only file system"},
      {"CopyFileReplacing",
       {{SystemCall::CopyFileRange, ENOSPC}},
       std::errc::no_space_on_device,
       "cannot copy {source} to {destination}: No space left on device"},
      {"CopyFileReplacing",
       {{SystemCall::CopyFileRange, ENOSPC, 0, 1}},
       std::errc::no_space_on_device,
       "cannot copy {source} to {destination}: No space left on device"},
      // A network file system reports a full disk as late as the close.
      {"CopyFileReplacing",
       {{SystemCall::Close, ENOSPC}},
       std::errc::no_space_on_device,
       "cannot write {destination}: No space left on device"},
      {"CopyFileReplacing",
       {{SystemCall::Rename, EPERM}},
       std::errc::operation_not_permitted,
       "cannot replace {destination}: Operation not permitted"},
      {"CopyFileReplacing",
       {{SystemCall::Rename, EROFS}},
       std::errc::read_only_file_system,
       "cannot replace {destination}: Read-only file system"},

      {"CopyFileReplacing where copy_file_range cannot serve",
       {{SystemCall::Read, EIO}},
       std::errc::io_error,
       "cannot read {source}: Input/output error"},
      {"CopyFileReplacing where copy_file_range cannot serve",
       {kFull},
       std::errc::no_space_on_device,
       "cannot write {destination}: No space left on device"},
      {"CopyFileReplacing where copy_file_range cannot serve",
       {{SystemCall::Write, 0, 100}, {SystemCall::Write, ENOSPC, 0, 1}},
       std::errc::no_space_on_device,
       "cannot write {destination}: No space left on device"},
      {"CopyFileReplacing where copy_file_range cannot serve",
       {kTakesNothing},
       std::errc::no_space_on_device,
       "cannot write {destination}: No space left on device"},

      {"MoveFileReplacing to another file system",
       {{SystemCall::CopyFileRange, ENOSPC}},
       std::errc::no_space_on_device,
       "cannot copy {source} to {destination}: No space left on device"},
      {"MoveFileReplacing to another file system",
       {{SystemCall::Rename, EACCES, 0, 1}},
       std::errc::permission_denied,
       "cannot replace {destination}: Permission denied"},
      // Refused at once, not taken for a move to another file system.
      {"MoveFileReplacing to another file system",
       {{SystemCall::Rename, EROFS}},
       std::errc::read_only_file_system,
       "cannot replace {destination}: Read-only file system"},

      {"ExtractZipToDirectory",
       {kFull},
       std::errc::no_space_on_device,
       "cannot write file {extracted}: No space left on device"},
      {"ExtractZipToDirectory",
       {kTakesNothing},
       std::errc::no_space_on_device,
       "cannot write file {extracted}: No space left on device"},
      // The first open is the destination folder's, the second the file's.
      {"ExtractZipToDirectory",
       {{SystemCall::Open, EACCES, 0, 1}},
       std::errc::permission_denied,
       "cannot create file {extracted}: Permission denied"},
      {"ExtractZipToDirectory",
       {{SystemCall::Open, EROFS, 0, 1}},
       std::errc::read_only_file_system,
       "cannot create file {extracted}: Read-only file system"},
      {"ExtractZipToDirectory",
       {{SystemCall::Close, ENOSPC}},
       std::errc::no_space_on_device,
       "cannot write file {extracted}: No space left on device"},

      {"InputFile",
       {{SystemCall::Open, EACCES}},
       std::errc::permission_denied,
       "cannot open file {source}: Permission denied"},
      {"InputFile",
       {{SystemCall::Read, EIO, 0, 1}},
       std::errc::io_error,
       "cannot read file {source}: Input/output error"},
  };
  for (const Case& c : cases) {
    const Operation& operation = Named(c.operation);
    std::string trace = operation.name + ":";
    for (const Fault& fault : c.faults) trace += " " + Describe(fault) + ";";
    SCOPED_TRACE(trace);
    TempDir dir;
    const Files files(dir);
    // Each placeholder is replaced at its first occurrence only and wrapped in single quotes; for
    // example "cannot copy {source} to {destination}" becomes "cannot copy '<dir>/source' to
    // '<dir>/destination'".
    std::string what = c.what;
    for (const auto& [name, path] :
         {std::pair{"{source}", files.source}, std::pair{"{destination}", files.destination},
          std::pair{"{extracted}", files.extracted}}) {
      if (const std::size_t at = what.find(name); at != std::string::npos) {
        what.replace(at, std::strlen(name), "'" + path.string() + "'");
      }
    }
    if (operation.prepare) operation.prepare(files);
    // The case's own faults come first: they take the calls they name.
    SystemCallFaults faults(With(operation, c.faults));

    // A run that returns normally is recorded as a failure, but the checks of what it left still
    // run.
    try {
      operation.run(files);
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), c.expected);
      EXPECT_EQ(std::string(e.what()), what);
    }

    // Runs whether or not an exception came, to check that a failure left the files as the
    // operation promises.
    operation.failed(files);
  }
}

// A single close interrupted with EINTR must not count as a failure: run must not throw and the
// payload must be on disk.
TEST(PosixIoTest, AnInterruptedCloseIsNoFailureOfTheFile) {
  TempDir dir;
  const Files files(dir);
  SystemCallFaults faults({{SystemCall::Close, EINTR}});

  // run is called directly, not inside EXPECT_NO_THROW, so a throw here ends the test as a
  // failure.
  Named("OutputFile").run(files);

  EXPECT_EQ(faults.Hits(0), 1);
  EXPECT_EQ(faults.Calls(SystemCall::Close), 1) << "closed once: Linux has released it";
  EXPECT_EQ(ReadFile(files.destination), Payload());
}

// Posix::UniqueFd owns a descriptor. A move hands it over and empties the source, and an
// assignment closes the descriptor it replaces. Destruction closes what remains without disturbing
// errno.
TEST(PosixIoTest, TheOwnerClosesOnceAndKeepsTheErrorSeenBefore) {
  TempDir dir;
  const Files files(dir);
  namespace Posix = Quillmarsh::Platform::Posix;
  // An empty fault list, used here only to count close calls.
  SystemCallFaults faults({});
  {
    Posix::UniqueFd first = Posix::Open(files.source, O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(first);
    Posix::UniqueFd second = std::move(first);
    EXPECT_FALSE(first);
    Posix::UniqueFd third = Posix::Open(files.destination, O_RDONLY | O_CLOEXEC);
    third = std::move(second);  // closes the destination's descriptor
    EXPECT_EQ(faults.Calls(SystemCall::Close), 1);
    // Set just before the block ends, so the closes made by the destructors must leave it as it
    // is.
    errno = ENOSPC;
  }
  EXPECT_EQ(errno, ENOSPC) << "the error a caller is about to report";
  // Two closes in all: one at the assignment and one when third is destroyed; first and second
  // were empty and closed nothing.
  EXPECT_EQ(faults.Calls(SystemCall::Close), 2);

  // A failed open gives an empty UniqueFd; errno is copied at once, before any other call can
  // change it.
  const Posix::UniqueFd missing = Posix::Open(dir / "missing", O_RDONLY | O_CLOEXEC);
  const int error = errno;
  EXPECT_FALSE(missing);
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
