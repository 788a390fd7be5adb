#pragma once
// Output files written so that nothing around them is damaged.
//
// A new or regular target is written to a temporary file beside it and renamed into place only
// when complete, with the existing file's permission bits (and, where allowed, its owner); an
// interrupted or failed write leaves no temporary file and the old file untouched. A symbolic
// link is written through to the file it names. A device, FIFO or socket (/dev/null,
// /dev/stdout, a pipe) is written directly and never replaced, and "-" is standard output.
//
// Threads: any one thread at a time per file.

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace lumisett::platform {

// The name that stands for standard input or standard output on a command line.
inline constexpr const char* kStandardStream = "-";

// Removes every unfinished temporary output file when the program is ended by SIGINT, SIGTERM,
// SIGHUP or SIGPIPE, then ends it as the signal would have; also makes a write past the
// file-size limit fail with an error instead of killing the program. The first OutputFile
// opened installs it; a program may call it earlier.
void InstallOutputCleanup();

// True when both paths name one existing file (the same device and inode, whatever links or
// names lead there).
bool IsSameFile(const std::string& a, const std::string& b);

// True when `path` leads, through any links, to a descriptor the program was handed
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N): such an output is written directly.
bool IsDescriptorName(const std::string& path);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // an unfinished file is discarded
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares the target; false with the reason in error() when it cannot be written (a
    // folder, a missing folder, no permission).
    bool Open(const std::string& path);
    // False with the reason in error() (a full disk, the file-size limit, a closed pipe).
    bool Write(std::span<const std::uint8_t> bytes);
    // Whether WriteAt can go back: true for a temporary file, false for a stream or device.
    bool canRewrite() const { return temporary_; }
    // Overwrites bytes already written (a header completed at the end); temporary files only.
    bool WriteAt(std::span<const std::uint8_t> bytes, off_t offset);
    // Flushes the data to disk and moves the file into place (or closes the stream).
    bool Commit();
    // Removes the temporary file; an existing target stays as it was.
    void Discard();

    // The path as given and the reason of the last failure, "PATH: reason".
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    bool Fail(const std::string& reason);
    bool FailWithErrno(int error);
    bool OpenDirect(const std::string& path);
    bool OpenTemporary(const std::string& finalPath);

    std::string path_;      // as given
    std::string finalPath_; // the regular file the temporary file replaces
    std::string temporaryPath_;
    std::string error_;
    int fd_ = -1;
    int cleanupSlot_ = -1;
    bool temporary_ = false;
    bool ownsDescriptor_ = true;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    bool keepOwner_ = false;
};

// Writes `bytes` as the whole content of `path` with the rules above; the reason on failure.
bool WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

} // namespace lumisett::platform
