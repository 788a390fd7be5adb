// The built plug-in, loaded the way the host loads it: a private copy of zeroline.so with its
// descriptor and help file in a temporary folder, so that its parameter file lands there and
// never in the program directory.

#include "plugin_common/effect_api.h"

#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/loaded_plugin.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace lumisett::zeroline {
namespace {

using test::FieldText;
using test::Occurrences;
using test::ProcessPendingEvents;
using Bytes = std::vector<std::uint8_t>;

// Every editor lookup in these tests matches on this exact window title, so a changed caption
// makes Editors() and OpenEditor find nothing.
const QString kTitle = QStringLiteral("DI-Revivad 2.1");

// The members and helpers the tests use without declaring them (plugin_, dir_, owner_, status_,
// Init, Exit, Reload, OpenEditor, ParameterFile) come from this base, which is given the library's
// name.
class LoadedZeroline : public test::LoadedPluginTest {
protected:
    LoadedZeroline() : LoadedPluginTest("zeroline") {}

    // Every window now titled kTitle; the tests expect zero or one.
    static std::vector<QWidget*> Editors() { return test::WindowsTitled(kTitle); }

    // One tick of the editor's meter timer, without waiting for it.
    static void TickMeters(QWidget* editor) {
        auto* timer = editor->findChild<QTimer*>(QStringLiteral("meterTimer"));
        ASSERT_NE(timer, nullptr);
        // Checking the interval catches a change of the meter cadence, though the tick below never
        // waits for it.
        ASSERT_EQ(timer->interval(), 100);
        // Emits the timer's timeout signal directly in this thread, so the meter update has run by
        // the time this call returns.
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    }
};

TEST_F(LoadedZeroline, WritesItsFileBesideItsLibrary) {
    const std::string said = Init();
    ASSERT_NE(descriptor_, nullptr);
    // With no parameter file in the folder, Init reports exactly one parameter file error and
    // still succeeds.
    EXPECT_EQ(Occurrences(said, " Parameter file error:"), 1) << said;
    EXPECT_FALSE(dir_.Exists("zeroline.par")) << "written at exit, not before";

    // ExitEffect writes the file, and its output must name no error.
    EXPECT_EQ(Occurrences(Exit(), "error"), 0);

    // A fresh file is 32 bytes: the four-byte header below, then 28 zero bytes.
    Bytes expected(32, 0);
    const std::uint8_t magic[] = {0x70, 0x19, 0x03, 0x26};
    std::copy(std::begin(magic), std::end(magic), expected.begin());
    EXPECT_EQ(ParameterFile(), expected);
}

// Bytes 4 to 15 hold values the plug-in does not use and bytes 16 to 31 a window place; with the
// editor never opened, both must come back byte for byte after Init and Exit.
TEST_F(LoadedZeroline, KeepsReservedBytesAndPlaceAsRead) {
    Bytes file(32, 0);
    const std::uint8_t content[] = {0x70, 0x19, 0x03, 0x26, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                    50, 0, 0, 0, 60, 0, 0, 0, 0x90, 1, 0, 0, 0x2c, 1, 0, 0};
    std::copy(std::begin(content), std::end(content), file.begin());
    dir_.Write("zeroline.par", file);

    EXPECT_EQ(Occurrences(Init(), "error"), 0);
    Exit();

    EXPECT_EQ(ParameterFile(), file);
}

TEST_F(LoadedZeroline, AFileOneByteTooLongIsReplacedByAValidOne) {
    Bytes file(33, 0);
    const std::uint8_t magic[] = {0x70, 0x19, 0x03, 0x26};
    std::copy(std::begin(magic), std::end(magic), file.begin());
    dir_.Write("zeroline.par", file);

    // A 33-byte file is rejected whole, with one error at Init, and Exit writes the default 32
    // bytes, which are this buffer minus its last byte.
    EXPECT_EQ(Occurrences(Init(), " Parameter file error:"), 1);
    Exit();

    file.pop_back();
    EXPECT_EQ(ParameterFile(), file);
}

TEST_F(LoadedZeroline, FiltersBlocksOnlyWhileOpenAndWithinTheirLength) {
    Init();
    constexpr std::int32_t kPairs = 512;
    const std::vector<std::int16_t> input(2 * kPairs, 1000);
    std::vector<std::int16_t> block = input;

    // Before OpenEffect the block passes through untouched.
    plugin_.doEffect(44100, CHANNEL_MASK_STEREO, kPairs, block.data(), nullptr);
    EXPECT_EQ(block, input) << "not open yet";

    ASSERT_EQ(plugin_.openEffect(kPairs), 1);
    // Opened for 512 pairs, a call with one pair more, a null buffer or the bypass mask must each
    // leave the block as it was.
    plugin_.doEffect(44100, CHANNEL_MASK_STEREO, kPairs + 1, block.data(), nullptr);
    plugin_.doEffect(44100, CHANNEL_MASK_STEREO, kPairs, nullptr, nullptr);
    plugin_.doEffect(44100, CHANNEL_MASK_BYPASS, kPairs, block.data(), nullptr);
    EXPECT_EQ(block, input);

    plugin_.doEffect(44100, CHANNEL_MASK_STEREO, kPairs, block.data(), nullptr);
    // The first pair still reads 1000 on both channels, so the correction starts from nothing and
    // builds up over the block.
    EXPECT_EQ(block[0], 1000);
    EXPECT_EQ(block[1], 1000);
    // Index 2*kPairs-2 is the left sample of the last pair; 0.9998^511 is about 0.9028, and 999.9
    // times that is about 902.7, expected as 903.
    EXPECT_EQ(block[2 * kPairs - 2], 903) << "999.9 * 0.9998^511";

    plugin_.closeEffect();
    // Refilled, since the filtered call above changed the block.
    block = input;
    plugin_.doEffect(44100, CHANNEL_MASK_STEREO, kPairs, block.data(), nullptr);
    EXPECT_EQ(block, input) << "closed again";
    Exit();
}

TEST_F(LoadedZeroline, OpensOneEditorAndClosesItHarmlessly) {
    Init();
    // Without an owner widget no editor is made.
    plugin_.openWindow(nullptr);
    EXPECT_TRUE(Editors().empty()) << "no owner, no window";

    plugin_.openWindow(&owner_);
    // A second open while one is showing adds no window.
    plugin_.openWindow(&owner_);
    ProcessPendingEvents();
    ASSERT_EQ(Editors().size(), 1u);
    EXPECT_TRUE(Editors()[0]->isVisible());
    EXPECT_EQ(Editors()[0]->parentWidget(), &owner_);

    plugin_.closeWindow();
    EXPECT_TRUE(Editors().empty()) << "destroyed at once";
    // Closing with no editor open must do nothing and not crash.
    plugin_.closeWindow();
    Exit();
}

TEST_F(LoadedZeroline, EscapeClosesTheEditorAndItCanBeOpenedAgain) {
    Init();
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);

