#include "setup/core/licence_text.h"

#include "platform/file_io.h"
#include "setup/core/file_ops.h"
#include "setup/core/install_manifest.h"
#include "setup/core/setup_texts.h"

#include <cerrno>
#include <unistd.h>

namespace lumisett::setup {
namespace {

// Widths in tenths of a character: a line holds 83 widths, a capital letter takes 1.4.
constexpr int kLineWidth = 830;
constexpr int kCapitalWidth = 14;
constexpr int kCharacterWidth = 10;
constexpr std::size_t kMeasuredCharacters = 83;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// How many bytes from `start` fit into one line: characters are counted over the next 83 (the
// bytes that continue a UTF-8 sequence belong to the character they continue).
std::size_t FittingBytes(std::string_view text, std::size_t start) {
    int width = 0;
    std::size_t characters = 0;
    std::size_t pos = start;
    while (pos < text.size()) {
        const char c = text[pos];
        if (!IsContinuationByte(c)) {
            const int charWidth = (c >= 'A' && c <= 'Z') ? kCapitalWidth : kCharacterWidth;
            if (characters == kMeasuredCharacters || width + charWidth > kLineWidth) {
                break;
            }
            width += charWidth;
            ++characters;
        }
        ++pos;
    }
    return pos - start;
}

} // namespace

std::vector<std::string> WrapLicenceText(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size() && lines.size() < kLicenceLineLimit) {
        const std::size_t fit = FittingBytes(text, start);
        const std::size_t limit = start + fit;
        const std::size_t newline = text.substr(start, fit).find('\n');
        if (newline != std::string_view::npos) {
            lines.emplace_back(text.substr(start, newline));
            start += newline + 1;
            continue;
        }
        if (limit >= text.size()) {
            lines.emplace_back(text.substr(start));
            break;
        }
        if (text[limit] == '\n') { // the line is exactly full
            lines.emplace_back(text.substr(start, fit));
            start = limit + 1;
            continue;
        }
        // Break at the last blank before the limit (the blank right at the limit counts: the
        // line then ends exactly full); without one, break at the limit.
        std::size_t blank = text.rfind(' ', limit);
        if (blank != std::string_view::npos && blank > start) {
            lines.emplace_back(text.substr(start, blank - start));
            start = blank + 1;
        } else {
            lines.emplace_back(text.substr(start, fit));
            start = limit;
        }
    }
    return lines;
}

std::vector<std::string> ReadLicence(const std::string& setupFolder) {
    const int fd = platform::OpenFileForReading(FindSetupFile(setupFolder, kLicenceFileName));
    if (fd < 0) {
        return {};
    }
    std::string text(kLicenceByteLimit, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(filled);
    // Text mode: a line ends at "\n" whether or not "\r" comes before it.
    std::erase(text, '\r');
    return WrapLicenceText(text);
}

} // namespace lumisett::setup
