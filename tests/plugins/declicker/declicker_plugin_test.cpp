// The built plug-in, loaded the way the host loads it: a private copy of declicker.so with its
// descriptor and help file in a temporary folder, so that its parameter file lands there and
// never in the program directory.

#include "plugin_common/effect_api.h"

#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/loaded_plugin.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QCheckBox>
#include <QSlider>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <cmath>

namespace lumisett::declicker {
namespace {

using test::FieldText;
using test::Occurrences;
using test::ProcessPendingEvents;
using Bytes = std::vector<std::uint8_t>;

// The editor's window title, leading space included; Editors and OpenEditor match it exactly,
// while the About box's title is compared without the space.
const QString kTitle = QStringLiteral(" Di-Rodivorer 2.1");

// Each test loads the plug-in named "declicker" and works through the base fixture's plugin_,
// descriptor_, dir_, owner_ and status_.
class LoadedDeclicker : public test::LoadedPluginTest {
protected:
    LoadedDeclicker() : LoadedPluginTest("declicker", {"SetEffectParam"}) {}

    // Every open window carrying kTitle; OpensOneEditorAndClosesIt counts them to show a second
    // openWindow adds none.
    static std::vector<QWidget*> Editors() { return test::WindowsTitled(kTitle); }

    // Runs one block of `pairs` frames through DoEffect and returns it.
    std::vector<std::int16_t> Process(std::vector<std::int16_t> block, std::int32_t mask = 3) {
        // The block is taken by value, so the caller's vector stays as it was and the processed
        // copy is returned; the frame count is half the interleaved length, e.g. 8192 values make
        // 4096 frames.
        plugin_.doEffect(44100, mask, static_cast<std::int32_t>(block.size() / 2), block.data(), nullptr);
        return block;
    }
};


// Little-endian fields of the saved parameter file.
template <typename T>
T Field(const Bytes& file, std::size_t offset) {
    // memcpy rather than a cast because offsets such as 34 or 8 need not suit T's alignment;
    // callers check the file's size first, since an offset past the end is not caught.
    T value{};
    std::memcpy(&value, file.data() + offset, sizeof value); // little-endian machine
    return value;
}

std::vector<std::int16_t> Silence(std::int32_t pairs) {
    // Interleaved stereo zeros, two values per frame.
    return std::vector<std::int16_t>(2 * static_cast<std::size_t>(pairs), 0);
}

TEST_F(LoadedDeclicker, SavesTheDefaultsBesideItsLibrary) {
    // With no parameter file yet, loading reports exactly one parameter file error and goes on
    // with defaults.
    const std::string said = Init();
    ASSERT_NE(descriptor_, nullptr);
    EXPECT_EQ(Occurrences(said, " Parameter file error:"), 1) << said;

    // Exit writes the defaults; the checks below fix the 56-byte layout: the magic at 0, an int32
    // at 4, doubles at 8 and 24, int16 fields at 32 to 38.
    EXPECT_EQ(Occurrences(Exit(), "error"), 0);
    const Bytes file = ParameterFile();
    ASSERT_EQ(file.size(), 56u);
    EXPECT_EQ(Field<std::uint32_t>(file, 0), 0x26031970u);
    EXPECT_EQ(Field<std::int32_t>(file, 4), 0);
    EXPECT_EQ(Field<double>(file, 8), 100.0);
    EXPECT_EQ(Field<double>(file, 24), 100.0);
    EXPECT_EQ(Field<std::int16_t>(file, 32), 1);
    EXPECT_EQ(Field<std::int16_t>(file, 34), 500);
    EXPECT_EQ(Field<std::int16_t>(file, 36), 8);
    EXPECT_EQ(Field<std::int16_t>(file, 38), 12);
}

TEST_F(LoadedDeclicker, ASpikeOfEitherSignInSilenceLeavesAsSilence512FramesLater) {
    // The record as read: bytes 16..23 are someone else's and go back unchanged.
    Bytes file(56, 0);
    // A valid record whose foreign bytes at 16..23 must come back unchanged after the plug-in
    // saves it.
    const double d = 100.0;
    const std::int16_t shape[] = {1, 500, 8, 12};
    // The magic written byte by byte, low byte first, so that a little-endian read gives the value
    // SavesTheDefaultsBesideItsLibrary expects.
    std::memcpy(file.data(), "\x70\x19\x03\x26", 4);
    std::memcpy(file.data() + 8, &d, 8);
    std::memcpy(file.data() + 16, "keep me!", 8);
    std::memcpy(file.data() + 24, &d, 8);
    std::memcpy(file.data() + 32, shape, sizeof shape);
    dir_.Write("declicker.par", file);
    EXPECT_EQ(Occurrences(Init(), "error"), 0);

    ASSERT_EQ(plugin_.openEffect(4096), 1);
    auto block = Silence(4096);
    // Single-sample spikes of opposite sign in the two channels, at frames 100 and 3000; with the
    // 512-frame delay both would leave within this same block, at frames 612 and 3512.
    block[2 * 100] = 1000;
    block[2 * 100 + 1] = -1000;
    block[2 * 3000] = -1000;
    block[2 * 3000 + 1] = 1000;
    EXPECT_EQ(Process(block), Silence(4096));
    // The second block of silence shows that nothing from the repaired spikes was left in the
    // delayed history.
    EXPECT_EQ(Process(Silence(4096)), Silence(4096)) << "the repaired history";
    plugin_.closeEffect();
    Exit();
    // Processing alone must not rewrite the record: the saved file equals the one written, foreign
    // bytes included.
    EXPECT_EQ(ParameterFile(), file);
}

// Music-like stereo: three partials whose sum peaks near 16000, a different mix per channel.
std::vector<std::int16_t> Music(std::int32_t pairs, std::int32_t start) {
    std::vector<std::int16_t> block(2 * static_cast<std::size_t>(pairs));
    for (std::int32_t i = 0; i < pairs; ++i) {
        const double t = static_cast<double>(start + i) / 44100.0;
        // The three partials are at unrelated frequencies, so over many blocks their powers add:
        // each channel's mean square is (8000² + 5000² + 3000²) / 2 = 49e6, an rms of 7000.
        const double a = 8000 * std::sin(2 * M_PI * 220 * t);
        const double b = 5000 * std::sin(2 * M_PI * 330.5 * t);
        const double c = 3000 * std::sin(2 * M_PI * 1234 * t);
        block[2 * static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(a + b + c));
        // The right channel flips b, so the two channels' average is a + c and b cancels exactly.
        block[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::int16_t>(std::lround(a - b + c));
    }
    return block;
}

double Rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (const std::int16_t s : samples) {
        // Summed in double, as a square of a 16-bit value would overflow int16 arithmetic; an
        // empty vector gives 0 / 0, so callers pass samples.
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// A file of the right size and magic whose detector factors are 0 and whose event limit is
// huge once turned music into full-scale noise. Such fields are reported like an invalid file and
// take their defaults; the fields that are inside, and the bytes that are not ours, stay.
TEST_F(LoadedDeclicker, FieldsNoControlProducesFallBackToTheirDefaultsWithTheMessage) {
    Bytes file(56, 0);
    const double zero = 0.0;
    // 30000 at offset 34 is the huge event limit and is reset; the values at 32, 36 and 38 are in
    // range and kept.
    const std::int16_t shape[] = {2, 30000, 2, 4};
    const std::int32_t mono = 1;
    // Four int32 values fill bytes 40..55, the end of the 56-byte record.
    const std::int32_t rect[] = {10, 20, 310, 220};
    std::memcpy(file.data(), "\x70\x19\x03\x26", 4);
    std::memcpy(file.data() + 4, &mono, 4);
    std::memcpy(file.data() + 8, &zero, 8);
    std::memcpy(file.data() + 16, "keep me!", 8);
    std::memcpy(file.data() + 24, &zero, 8);
    std::memcpy(file.data() + 32, shape, sizeof shape);
    std::memcpy(file.data() + 40, rect, sizeof rect);
    dir_.Write("declicker.par", file);
    const std::string said = Init();
    ASSERT_NE(descriptor_, nullptr);
    EXPECT_EQ(Occurrences(said, " Parameter file error:"), 1) << said;

    ASSERT_EQ(plugin_.openEffect(4096), 1);
    std::vector<std::int16_t> in;
    std::vector<std::int16_t> out;
    // start advances by the block length, so the partials run on without a jump between blocks.
    for (std::int32_t start = 0; start < 8 * 4096; start += 4096) {
        const auto block = Music(4096, start);
        const auto processed = Process(block, 3);
        if (start >= 4096) { // past the 512 frames of delay and the start of the history
            in.insert(in.end(), block.begin(), block.end());
            out.insert(out.end(), processed.begin(), processed.end());
        }
    }
    plugin_.closeEffect();
    // Mono is on (kept from the file): the output is the channels' average, the partial b gone.
    const double expected = std::sqrt(Rms(in) * Rms(in) - 5000.0 * 5000.0 / 2);
    EXPECT_NEAR(Rms(out), expected, 0.05 * expected);

    EXPECT_EQ(Occurrences(Exit(), "error"), 0);
    const Bytes saved = ParameterFile();
    ASSERT_EQ(saved.size(), 56u);
    // Only the fields reported invalid take their defaults; mono, the rectangle, the foreign bytes
    // and the valid int16 fields are saved as read.
    Bytes expectedFile = file;
    const double declickDefault = 100.0;
    const std::int16_t maxDefault = 500;
    std::memcpy(expectedFile.data() + 8, &declickDefault, 8);
    std::memcpy(expectedFile.data() + 24, &declickDefault, 8); // K's default is 100 too
    std::memcpy(expectedFile.data() + 34, &maxDefault, 2);
    EXPECT_EQ(saved, expectedFile);

    // Saved that way, the file is valid: the next start says nothing.
    Reload();
    // Reload and Init again: the record as saved now passes without the error message.
    EXPECT_EQ(Occurrences(Init(), "error"), 0);
    Exit();
    EXPECT_EQ(ParameterFile(), expectedFile);
}

TEST_F(LoadedDeclicker, RenderKeysAreTakenOrRefusedWithoutEffect) {
    Init();
    // setParam returns 1 for an accepted key and value, 0 for a refused one; persist=0 keeps Exit
    // from writing the file, as checked at the end.
    EXPECT_EQ(plugin_.setParam("persist", "0"), 1);
    EXPECT_EQ(plugin_.setParam("declick", "60"), 1);
    EXPECT_EQ(plugin_.setParam("decrackle", "100"), 1);
    EXPECT_EQ(plugin_.setParam("deplop", "0"), 1);
    EXPECT_EQ(plugin_.setParam("mono", "1"), 1);
    EXPECT_EQ(plugin_.setParam("method", "model"), 1);
    for (const char* refused : {"declick=100.5", "decrackle=-3", "mono=yes", "deplop=2", "strength=1",
                                "method=adaptive"}) {
        const std::string text(refused);
        const auto equals = text.find('=');
        // Each refused entry is split at '=' into key and value, so unknown keys, out-of-range
        // numbers and unknown words are all tried through the same call.
        EXPECT_EQ(plugin_.setParam(text.substr(0, equals).c_str(), text.substr(equals + 1).c_str()), 0) << refused;
    }
    EXPECT_EQ(plugin_.setParam(nullptr, "1"), 0);

    ASSERT_EQ(plugin_.openEffect(1024), 1);
    auto block = Silence(1024);
    for (std::size_t i = 0; i < block.size(); i += 2) {
        // Left -3, right 0: the first block holds the step up from the silence before it, so only
        // the second block's output is checked.
        block[i] = -3; // a constant pair: nothing to repair once it has begun
    }
    Process(block);
    const auto out = Process(block);
    // The mean is floored, not truncated: (-3 + 0) / 2 = -1.5 gives -2, where truncation toward
    // zero would give -1.
    EXPECT_EQ(out[2 * 700], -2) << "mono: floor((-3 + 0) / 2)";
    EXPECT_EQ(out[2 * 700 + 1], -2);
    plugin_.closeEffect();
    Exit();
    EXPECT_FALSE(dir_.Exists("declicker.par")) << "persist=0";
}

TEST_F(LoadedDeclicker, TheEditorShowsAndChangesTheSettings) {
    Init();
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    auto* declick = editor->findChild<QSlider*>(QStringLiteral("declickSlider"));
    auto* decrackle = editor->findChild<QSlider*>(QStringLiteral("decrackleSlider"));
    auto* deplop = editor->findChild<QCheckBox*>(QStringLiteral("deplop"));
    auto* mono = editor->findChild<QCheckBox*>(QStringLiteral("mono"));
    auto* classic = editor->findChild<QPushButton*>(QStringLiteral("classic"));
    auto* model = editor->findChild<QPushButton*>(QStringLiteral("model"));
    ASSERT_TRUE(declick && decrackle && deplop && mono && classic && model);
    // The default declick of 100 in the file shows as slider 75 and the text "25.00"; decrackle's
    // 100 shows as slider 100 and "0.00".
    EXPECT_EQ(declick->value(), 75);
    EXPECT_EQ(decrackle->value(), 100);
    EXPECT_EQ(FieldText(editor, "declickValue"), "25.00");
    EXPECT_EQ(FieldText(editor, "decrackleValue"), "0.00");
    EXPECT_TRUE(deplop->isChecked());
    EXPECT_FALSE(mono->isChecked());
    EXPECT_TRUE(classic->isChecked());
    EXPECT_FALSE(model->isChecked());
    EXPECT_TRUE(editor->findChild<QLineEdit*>()->text().size() > 0);

    declick->setValue(50);
    EXPECT_EQ(FieldText(editor, "declickValue"), "50.00");
    deplop->setChecked(false);
    mono->setChecked(true);
    model->click();
    // Clicking the already checked method does not uncheck it: one of the two buttons stays
    // chosen.
    model->click(); // a second click leaves the method chosen
    EXPECT_TRUE(model->isChecked());
    EXPECT_FALSE(classic->isChecked());
    Exit();
    const Bytes file = ParameterFile();
    EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 24), (Bytes{'L', 'M', 'D', 'C', 1, 0, 0, 0}));
    // Slider 50 is stored as about 42.7828, not 50, so the value text and the stored field differ.
    EXPECT_NEAR(Field<double>(file, 8), 42.7828, 1e-4);
    EXPECT_EQ(Field<double>(file, 24), 100.0) << "de-plop leaves decrackle alone";
    EXPECT_EQ(Field<std::int32_t>(file, 4), 1);
    // Turning de-plop off writes 2 and 4 at offsets 36 and 38, where the defaults are 8 and 12.
    EXPECT_EQ(Field<std::int16_t>(file, 36), 2);
    EXPECT_EQ(Field<std::int16_t>(file, 38), 4);

    Reload();
    Init();
    editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QSlider*>(QStringLiteral("declickSlider"))->value(), 50);
    EXPECT_FALSE(editor->findChild<QCheckBox*>(QStringLiteral("deplop"))->isChecked());
    EXPECT_TRUE(editor->findChild<QPushButton*>(QStringLiteral("model"))->isChecked());
    EXPECT_FALSE(editor->findChild<QPushButton*>(QStringLiteral("classic"))->isChecked());
    editor->findChild<QPushButton*>(QStringLiteral("classic"))->click();
    Exit();
    EXPECT_EQ(Field<std::uint32_t>(ParameterFile(), 16), 0x43444D4Cu) << "the tag stays";
    EXPECT_EQ(ParameterFile()[20], 0) << "classic";
}

TEST_F(LoadedDeclicker, TheScopeChartsClicksFallsWhilePausedAndIdlesAfterTheStream) {
    Init();
    EXPECT_EQ(plugin_.setParam("persist", "0"), 1);
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    QWidget* scope = editor->findChild<QWidget*>(QStringLiteral("scratchScope"));
    ASSERT_NE(scope, nullptr);
    const int w = scope->width();
    const int h = scope->height();
    // Each call grabs a fresh picture and reads its rightmost column, so successive calls see
    // successive columns, as the checks at 552 to 557 rely on.
    auto newest = [&](int row) { return scope->grab().toImage().pixelColor(w - 1, row); };
    const QColor red(255, 0, 0);
    const QColor black(0, 0, 0);

    ASSERT_EQ(plugin_.openEffect(4096), 1);
    auto block = Silence(4096);
    // Fifteen left and fifteen right spikes at different frames: thirty single-channel clicks in
    // one block.
    for (int i = 0; i < 15; ++i) {
        block[2 * (200 + 200 * i)] = 1000;
        block[2 * (300 + 200 * i) + 1] = -1000;
    }
    Process(block); // 30 clicks in both channels together: the trace rises 15 pixels
    const QImage chart = scope->grab().toImage();
    EXPECT_EQ(chart.pixelColor(w - 1, h - 1), red);
    EXPECT_EQ(chart.pixelColor(w - 1, h - 14), red);
    EXPECT_EQ(chart.pixelColor(w - 1, h - 15), black);
    EXPECT_EQ(newest(h - 14), red) << "no new block: the trace goes on at its level";
    EXPECT_EQ(newest(h - 13), black);

    // The host status is set the way the host would set it; while paused the trace falls to the
    // bottom at once and then rests there, so two calls in a row give red and then black.
    __atomic_store_n(&status_, HOST_STATUS_PAUSED, __ATOMIC_RELAXED);
    EXPECT_EQ(newest(h - 1), red) << "falling to the bottom";
    EXPECT_EQ(newest(h - 1), black) << "and resting there";
    __atomic_store_n(&status_, 0, __ATOMIC_RELAXED);

    plugin_.closeEffect();
    const QImage idle = scope->grab().toImage();
    bool drawn = false;
    // After closeEffect the scope draws its idle picture: any non-black pixel along the middle row
    // is enough.
    for (int x = 0; x < w && !drawn; ++x) {
        drawn = idle.pixelColor(x, h / 2) != black;
    }
    EXPECT_TRUE(drawn) << "the idle picture";
    Exit();
}

TEST_F(LoadedDeclicker, TheEditorOffersAboutAndHelp) {
    Init();
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    QAction* about = nullptr;
    for (QAction* action : editor->actions()) {
        // The last action whose text matches is kept; none found leaves nullptr for the check
        // below.
        about = action->text() == "About Descratcher..." ? action : about;
    }
    ASSERT_NE(about, nullptr);
    about->trigger();
    auto* box = editor->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Di-Rodivorer 2.1");

    auto* help = editor->findChild<QPushButton*>(QStringLiteral("Help"));
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->icon().isNull());
    help->click();
    bool helpShown = false;
    for (QDialog* window : editor->findChildren<QDialog*>()) {
        // The help dialog is recognised by its title only, among all dialogs under the editor.
        helpShown = helpShown || window->windowTitle().contains(QStringLiteral("De-scratcher"));
    }
    EXPECT_TRUE(helpShown);
    Exit();
}

TEST_F(LoadedDeclicker, OpensOneEditorAndClosesIt) {
    Init();
    plugin_.openWindow(&owner_);
    // A second openWindow while the editor is open must not create a second editor.
    plugin_.openWindow(&owner_);
    ProcessPendingEvents();
    ASSERT_EQ(Editors().size(), 1u);
    plugin_.closeWindow();
    EXPECT_TRUE(Editors().empty());
    // closeWindow with no editor open must be harmless before Exit.
    plugin_.closeWindow();
    Exit();
}

} // namespace
} // namespace lumisett::declicker
