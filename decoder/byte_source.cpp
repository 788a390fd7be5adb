// The decoder's file and memory sources.
#include "decoder/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ulx3 {

bool FileSource::Open(const char* path) {
    Close();
    // Without blocking: a FIFO with no writer would hold a plain open forever. Anything but a
    // regular file is refused; then reads block again as usual.
    descriptor_ = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor_ < 0) {
        return false;
    }
    struct stat status {};
    // A failed fstat or a non-regular file leaves flags at -1, taking the same refusal path as a
    // failed fcntl.
    const bool regular = fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode);
    const int flags = regular ? fcntl(descriptor_, F_GETFL) : -1;
    // Clearing O_NONBLOCK makes reads block again once the file is known to be regular.
    if (flags < 0 || fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Close();
        return false;
    }
    // The length is fixed at opening, so later growth or shrinking of the file is not seen.
    length_ = status.st_size;
    return true;
}

int FileSource::Close() {
    if (descriptor_ < 0) {
        return 0;
    }
    const int result = close(descriptor_);
    // The descriptor is forgotten even when close fails, so it is never closed twice.
    descriptor_ = -1;
    length_ = 0;
    return result == 0 ? 0 : -1;
}

int FileSource::ReadAt(int64_t offset, uint8_t* buffer, int count) {
    if (descriptor_ < 0 || offset < 0 || count <= 0) {
        return 0;
    }
    int total = 0;
    while (total < count) {
        const ssize_t got = pread(descriptor_, buffer + total, static_cast<size_t>(count - total),
                                  offset + total);
        // pread may return fewer bytes than asked, so the loop goes on; 0 at end of file or -1 on
        // error ends it with what was read.
        if (got <= 0) {
            break;
        }
        total += static_cast<int>(got);
    }
    return total;
}

int MemorySource::ReadAt(int64_t offset, uint8_t* buffer, int count) {
    if (offset < 0 || count <= 0 || offset >= Length()) {
        return 0;
    }
    const int64_t available = Length() - offset;
    // With a length of 100, offset 90 and count 20, available is 10, so 10 bytes are copied.
    const int got = static_cast<int>(std::min<int64_t>(count, available));
    std::memcpy(buffer, bytes_ + offset, static_cast<size_t>(got));
    return got;
}

} // namespace ulx3
