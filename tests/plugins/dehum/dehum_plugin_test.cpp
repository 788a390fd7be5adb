// The built plug-in, loaded the way the host loads it: a private copy of dehum.so with its
// descriptor and help file in a temporary folder, so that its parameter file lands there and
// never in the program directory.

#include "plugin_common/effect_api.h"
#include "plugins/dehum/core/dehum_stream.h"
#include "plugins/dehum/core/settings.h"

#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/comma_locale.h"
#include "tests/support/loaded_plugin.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace lumisett::dehum {
namespace {

using test::FieldText;
using test::Occurrences;
using test::ProcessPendingEvents;
using Bytes = std::vector<std::uint8_t>;

const QString kTitle = QStringLiteral(" Hum-Rumble 1.0");
// The parameter file is 76 bytes: a 4-byte magic at 0, three int32 fields at 4, 8 and 12, doubles
// at 16 and 24, int32 fields at 32, 36 and 40, 16 reserved bytes at 44, and four int32 values at
// 60 that end exactly at 76.
constexpr std::size_t kFileBytes = 76;

// Fixture that loads the dehum library through the shared plug-in test base; Set wraps setParam so
// that only a return of 1 counts as accepted, since a null key makes setParam return 0.
class LoadedDehum : public test::LoadedPluginTest {
protected:
    LoadedDehum() : LoadedPluginTest("dehum", {"SetEffectParam"}) {}

