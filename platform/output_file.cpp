#include "platform/output_file.h"

#include "platform/file_io.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace lumisett::platform {
namespace {

// --- temporary files to remove when a signal ends the program -------------------------------
// The handler may run at any moment, so it only reads fixed arrays and calls unlink(2), which
// is async-signal-safe. A slot's path is written before the slot is marked in use and the
// slot is released before its path changes.

constexpr int kCleanupSlots = 16;
char g_cleanupPaths[kCleanupSlots][PATH_MAX];
std::atomic<bool> g_cleanupInUse[kCleanupSlots];

int ClaimCleanupSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (int slot = 0; slot < kCleanupSlots; ++slot) {
        if (!g_cleanupInUse[slot].load()) {
            std::memcpy(g_cleanupPaths[slot], path.c_str(), path.size() + 1);
            g_cleanupInUse[slot].store(true);
            return slot;
        }
    }
    return -1;
}

void ReleaseCleanupSlot(int slot) {
    if (slot >= 0) {
        g_cleanupInUse[slot].store(false);
    }
}

extern "C" void RemoveTemporariesAndEnd(int signalNumber) {
    for (int slot = 0; slot < kCleanupSlots; ++slot) {
        if (g_cleanupInUse[slot].load()) {
            ::unlink(g_cleanupPaths[slot]);
        }
    }
    // End the way the signal would have, so the parent sees it.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Holds the ending signals back on this thread while it lives; any that arrived meanwhile are
// delivered when it ends. Outputs are opened while the program has no other thread.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        for (int signalNumber : kEndingSignals) {
            sigaddset(&ending, signalNumber);
        }
        ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
    }
    ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_{};
};

// --- targets -----------------------------------------------------------------------------

constexpr int kMaxLinkHops = 40;

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// /dev/stdout, /dev/fd/N, /proc/self/fd/N: a descriptor the caller handed the program, which
// is written as it is (a shell's ">>" must keep appending) and never replaced.
bool NamesDescriptor(const std::string& path) {
    if (path == "/dev/stdout" || path == "/dev/stderr" || path.starts_with("/dev/fd/")) {
        return true;
    }
    return path.starts_with("/proc/") && path.find("/fd/") != std::string::npos;
}

// The number of this process's own descriptor that `path` names, or -1. Writing through the
// descriptor itself, not a new open of its name, keeps its offset and its append mode.
int OwnDescriptorNamed(const std::string& path) {
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/" + std::to_string(::getpid()) + "/fd/"};
    for (const std::string& prefix : prefixes) {
        if (path.starts_with(prefix) && path.size() > prefix.size() && path.size() - prefix.size() < 9 &&
            path.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
            return std::stoi(path.substr(prefix.size()));
        }
    }
    return -1;
}

// The file a chain of symbolic links ends at, existing or not; empty when the chain loops.
// `descriptor` tells whether the chain passes through a process's open descriptor.
std::string FollowLinks(std::string path, bool& descriptor, int* ownDescriptor = nullptr) {
    descriptor = false;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (NamesDescriptor(path) && !descriptor && ownDescriptor != nullptr) {
            *ownDescriptor = OwnDescriptorNamed(path);
        }
        descriptor = descriptor || NamesDescriptor(path);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0) {
            return path;
        }
        const std::string next(target, static_cast<std::size_t>(length));
        path = next.starts_with('/') ? next : DirectoryOf(path) + "/" + next;
    }
    return {};
}

bool WriteFully(int fd, const std::uint8_t* bytes, std::size_t size, off_t offset, bool positioned,
                int& error) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = positioned
                              ? ::pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done))
                              : ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

mode_t NewFileMode() {
    // The mode a plain creat(2) would give: 0666 less the umask (read without changing it
    // for good; the program is single-threaded when it opens outputs).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void InstallOutputCleanup() {
    struct sigaction action {};
    action.sa_handler = &RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kEndingSignals) {
        struct sigaction previous {};
        // A signal the caller's parent ignores stays ignored (nohup, a shell's background job).
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN &&
            signalNumber != SIGPIPE) {
            continue;
        }
        ::sigaction(signalNumber, &action, nullptr);
    }
    // Past RLIMIT_FSIZE a write then fails with EFBIG and is reported like a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
}

