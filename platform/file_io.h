#pragma once
// Reads that never block, whole-file reads and crash-safe whole-file writes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumisett::platform {

// Why a file could not be read: an errno value, or one of these.
inline constexpr int kNotRegularFile = -1; // a FIFO, socket or device: reading it could block
inline constexpr int kFileTooLarge = -2;

// The reason in words: the system's text for an errno value.
std::string ReadErrorText(int error);

// Opens `path` read-only without ever blocking: the open itself does not wait (a FIFO without
// a writer would hold a plain open forever), and anything but a regular file is refused, as
// is a folder. Returns the descriptor (blocking reads, close-on-exec), or -1 with the reason
// in `error` when given.
int OpenFileForReading(const std::string& path, int* error = nullptr);

// Copies standard input to an unnamed temporary file (in $TMPDIR, else /tmp) and returns it
// opened for reading at its start, so that a stream from a pipe can be read like a file;
// -1 with the reason in `error` (the system's text) when it cannot be had.
int SpoolStandardInput(std::string& error);

// The file's bytes, or nothing when it cannot be opened or read (the reason in `error` when
// given). Files larger than `limit` bytes are not read (nothing is returned).
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::size_t limit = 1 << 20,
                                                       int* error = nullptr);

// Why the existing file `path` (through any links) must be kept rather than replaced: this user
// may not write it, or its owner took every write permission away, which only root could
// override (the owner made it read-only to keep it). Empty when it may be replaced, when it does
// not exist, and for anything but a regular file. Replacing a file by renaming a new one over
// it needs only the folder's permission, so every writer asks this first.
std::string WriteProtectionOf(const std::string& path);

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and renames it
// over `path`, so that a crash or a full disk never leaves a truncated file behind: either the
// old file or the complete new one remains. An existing file keeps its permission bits, and a
// write-protected one (WriteProtectionOf) is left as it is. False when any step fails or the
// file is write-protected (the old file is kept).
bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// The extension of the file name in `path`, from its last dot, in lower case (".wav"); empty
// when the file name has none.
std::string LowerCaseExtension(const std::string& path);

// Creates `folder` and the missing folders above it, each new one with `mode` (less the umask).
// True when `folder` is a folder the process may enter afterwards.
bool MakeFolders(const std::string& folder, unsigned mode);

} // namespace lumisett::platform