    // The key is delivered synchronously; the pending events are then processed so anything it
    // queued has run before Editors() is checked.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &escape);
    ProcessPendingEvents();
    EXPECT_TRUE(Editors().empty());

    // After Escape a new editor must open as before.
    EXPECT_NE(OpenEditor(kTitle), nullptr);
    Exit();
}

TEST_F(LoadedZeroline, TheLastPlaceIsSavedAtExitAndRestoredNextTime) {
    Init(); // no file: the platform places the first window
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    // Moves to a known place and lets the window system settle before the geometry is read back.
    editor->move(140, 90);
    ProcessPendingEvents();
    const QRect place = editor->geometry();

    Exit(); // the host's way out: no CloseEffWindow before ExitEffect
    EXPECT_TRUE(Editors().empty()) << "ExitEffect takes the window down with it";

    const Bytes file = ParameterFile();
    ASSERT_EQ(file.size(), 32u);
    // memcpy reads the four bytes without going through a misaligned int pointer.
    auto at = [&file](std::size_t offset) {
        std::int32_t value;
        std::memcpy(&value, file.data() + offset, 4); // little-endian machine
        return value;
    };
    // The four values are left, top, right and bottom, with right = left + width; a window 200
    // wide at x 140 would store 340 at offset 24.
    EXPECT_EQ(at(16), place.left());
    EXPECT_EQ(at(20), place.top());
    EXPECT_EQ(at(24), place.left() + place.width());
    EXPECT_EQ(at(28), place.top() + place.height());

    // Reload loads the library afresh, so the place must come from the file and not from memory
    // left in the process.
    Reload();
    EXPECT_EQ(Occurrences(Init(), "error"), 0);
    editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry(), place);
    Exit();
}

TEST_F(LoadedZeroline, TheEditorShowsTheCorrectionHeldUntilReset) {
    Init();
    constexpr std::int32_t kPairs = 256;
    ASSERT_EQ(plugin_.openEffect(kPairs), 1);
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    // Before any audio the left level reads -inf.
    EXPECT_EQ(FieldText(editor, "leftValue"), "-inf");

    std::vector<std::int16_t> block(2 * kPairs);
    for (std::int32_t i = 0; i < kPairs; ++i) {
        block[2 * i] = 1000; // left: an offset of 1000; right: silence
    }
    plugin_.doEffect(44100, CHANNEL_MASK_STEREO, kPairs, block.data(), nullptr);
    TickMeters(editor);
    // The expected text matches 20 log10(50 / 32768), about -56.3 dB.
    EXPECT_EQ(FieldText(editor, "leftValue"), "-56.3") << "1000 - 950 = 50 below 32768";
    // The silent right channel needs no correction and stays at -inf.
    EXPECT_EQ(FieldText(editor, "rightValue"), "-inf");

    // Puts the paused value into the fixture's host status word with a relaxed atomic store.
    __atomic_store_n(&status_, HOST_STATUS_PAUSED, __ATOMIC_RELAXED);
    TickMeters(editor); // still shows the last block, then forgets it
    auto* reset = editor->findChild<QPushButton*>(QStringLiteral("Reset"));
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->icon().isNull());
    reset->click();
    // After Reset and one tick while paused, the held correction is gone.
    TickMeters(editor);
    EXPECT_EQ(FieldText(editor, "leftValue"), "-inf");
    Exit();
}

TEST_F(LoadedZeroline, TheEditorOffersAboutAndHelp) {
    Init();
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    auto* caption = editor->findChild<QLabel*>(QStringLiteral("caption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_FALSE(caption->pixmap().isNull());

    QAction* about = nullptr;
    for (QAction* action : editor->actions()) {
        // Keeps the last action with that text; the loop runs to the end.
        about = action->text() == "About DC-offset..." ? action : about;
    }
    ASSERT_NE(about, nullptr);
    about->trigger();
    // The box must already exist as a child of the editor when trigger returns, and it carries the
    // editor's title.
    auto* box = editor->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), kTitle);

    auto* help = editor->findChild<QPushButton*>(QStringLiteral("Help"));
    ASSERT_NE(help, nullptr);
    help->click();
    bool helpShown = false;
    for (QDialog* window : editor->findChildren<QDialog*>()) {
        // Any dialog under the editor whose title contains the help name counts.
        helpShown = helpShown || window->windowTitle().contains(QStringLiteral("DC-offset remover"));
    }
    EXPECT_TRUE(helpShown);
    Exit();
}

} // namespace
} // namespace lumisett::zeroline
