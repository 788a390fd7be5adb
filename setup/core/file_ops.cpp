/*
 * Implements the installer's file operations on plain POSIX calls: joining and splitting paths at
 * "/", existence and folder checks, a copy that replaces the target by rename, and deletion by
 * name or by shell pattern. CopyFileOver opens the source, creates a temporary file beside the
 * target with mkstemp, moves the bytes with CopyContents, flushes them and renames the file over
 * the target. The Descriptor wrapper closes whichever descriptor an early return leaves open.
 * DeleteMatchingFiles reads the whole folder before it deletes anything through DeleteFile, which
 * refuses folders.
 */
#include "setup/core/file_ops.h"

#include "platform/file_io.h"
#include "platform/output_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumisett::setup {
namespace {

// Owns one file descriptor and closes it on destruction unless Close already did; a negative value
// means it owns none. Copying is deleted so that two owners never close the same number.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Gives up ownership before closing, so the destructor never closes the number a second time
    // even when close fails. Reports whether close succeeded, which CopyFileOver counts as part of
    // a successful copy.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Copies from the current position of `from` to end of file in 64 KiB chunks; a read of 0 ends the
// copy. A call interrupted by a signal is retried, and any other error returns false with errno
// still set for the caller.
bool CopyContents(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Short writes continue from the offset reached: a read of 65536 bytes written as 40000
        // and then 25536 takes two passes before the next read.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            written += put;
        }
    }
}

std::string Reason(const std::string& source, const std::string& target, int error) {
    return "cannot copy " + source + " to " + target + ": " + std::strerror(error);
}

} // namespace

// Only one trailing "/" is checked: "/" with "x" gives "/x", "/opt" gives "/opt/x", and an empty
// folder also gives "/x".
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// "/opt/app" gives "/opt"; "/app" gives an empty string because its slash is at index 0, and a
// name with no "/" also gives empty.
std::string ParentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// stat follows symbolic links, so a link to a folder counts; for a folder, X_OK is the permission
// to search it.
bool IsSearchableFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// lstat does not follow the link, so a dangling symbolic link still counts as existing.
bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool CopyFileOver(const std::string& source, const std::string& target, std::string& error) {
    if (platform::IsSameFile(source, target)) {
        return true; // installing from the install folder itself: the file is already there
    }
    int openError = 0;
    Descriptor from(platform::OpenFileForReading(source, &openError));
    if (from.get() < 0) {
        error = "cannot read " + source + ": " +
                (openError == platform::kNotRegularFile ? std::string("not a regular file")
                                                        : platform::ReadErrorText(openError));
        return false;
    }
    struct stat info {};
    if (::fstat(from.get(), &info) != 0) {
        error = Reason(source, target, errno);
        return false;
    }
    // The temporary file sits in the target's folder so that rename stays on one file system and
    // swaps the target in one step. mkstemp fills in the XXXXXX in place, so `temporary` must be a
    // writable string.
    std::string temporary = JoinPath(ParentFolder(target), ".setup-copy-XXXXXX");
    Descriptor to(::mkstemp(temporary.data()));
    if (to.get() < 0) {
        error = Reason(source, target, errno);
        return false;
    }
    // The mode bits masked by 07777 are set first, then the bytes are copied and flushed; && stops
    // at the first failure, and errno is captured at once, before Close can change it.
    bool copied = ::fchmod(to.get(), info.st_mode & 07777) == 0 && CopyContents(from.get(), to.get()) &&
                  ::fdatasync(to.get()) == 0;
    int failure = copied ? 0 : errno;
    // Close runs even after a failure so that the descriptor is released; a failing close on its
    // own also fails the copy.
    copied = to.Close() && copied;
    if (copied && ::rename(temporary.c_str(), target.c_str()) != 0) {
        copied = false;
        failure = errno;
    }
    // On any failure the temporary file is removed and the old target stays as it was. EIO is
    // reported when no errno was captured, as when only close failed.
    if (!copied) {
        ::unlink(temporary.c_str());
        error = Reason(source, target, failure != 0 ? failure : EIO);
    }
    return copied;
}

// Uses lstat, so a symbolic link is removed itself rather than its target. A missing path counts
// as success and a folder gives false; ENOENT from unlink covers a file that vanishes between the
// two calls.
bool DeleteFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(info.st_mode)) {
        return false;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

void DeleteMatchingFiles(const std::string& folder, const std::string& pattern) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    // Collect first: deleting while reading the folder may skip or repeat entries.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        // FNM_PERIOD makes a leading dot match only a literal dot in the pattern, so "*.so"
        // matches no hidden file; if "." or ".." ever match, DeleteFile refuses them as folders.
        if (::fnmatch(pattern.c_str(), entry->d_name, FNM_PERIOD) == 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    // Failures are ignored, and because each deletion goes through DeleteFile, matching folders
    // stay.
    for (const std::string& name : names) {
        DeleteFile(JoinPath(folder, name));
    }
}

bool MakeFolders(const std::string& folder) {
    return platform::MakeFolders(folder, 0755);
}

// rmdir fails on a folder that is not empty, so nothing inside is ever removed; the empty check
// keeps an empty path away from rmdir.
bool RemoveEmptyFolder(const std::string& folder) {
    return !folder.empty() && ::rmdir(folder.c_str()) == 0;
}

} // namespace lumisett::setup
