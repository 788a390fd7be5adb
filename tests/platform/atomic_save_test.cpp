// A save killed at any point of its writing leaves the old file whole. The child process that
// saves may write only N bytes (RLIMIT_FSIZE): the write past them kills it with SIGXFSZ, as a
// power cut or a kill -9 would stop it there.

#include "platform/file_io.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Saves `bytes` to `path` in a child allowed to write `limit` bytes; true when the save ran
// to its end, false when the limit killed it.
bool SaveWithWriteLimit(const std::string& path, const std::vector<std::uint8_t>& bytes, rlim_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        ::_exit(lumisett::platform::WriteFileAtomically(path, bytes) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(AtomicSave, AKilledSaveLeavesTheOldFileAndAFinishedOneTheNew) {
    lumisett::test::TempDir dir;
    const std::string path = dir.File("quorvex.par");
    const std::vector<std::uint8_t> oldBytes(3000, 0x11);
    std::vector<std::uint8_t> newBytes(70000);
    for (std::size_t i = 0; i < newBytes.size(); ++i) newBytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string oldText(oldBytes.begin(), oldBytes.end());
    const std::string newText(newBytes.begin(), newBytes.end());

    for (const rlim_t limit : {0, 1, 2999, 3000, 4096, 4097, 35000, 65536, 69999}) {
        dir.Write("quorvex.par", oldBytes);
        EXPECT_FALSE(SaveWithWriteLimit(path, newBytes, limit)) << limit;
        EXPECT_EQ(dir.Read("quorvex.par"), oldText) << "torn after " << limit << " bytes";
    }
    dir.Write("quorvex.par", oldBytes);
    EXPECT_TRUE(SaveWithWriteLimit(path, newBytes, 70000));
    EXPECT_EQ(dir.Read("quorvex.par"), newText);
}

} // namespace