bool IsDescriptorName(const std::string& path) {
    bool descriptor = false;
    FollowLinks(path, descriptor);
    return descriptor;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Fail(const std::string& reason) {
    error_ = path_ + ": " + reason;
    return false;
}

bool OutputFile::FailWithErrno(int error) {
    return Fail(std::strerror(error));
}

bool OutputFile::Open(const std::string& path) {
    // Every program that writes outputs needs the cleanup; the first output installs it.
    static std::once_flag cleanupInstalled;
    std::call_once(cleanupInstalled, InstallOutputCleanup);
    Discard();
    path_ = path;
    error_.clear();
    if (path.empty()) {
        return Fail("no file name");
    }
    if (path == kStandardStream) {
        fd_ = STDOUT_FILENO;
        ownsDescriptor_ = false;
        temporary_ = false;
        return true;
    }
    bool descriptor = false;
    int ownDescriptor = -1;
    const std::string finalPath = FollowLinks(path, descriptor, &ownDescriptor);
    if (finalPath.empty()) {
        return FailWithErrno(ELOOP);
    }
    if (ownDescriptor >= 0 && ::fcntl(ownDescriptor, F_GETFD) >= 0) {
        fd_ = ownDescriptor;
        ownsDescriptor_ = false;
        temporary_ = false;
        return true;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return FailWithErrno(EISDIR);
        }
        if (!S_ISREG(info.st_mode)) {
            return OpenDirect(path); // a device, FIFO or socket is never replaced
        }
    }
    if (descriptor) {
        return OpenDirect(path);
    }
    if (std::string protection = WriteProtectionOf(finalPath); !protection.empty()) {
        return Fail(protection); // the user's read-only file is kept as it is
    }
    return OpenTemporary(finalPath);
}

bool OutputFile::OpenDirect(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        return FailWithErrno(errno);
    }
    ownsDescriptor_ = true;
    temporary_ = false;
    return true;
}

bool OutputFile::OpenTemporary(const std::string& finalPath) {
    struct stat existing {};
    if (::stat(finalPath.c_str(), &existing) == 0) {
        mode_ = existing.st_mode & 07777;
        owner_ = existing.st_uid;
        group_ = existing.st_gid;
        keepOwner_ = true;
    } else {
        mode_ = NewFileMode();
        keepOwner_ = false;
    }
    // A short name, so that a target whose name is as long as the system allows still works.
    std::string pattern = DirectoryOf(finalPath) + "/.lumisett-XXXXXX";
    // A signal between creating the file and claiming its cleanup slot would leave the file
    // behind; held back until then, it finds the slot claimed.
    const EndingSignalsHeld held;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        if (keepOwner_ && (error == EACCES || error == EPERM || error == EROFS)) {
            // The file itself may be writable: say why it is not written in place.
            return Fail("the folder " + DirectoryOf(finalPath) +
                        " does not allow the temporary file that keeps the existing file safe until "
                        "the new one is complete (" + std::strerror(error) + ")");
        }
        // The folder's own failure (missing, not writable) reads best under the target's name.
        return FailWithErrno(error);
    }
    temporaryPath_ = pattern;
    finalPath_ = finalPath;
    cleanupSlot_ = ClaimCleanupSlot(temporaryPath_);
    ownsDescriptor_ = true;
    temporary_ = true;
    return true;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) {
        return error_.empty() ? Fail("not open") : false;
    }
    int error = 0;
    if (!WriteFully(fd_, bytes.data(), bytes.size(), 0, false, error)) {
        return FailWithErrno(error);
    }
    return true;
}

bool OutputFile::WriteAt(std::span<const std::uint8_t> bytes, off_t offset) {
    if (fd_ < 0 || !temporary_) {
        return Fail("cannot go back in this output");
    }
    int error = 0;
    if (!WriteFully(fd_, bytes.data(), bytes.size(), offset, true, error)) {
        return FailWithErrno(error);
    }
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0) {
        return error_.empty() ? Fail("not open") : false;
    }
    if (!temporary_) {
        const int fd = fd_;
        fd_ = -1;
        // Standard output stays open for the rest of the program: every write was checked.
        return !ownsDescriptor_ || ::close(fd) == 0 || FailWithErrno(errno);
    }
    if (keepOwner_) {
        // Only root may give a file away; everyone else keeps the file as their own.
        (void)::fchown(fd_, owner_, group_);
    }
    if (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) {
        const int error = errno;
        Discard();
        return FailWithErrno(error);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporaryPath_.c_str());
        ReleaseCleanupSlot(cleanupSlot_);
        cleanupSlot_ = -1;
        temporaryPath_.clear();
        return FailWithErrno(error);
    }
    ReleaseCleanupSlot(cleanupSlot_);
    cleanupSlot_ = -1;
    temporaryPath_.clear();
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0 && ownsDescriptor_) {
        ::close(fd_);
    }
    fd_ = -1;
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
    ReleaseCleanupSlot(cleanupSlot_);
    cleanupSlot_ = -1;
    temporary_ = false;
}

bool WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
    OutputFile file;
    const bool ok = file.Open(path) && file.Write(bytes) && file.Commit();
    if (!ok) {
        error = file.error();
    }
    return ok;
}

} // namespace lumisett::platform
