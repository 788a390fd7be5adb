// A file its owner made read-only, or one this user may not write, is kept as it is by every
// writer, although the folder would let a new file be renamed over it; and a file that may be
// written but whose folder takes no temporary file says why it is not written. The cases of
// another user's files run as the user "nobody", so they need root to set up.

#include "platform/file_io.h"
#include "platform/output_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumisett::platform {
namespace {

using test::TempDir;

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A whole-file save keeps a file without any write permission and keeps the permission bits of
// one it replaces (a private file stays private).
TEST(WriteProtection, AWholeFileSaveKeepsReadOnlyFilesAndTheModeOfOthers) {
    struct Case {
        mode_t mode;
        bool replaced;
    };
    const Case cases[] = {{0444, false}, {0400, false}, {0600, true}, {0640, true}, {0644, true}};
    const std::vector<std::uint8_t> newBytes{1, 2, 3};
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("quorvex.par", std::string("old"));
        ASSERT_EQ(::chmod(dir.File("quorvex.par").c_str(), c.mode), 0);
        EXPECT_EQ(WriteFileAtomically(dir.File("quorvex.par"), newBytes), c.replaced) << std::oct << c.mode;
        EXPECT_EQ(dir.Read("quorvex.par"), c.replaced ? std::string("\1\2\3") : std::string("old")) << std::oct << c.mode;
        EXPECT_EQ(ModeOf(dir.File("quorvex.par")), c.mode) << std::oct << c.mode;
    }
}

TEST(WriteProtection, AnOutputFileKeepsAReadOnlyTarget) {
    TempDir dir;
    dir.Write("out.wav", std::string("old"));
    ASSERT_EQ(::chmod(dir.File("out.wav").c_str(), 0444), 0);
    OutputFile file;
    EXPECT_FALSE(file.Open(dir.File("out.wav")));
    EXPECT_EQ(file.error(), dir.File("out.wav") + ": Permission denied: the file is write-protected");
    EXPECT_EQ(dir.Read("out.wav"), "old");
}

// Another user's files, opened as "nobody" in a child; the child's exit status is the test's
// verdict (0 passed, else the number of the check that failed).
class AnotherUsersFiles : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "files of another user need root to set up";
        }
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    }

    // Opens `name` for writing as nobody; 0 when it fails with exactly `error` and the file is
    // still "old".
    int OpenAsNobody(const std::string& name, const std::string& error) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(10);
            }
            OutputFile file;
            if (file.Open(dir_.File(name))) ::_exit(11);
            if (file.error() != dir_.File(name) + ": " + error) ::_exit(12);
            file.Discard();
            ::_exit(dir_.Read(name) == "old" ? 0 : 13);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir dir_;
};

TEST_F(AnotherUsersFiles, AFileThisUserMayNotWriteIsKeptInAFolderTheUserMayWrite) {
    ASSERT_EQ(::mkdir(dir_.File("mine").c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir_.File("mine").c_str(), kNobody, kNobody), 0);
    dir_.Write("mine/out.wav", std::string("old")); // root's, 0644
    EXPECT_EQ(OpenAsNobody("mine/out.wav", "Permission denied: the file is write-protected"), 0)
        << "10 user, 11 opened, 12 message, 13 file changed";
}

TEST_F(AnotherUsersFiles, AWritableFileInAFolderWithoutRoomForTheTemporaryFileSaysWhy) {
    dir_.Write("out.wav", std::string("old"));
    ASSERT_EQ(::chown(dir_.File("out.wav").c_str(), kNobody, kNobody), 0);
    const std::string folder = dir_.path().substr(0, dir_.path().size() - 1);
    EXPECT_EQ(OpenAsNobody("out.wav", "the folder " + folder +
                                          " does not allow the temporary file that keeps the existing file "
                                          "safe until the new one is complete (Permission denied)"),
              0)
        << "10 user, 11 opened, 12 message, 13 file changed";
}

} // namespace
} // namespace lumisett::platform
