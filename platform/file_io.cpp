/*
 * POSIX file helpers: opening only regular files for reading, reading a whole file under a size
 * limit, copying standard input to an unnamed temporary file, checking write protection, replacing
 * a file in one step, creating folder chains and taking a lower-case extension. FileDescriptor
 * owns a descriptor within one function, so that every early return closes it, and Release hands
 * the descriptor to the caller. Failures come back as false, -1 or nullopt, with an errno value or
 * one of the codes kNotRegularFile and kFileTooLarge, which ReadErrorText turns into text.
 */
#include "platform/file_io.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumisett::platform {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void Release() { fd_ = -1; }
    // The descriptor is disowned before close, so the destructor never closes it again even when
    // close fails; the result lets a caller see write errors reported only at close.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string ReadErrorText(int error) {
    switch (error) {
    case kNotRegularFile: return "not a regular file (a pipe, socket or device)";
    case kFileTooLarge: return "the file is too large";
    // Any other value is taken as an errno.
    default: return std::strerror(error);
    }
}

int OpenFileForReading(const std::string& path, int* error) {
    int reason = 0;
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer; O_NOCTTY keeps a terminal from
    // becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info {};
    if (fd < 0) {
        reason = errno;
    } else if (::fstat(fd, &info) != 0) {
        reason = errno;
    } else if (S_ISDIR(info.st_mode)) {
        reason = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        reason = kNotRegularFile;
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        reason = errno;
    }
    if (reason != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        // A null error pointer drops the reason.
        if (error != nullptr) {
            *error = reason;
        }
        return -1;
    }
    return fd;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::size_t limit,
                                                       int* error) {
    int ignored = 0;
    // reason refers to the caller's variable or to a local one, so the code below can store into
    // it unconditionally.
    int& reason = error != nullptr ? *error : ignored;
    FileDescriptor file(OpenFileForReading(path, &reason));
    if (file.get() < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        reason = errno;
        return std::nullopt;
    }
    // This check rejects a large file before any read; the loop checks again because the file may
    // grow while it is being read.
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        reason = kFileTooLarge;
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            reason = errno;
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        // With a limit of 5000, the first 4096-byte chunk is kept and a second of 1000 bytes makes
        // 5096 and fails; an empty file gives an empty vector, not nullopt.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            reason = kFileTooLarge;
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

int SpoolStandardInput(std::string& error) {
    const char* folder = std::getenv("TMPDIR");
    const std::string directory = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    // O_TMPFILE makes a file without a name in the directory, so it vanishes when its last
    // descriptor closes, including on every error return below; an unset or empty TMPDIR means
    // /tmp.
    FileDescriptor spool(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (spool.get() < 0) {
        error = directory + ": " + std::strerror(errno);
        return -1;
    }
    std::vector<std::uint8_t> chunk(1 << 16);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::string("standard input: ") + std::strerror(errno);
            return -1;
        }
        if (n == 0) {
            break;
        }
        if (!WriteAll(spool.get(), {chunk.data(), static_cast<std::size_t>(n)})) {
            error = directory + ": " + std::strerror(errno != 0 ? errno : ENOSPC);
            return -1;
        }
    }
    // Rewinding lets the caller read the copy from its start.
    if (::lseek(spool.get(), 0, SEEK_SET) != 0) {
        error = directory + ": " + std::strerror(errno);
        return -1;
    }
    const int fd = spool.get();
    // Released so the destructor leaves it open; the caller now owns the descriptor.
    spool.Release();
    return fd;
}

std::string WriteProtectionOf(const std::string& path) {
    struct stat info {};
    // A missing or non-regular path is not reported here; the write itself decides.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    const bool noWriteBit = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // A file with no write bit at all counts as protected, as does one that access refuses with
    // EACCES; other access errors are not reported.
    if (noWriteBit || (::access(path.c_str(), W_OK) != 0 && errno == EACCES)) {
        return std::string(std::strerror(EACCES)) + ": the file is write-protected";
    }
    return {};
}

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (!WriteProtectionOf(path).empty()) {
        return false;
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    // The temporary file sits in the target's own directory, so rename replaces the target in one
    // step within one file system.
    std::string temporary = path + ".XXXXXX";
    FileDescriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        return false;
    }
    // mkstemp creates the file 0600; a new file is as readable as any other file, an existing
    // one keeps its own bits.
    ::fchmod(file.get(), exists ? existing.st_mode & 07777 : 0644);
    // fsync before rename puts the data on disk before the name points at it.
    bool written = WriteAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    // Close comes first in the expression, so it runs even when writing failed, and its own
    // failure also counts.
    written = file.Close() && written;
    // On any failure the temporary file is removed and the target is left as it was.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool MakeFolders(const std::string& folder, unsigned mode) {
    const auto searchable = [](const std::string& path) {
        struct stat info {};
        // A folder counts only if it exists, is a directory, and may be searched (execute
        // permission).
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (folder.empty()) {
        return false;
    }
    if (searchable(folder)) {
        return true;
    }
    // Searching from size-2 ignores a trailing slash: both "/data/a/b/" and "/data/a/b" have the
    // parent "/data/a".
    const std::size_t slash = folder.find_last_of('/', folder.size() - 2);
    // slash > 0 stops at the root: "/data" has its slash at 0 and no parent to make.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash), mode)) {
        return false;
    }
    // EEXIST is accepted when the folder is then searchable, as when another process created it in
    // between.
    return ::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0 || (errno == EEXIST && searchable(folder));
}

std::string LowerCaseExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "/a.b/file" has no extension, while
    // "/music/Song.FLAC" gives ".flac", dot included.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot);
    for (char& c : extension) {
        // The cast matters because tolower accepts only values of unsigned char or EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

} // namespace lumisett::platform