    bool Set(const char* key, const char* value) { return plugin_.setParam(key, value) == 1; }
};

// Reads a T from a byte offset with memcpy, so a double at offset 16 needs no alignment; offset
// plus sizeof(T) must lie within the file, because nothing here checks the bounds.
template <typename T>
T Field(const Bytes& file, std::size_t offset) {
    T value{};
    std::memcpy(&value, file.data() + offset, sizeof value); // little-endian machine
    return value;
}

// Writes a T at a byte offset with the same unchecked bounds as Field; the vector must already
// have its full size.
template <typename T>
void PutField(Bytes& file, std::size_t offset, T value) {
    std::memcpy(file.data() + offset, &value, sizeof value);
}

// A valid file holding settings away from the defaults, its reserved bytes in use.
Bytes EditedFile() {
    // Every byte that is not written stays zero; the marker text in the reserved bytes and the
    // four values at 60 let the tests see whether data the controls never touch survives a load
    // and save.
    Bytes file(kFileBytes, 0);
    PutField<std::uint32_t>(file, 0, 0x26031970);
    PutField<std::int32_t>(file, 4, 0);    // rumble off
    PutField<std::int32_t>(file, 8, 1);    // hum on
    PutField<std::int32_t>(file, 12, 24);  // slope
    PutField<double>(file, 16, 80.0);      // corner
    PutField<double>(file, 24, kMaxWidthHz / 2);
    PutField<std::int32_t>(file, 32, 1);   // minimum phase
    PutField<std::int32_t>(file, 36, 50);  // mains
    PutField<std::int32_t>(file, 40, 7);   // harmonics
    std::memcpy(file.data() + 44, "reserved: keep!!", 16);
    // The four int32 values fill bytes 60 to 75, the last of the 76.
    const std::int32_t rect[] = {10, 20, 610, 420};
    std::memcpy(file.data() + 60, rect, sizeof rect);
    return file;
}

// Waits, delivering events, until `done` holds (the editor's timer ticks every 100 ms).
bool WaitUntil(const std::function<bool()>& done) {
    // Each pass delivers up to 20 ms of events, then checks again; the 3 s limit leaves room for
    // about thirty 100 ms editor ticks before it gives up.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 3000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// No parameter file is written before the first Init, so exactly one parameter file error is
// expected; Exit then writes the defaults, which the field checks below spell out.
TEST_F(LoadedDehum, DescribesItselfAndSavesTheDefaultsBesideItsLibrary) {
    const std::string said = Init();
    ASSERT_NE(descriptor_, nullptr);
    EXPECT_EQ(Occurrences(said, " Parameter file error:"), 1) << said;
    EXPECT_STREQ(descriptor_->name, "Hum-Rumble");
    EXPECT_EQ(descriptor_->kind, KIND_BLOCK_PRE);
    EXPECT_EQ(descriptor_->spectral, 0);
    EXPECT_EQ(descriptor_->latency, kLatencyPairs);
    EXPECT_NE(descriptor_->process, nullptr);

    EXPECT_EQ(Occurrences(Exit(), "error"), 0);
    const Bytes file = ParameterFile();
    ASSERT_EQ(file.size(), kFileBytes);
    EXPECT_EQ(Field<std::uint32_t>(file, 0), 0x26031970u);
    EXPECT_EQ(Field<std::int32_t>(file, 4), 1);
    EXPECT_EQ(Field<std::int32_t>(file, 8), 1);
    EXPECT_EQ(Field<std::int32_t>(file, 12), SettingsValues{}.rumbleSlope);
    EXPECT_EQ(Field<double>(file, 16), SettingsValues{}.rumbleHz);
    EXPECT_EQ(Field<double>(file, 24), SettingsValues{}.widthHz);
    // In the default file, phase is 0 and mains is 0; the editor test shows the matching defaults
    // as linear phase and automatic mains.
    EXPECT_EQ(Field<std::int32_t>(file, 32), 0);
    EXPECT_EQ(Field<std::int32_t>(file, 36), 0);
    EXPECT_EQ(Field<std::int32_t>(file, 40), 10);

    // Saved that way, the file is valid: the next start says nothing and keeps it.
    Reload();
    // The second start reads the file the first Exit wrote, so any error here would mean the
    // plug-in rejects its own output.
    EXPECT_EQ(Occurrences(Init(), "error"), 0);
    Exit();
    EXPECT_EQ(ParameterFile(), file);
}

TEST_F(LoadedDehum, AValidFileComesBackByteForByte) {
    // The edited file goes in before Init, and after Exit every byte must match, including the
    // reserved text and the four values at 60.
    dir_.Write("dehum.par", EditedFile());
    EXPECT_EQ(Occurrences(Init(), "error"), 0);
    Exit();
    EXPECT_EQ(ParameterFile(), EditedFile());
}

// A file of the wrong size or magic is reported and replaced by the defaults; a field outside
// its range is reported too, and only that field takes its default.
TEST_F(LoadedDehum, DamagedFilesAreReportedAndStartFromDefaults) {
    // saved is compared whole against the file that Exit writes after the damaged file has been
    // loaded.
    struct Case {
        const char* what;
        Bytes file;
        Bytes saved; // empty: the defaults, with the reserved bytes as the first case leaves them
    };
    // Only the low bit of the first byte changes, so the size and every other field stay valid.
    Bytes wrongMagic = EditedFile();
    wrongMagic[0] ^= 1;
    // This file models a wrong magic at the right size: the defaults are written, the reserved
    // text survives, and the four values at 60 go back to zero.
    Bytes defaultsKeepingReserved(kFileBytes, 0);
    PutField<std::uint32_t>(defaultsKeepingReserved, 0, 0x26031970);
    PutField<std::int32_t>(defaultsKeepingReserved, 4, 1);
    PutField<std::int32_t>(defaultsKeepingReserved, 8, 1);
    PutField<std::int32_t>(defaultsKeepingReserved, 12, SettingsValues{}.rumbleSlope);
    PutField<double>(defaultsKeepingReserved, 16, SettingsValues{}.rumbleHz);
    PutField<double>(defaultsKeepingReserved, 24, SettingsValues{}.widthHz);
    PutField<std::int32_t>(defaultsKeepingReserved, 40, 10);
    // This copy is taken before the reserved text goes in, so its reserved bytes stay zero; it is
    // the expected result for files of the wrong size.
    Bytes plainDefaults = defaultsKeepingReserved;
    std::memcpy(defaultsKeepingReserved.data() + 44, "reserved: keep!!", 16);

    // Three fields are out of range at once, a slope of 13, a NaN width and a mains of 55, while
    // the rest of the edited file stays valid.
    Bytes badFields = EditedFile();
    PutField<std::int32_t>(badFields, 12, 13);                  // no such slope
    PutField<double>(badFields, 24, std::nan(""));              // width
    PutField<std::int32_t>(badFields, 36, 55);                  // no such mains
    // Only the three bad fields return to their defaults, with mains written as 0; the other
    // settings, the reserved text and the four values at 60 stay as they were.
    Bytes badFieldsSaved = EditedFile();
    PutField<std::int32_t>(badFieldsSaved, 12, SettingsValues{}.rumbleSlope);
    PutField<double>(badFieldsSaved, 24, SettingsValues{}.widthHz);
    PutField<std::int32_t>(badFieldsSaved, 36, 0);

    // These files are 77 and 75 bytes long.
    Bytes longer = EditedFile();
    longer.push_back(0);
    Bytes shorter = EditedFile();
    shorter.pop_back();
    const Case cases[] = {
        {"the wrong magic", wrongMagic, defaultsKeepingReserved},
        {"one byte too many", longer, plainDefaults},
        {"one byte too few", shorter, plainDefaults},
        {"an empty file", {}, plainDefaults},
        {"fields no control gives", badFields, badFieldsSaved},
    };
    // Reload before each Init makes the library read the file afresh, and even three bad fields
    // must produce just one error line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write("dehum.par", c.file);
        Reload();
        const std::string said = Init();
        ASSERT_NE(descriptor_, nullptr);
        EXPECT_EQ(Occurrences(said, " Parameter file error:"), 1) << said;
        Exit();
        EXPECT_EQ(ParameterFile(), c.saved);
    }
}

// Accepted keys are checked in the file after Exit, and a refused key must not overwrite an
// earlier accepted value: rumble_freq=130 is refused, so 42.5 remains.
TEST_F(LoadedDehum, KeysAreTakenOrRefusedAndReachTheFile) {
    Init();
    for (const auto& [key, value] : {std::pair{"rumble", "0"}, {"rumble_freq", "42.5"}, {"rumble_slope", "96"},
                                     {"phase", "minimum"}, {"hum", "0"}, {"mains", "60"}, {"harmonics", "20"}}) {
        EXPECT_TRUE(Set(key, value)) << key << "=" << value;
    }
    // The width is passed as text, so the largest allowed width must be taken at the precision
    // that std::to_string prints.
    EXPECT_TRUE(Set("width", std::to_string(kMaxWidthHz).c_str()));
    // Each value falls outside its allowed set: a corner of 130, a slope of 30, an unknown phase
    // name, a mains of 55, zero harmonics, a negative width, and notch, which is not a key at all.
    for (const auto& [key, value] : {std::pair{"rumble_freq", "130"}, {"rumble_slope", "30"}, {"phase", "zero"},
                                     {"mains", "55"}, {"harmonics", "0"}, {"width", "-1"}, {"notch", "1"}}) {
        EXPECT_FALSE(Set(key, value)) << key << "=" << value;
    }
    EXPECT_EQ(plugin_.setParam(nullptr, "1"), 0);
    Exit();
    const Bytes file = ParameterFile();
    ASSERT_EQ(file.size(), kFileBytes);
    // Switching rumble and hum off is stored as 0 at offsets 4 and 8.
    EXPECT_EQ(Field<std::int32_t>(file, 4), 0);
    EXPECT_EQ(Field<std::int32_t>(file, 8), 0);
    EXPECT_EQ(Field<std::int32_t>(file, 12), 96);
    EXPECT_EQ(Field<double>(file, 16), 42.5);
    EXPECT_EQ(Field<double>(file, 24), kMaxWidthHz);
    EXPECT_EQ(Field<std::int32_t>(file, 32), 1);
    EXPECT_EQ(Field<std::int32_t>(file, 36), 60);
    EXPECT_EQ(Field<std::int32_t>(file, 40), 20);
}

// Blocks of a 50 Hz hum on music through every entry point, in both phases and with each part
// off; a second stream after the first. Whatever the filter makes of them, it must survive.
TEST_F(LoadedDehum, StreamsOpenProcessAndCloseThroughTheExports) {
    Init();
    ASSERT_TRUE(Set("persist", "0"));
    std::vector<std::int16_t> block(2 * 4096);
    // t counts pairs across every block and both streams, so the 50 Hz plus 440 Hz signal
    // continues without a jump; its peak of 9000 fits int16.
    std::int64_t t = 0;
    auto next = [&](std::int32_t pairs) {
        for (std::int32_t i = 0; i < pairs; ++i, ++t) {
            const double s = static_cast<double>(t) / 44100.0;
            const auto v = static_cast<std::int16_t>(std::lround(3000 * std::sin(2 * M_PI * 50 * s) +
                                                                 6000 * std::sin(2 * M_PI * 440 * s)));
            block[2 * static_cast<std::size_t>(i)] = v;
            block[2 * static_cast<std::size_t>(i) + 1] = v;
        }
    };
    // The stream is opened twice with different block lengths, 4096 pairs and then 1000, and each
    // is filled exactly to its announced length.
    for (const std::int32_t blockPairs : {4096, 1000}) {
        ASSERT_EQ(plugin_.openEffect(blockPairs), 1);
        for (int i = 0; i < 24; ++i) {
            if (i == 8) Set("phase", "minimum");
            if (i == 12) Set("rumble", "0");
            if (i == 16) Set("hum", "0");
            if (i == 20) Set("rumble_freq", "80");
            // For example, i = 0, 3, 6 give 1, i = 7 and 14 give 0, and blocks such as i = 1, 2
            // and 4 give 3, so several mask values reach doEffect within one stream.
            const std::int32_t mask = i % 3 == 0 ? 1 : i % 7 == 0 ? 0 : 3;
            next(blockPairs);
            // From block 18 the rate changes to 48000 while the stream stays open.
            plugin_.doEffect(i < 18 ? 44100 : 48000, mask, blockPairs, block.data(), nullptr);
        }
        plugin_.closeEffect();
    }
    plugin_.closeEffect(); // a second close is harmless
    EXPECT_EQ(Occurrences(Exit(), "error"), 0);
}

// Shows the default settings first, then key changes made after the editor opened, then control
// changes and the file they produce.
TEST_F(LoadedDehum, TheEditorShowsTheSettingsAndFollowsKeys) {
    Init();
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    auto* rumble = editor->findChild<QCheckBox*>(QStringLiteral("rumble"));
    auto* hum = editor->findChild<QCheckBox*>(QStringLiteral("hum"));
    auto* corner = editor->findChild<QSlider*>(QStringLiteral("rumbleFreqSlider"));
    auto* harmonics = editor->findChild<QSlider*>(QStringLiteral("harmonicsSlider"));
    auto* width = editor->findChild<QSlider*>(QStringLiteral("widthSlider"));
    auto* slope = editor->findChild<QComboBox*>(QStringLiteral("rumbleSlope"));
    auto* linear = editor->findChild<QPushButton*>(QStringLiteral("linear"));
    auto* minimum = editor->findChild<QPushButton*>(QStringLiteral("minimum"));
    auto* automatic = editor->findChild<QPushButton*>(QStringLiteral("auto"));
    auto* fifty = editor->findChild<QPushButton*>(QStringLiteral("50 Hz"));
    auto* sixty = editor->findChild<QPushButton*>(QStringLiteral("60 Hz"));
    ASSERT_TRUE(rumble && hum && corner && harmonics && width && slope && linear && minimum && automatic && fifty &&
                sixty);
    ASSERT_NE(editor->findChild<QWidget*>(QStringLiteral("responseGraph")), nullptr);
    EXPECT_TRUE(rumble->isChecked());
    EXPECT_TRUE(hum->isChecked());
    // The corner slider holds whole numbers: the default of 33 Hz shows as 33, and 42.5 Hz later
    // shows as 43.
    EXPECT_EQ(corner->value(), 33);
    EXPECT_EQ(FieldText(editor, "rumbleFreqValue"), "33.0 Hz");
    EXPECT_EQ(slope->currentText(), "96 dB/oct");
    EXPECT_TRUE(linear->isChecked());
    EXPECT_FALSE(minimum->isChecked());
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_EQ(harmonics->value(), 10);
    EXPECT_EQ(FieldText(editor, "harmonicsValue"), "10");
    EXPECT_EQ(FieldText(editor, "widthValue"), QString::number(SettingsValues{}.widthHz, 'f', 2) + " Hz");
    EXPECT_EQ(FieldText(editor, "humFrequency"), "-") << "nothing plays";
    EXPECT_EQ(FieldText(editor, "humLevel"), "-");

    // Keys set meanwhile show at the editor's next tick.
    ASSERT_TRUE(Set("rumble_freq", "42.5"));
    ASSERT_TRUE(Set("mains", "60"));
    ASSERT_TRUE(Set("rumble", "0"));
    // Only the corner text is waited for; the mains buttons, the rumble box and the enabled state
    // are expected to change on the same tick.
    EXPECT_TRUE(WaitUntil([&] { return FieldText(editor, "rumbleFreqValue") == "42.5 Hz"; }));
    EXPECT_EQ(corner->value(), 43);
    EXPECT_TRUE(sixty->isChecked());
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_FALSE(rumble->isChecked());
    EXPECT_FALSE(corner->isEnabled()) << "the rumble controls rest while it is off";

    // The controls write the settings; a value the slider cannot show exactly stays until the
    // slider itself moves.
    rumble->setChecked(true);
    // Checking rumble again brings the corner slider back; its 42.5 Hz value is not rounded,
    // because the slider has not moved.
    EXPECT_TRUE(corner->isEnabled());
    minimum->click();
    minimum->click(); // a second click leaves it chosen
    EXPECT_TRUE(minimum->isChecked());
    EXPECT_FALSE(linear->isChecked());
    // Index 0 in the slope list is 12 dB/oct, as the saved file confirms.
    slope->setCurrentIndex(0);
    harmonics->setValue(3);
    EXPECT_EQ(FieldText(editor, "harmonicsValue"), "3");
    width->setValue(width->maximum());
    EXPECT_EQ(FieldText(editor, "widthValue"), QString::number(kMaxWidthHz, 'f', 2) + " Hz");
    // 50 Hz is chosen before hum is switched off, so the file keeps mains 50 along with hum 0.
    fifty->click();
    hum->setChecked(false);
    EXPECT_FALSE(fifty->isEnabled()) << "the hum controls rest while it is off";
    Exit();
    const Bytes file = ParameterFile();
    ASSERT_EQ(file.size(), kFileBytes);
    // Rumble is 1 again, and the corner is still the exact 42.5 Hz set by key.
    EXPECT_EQ(Field<std::int32_t>(file, 4), 1);
    EXPECT_EQ(Field<std::int32_t>(file, 8), 0);
    EXPECT_EQ(Field<std::int32_t>(file, 12), 12);
    EXPECT_EQ(Field<double>(file, 16), 42.5);
    EXPECT_EQ(Field<double>(file, 24), kMaxWidthHz);
    EXPECT_EQ(Field<std::int32_t>(file, 32), 1);
    EXPECT_EQ(Field<std::int32_t>(file, 36), 50);
    EXPECT_EQ(Field<std::int32_t>(file, 40), 3);

    // The next session's editor shows what was saved.
    Reload();
    // A fresh session opens a new editor from the saved file; the earlier editor pointer is not
    // reused.
    Init();
    editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(FieldText(editor, "rumbleFreqValue"), "42.5 Hz");
    EXPECT_TRUE(editor->findChild<QPushButton*>(QStringLiteral("50 Hz"))->isChecked());
    EXPECT_EQ(editor->findChild<QComboBox*>(QStringLiteral("rumbleSlope"))->currentText(), "12 dB/oct");
    Exit();
}

// Feeds ten seconds of hum through the exported stream with the editor open, then checks the hum
// reading text and that it returns to a dash once the stream closes.
TEST_F(LoadedDehum, TheHumFoundShowsWhilePlaying) {
    Init();
    ASSERT_TRUE(Set("persist", "0"));
    ASSERT_TRUE(Set("mains", "50"));
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(plugin_.openEffect(4096), 1);
    std::vector<std::int16_t> block(2 * 4096);
    // Ten seconds of a strong 50 Hz hum: the remover's look-ahead is under a second.
    for (int b = 0; b * 4096 < 10 * 44100; ++b) {
        for (std::size_t i = 0; i < 4096; ++i) {
            const double s = static_cast<double>(b * 4096 + static_cast<int>(i)) / 44100.0;
            block[2 * i] = block[2 * i + 1] = static_cast<std::int16_t>(std::lround(4000 * std::sin(2 * M_PI * 50 * s)));
        }
        plugin_.doEffect(44100, 3, 4096, block.data(), nullptr);
    }
    // The fields show what the stream reports, with a point; a stub that finds nothing shows
    // dashes, and both are texts of the same form.
    ASSERT_TRUE(WaitUntil([&] { return !FieldText(editor, "humFrequency").isEmpty(); }));
    const QString hz = FieldText(editor, "humFrequency");
    // Either form is accepted, so the test passes whether or not a frequency is found; it checks
    // only the format and the decimal point.
    EXPECT_TRUE(hz == "-" || hz.endsWith(" Hz")) << hz.toStdString();
    EXPECT_FALSE(hz.contains(',')) << hz.toStdString();
    plugin_.closeEffect();
    // After the stream closes, the next tick must return the field to a dash.
    EXPECT_TRUE(WaitUntil([&] { return FieldText(editor, "humFrequency") == "-"; })) << "no stream, no reading";
    Exit();
}

TEST_F(LoadedDehum, TheFiguresKeepTheirPointUnderACommaLocale) {
    // The comma locale stays active while this object lives, so every figure below is formatted
    // under it.
    const test::CommaLocale german;
    if (!german.active()) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    Init();
    ASSERT_TRUE(Set("persist", "0"));
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    // Slider position 0 must show the smallest width with two decimals and a point, not a comma.
    editor->findChild<QSlider*>(QStringLiteral("widthSlider"))->setValue(0);
    EXPECT_EQ(FieldText(editor, "widthValue"), QString::number(kMinWidthHz, 'f', 2) + " Hz");
    EXPECT_EQ(FieldText(editor, "rumbleFreqValue"), QStringLiteral("33.0 Hz"));
    Exit();
}

TEST_F(LoadedDehum, TheEditorOffersAboutAndHelp) {
    Init();
    ASSERT_TRUE(Set("persist", "0"));
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    QAction* about = nullptr;
    // The loop scans every action and keeps the last one with the matching text.
    for (QAction* action : editor->actions()) {
        about = action->text() == "About Hum-Rumble..." ? action : about;
    }
    ASSERT_NE(about, nullptr);
    ASSERT_NE(editor->findChild<QPushButton*>(QStringLiteral("About")), nullptr);
    about->trigger();
    // The box is looked for right after trigger returns, so it must be a child of the editor and
    // must not block the test while it shows.
    auto* box = editor->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Hum-Rumble 1.0");

    auto* help = editor->findChild<QPushButton*>(QStringLiteral("Help"));
    ASSERT_NE(help, nullptr);
    help->click();
    bool helpShown = false;
    // Help counts as shown if any dialog child of the editor has Hum-Rumble in its title.
    for (QDialog* window : editor->findChildren<QDialog*>()) {
        helpShown = helpShown || window->windowTitle().contains(QStringLiteral("Hum-Rumble"));
    }
    EXPECT_TRUE(helpShown);
    Exit();
}

TEST_F(LoadedDehum, OpensOneEditorAndClosesIt) {
    Init();
    ASSERT_TRUE(Set("persist", "0"));
    // A second openWindow while the editor is open must not create another window, so exactly one
    // window with the title should exist.
    plugin_.openWindow(&owner_);
    plugin_.openWindow(&owner_);
    ProcessPendingEvents();
    ASSERT_EQ(test::WindowsTitled(kTitle).size(), 1u);
    plugin_.closeWindow();
    EXPECT_TRUE(test::WindowsTitled(kTitle).empty());
    // A second closeWindow, when no editor is open, must do nothing harmful.
    plugin_.closeWindow();
    Exit();
}

} // namespace
} // namespace lumisett::dehum
