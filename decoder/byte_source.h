// Where the decoder's bytes come from: a file, or bytes the caller already holds in memory.
// The stream handling reads at explicit offsets only, so a source keeps no read position.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ulx3 {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The bytes the source holds.
    virtual int64_t Length() const = 0;
    // Reads up to `count` bytes at `offset`; returns the bytes read (fewer at the end, 0 past
    // it or on a read error).
    virtual int ReadAt(int64_t offset, uint8_t* buffer, int count) = 0;
};

// A regular file. Anything else (a FIFO, a device, a folder) is refused at opening.
class FileSource final : public ByteSource {
public:
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override { Close(); }

    // False when the file cannot be opened or is not a regular file; nothing is left open then.
    bool Open(const char* path);
    // 0, or -1 when closing failed; 0 when nothing was open.
    int Close();
    bool IsOpen() const { return descriptor_ >= 0; }

    int64_t Length() const override { return length_; }
    int ReadAt(int64_t offset, uint8_t* buffer, int count) override;

private:
    int descriptor_ = -1;
    int64_t length_ = 0;
};

// Bytes in memory, which the caller keeps unchanged while the decoder reads them.
class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    int64_t Length() const override { return static_cast<int64_t>(size_); }
    int ReadAt(int64_t offset, uint8_t* buffer, int count) override;

private:
    const uint8_t* bytes_;
    size_t size_;
};

} // namespace ulx3
