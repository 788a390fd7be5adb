// The built plug-in, loaded the way the host loads it: a private copy of denoise.so with its
// descriptor and help file in a temporary folder, so its parameter file lands there.

#include "plugin_common/effect_api.h"
#include "plugins/denoise/core/profile_file.h"
#include "plugins/denoise/core/slider_scale.h"

#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/comma_locale.h"
#include "tests/support/loaded_plugin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstring>
#include <vector>

namespace lumisett::denoise {
namespace {

using test::FieldText;
using test::ProcessPendingEvents;
using test::StderrCapture;

const QString kTitle = QStringLiteral(" Ve-Vidare 2.1");
const QString kManagerTitle = QStringLiteral(" Noiseprofile Manager");

// A frame of `bins` per channel with a sloped magnitude, gains at 1/bins.
std::vector<float> SlopedFrame(int bins, float scale) {
    std::vector<float> frame(4 * static_cast<std::size_t>(bins));
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < bins; ++i) {
            const auto at = static_cast<std::size_t>(2 * c * bins + i);
            frame[at] = scale * static_cast<float>(1 + (i % 37));
            frame[at + static_cast<std::size_t>(bins)] = 1.0f / static_cast<float>(bins);
        }
    }
    return frame;
}

class LoadedDenoise : public test::LoadedPluginTest {
protected:
    LoadedDenoise() : LoadedPluginTest("denoise", {"GetNoiseTab", "SetEffectParam"}) {}

    std::vector<float> Process(std::vector<float> frame, int bins = 1024) {
        plugin_.doEffect(44100, 3, bins, nullptr, frame.data());
        return frame;
    }

    static void Click(QWidget* window, const char* name) {
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        ProcessPendingEvents();
    }

    static bool Pressed(QWidget* editor, const char* name) {
        auto* button = editor->findChild<QPushButton*>(QString::fromLatin1(name));
        return button != nullptr && button->isChecked();
    }
};

// A float's four bytes as a record holds them.
std::string Bytes(float value) {
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST_F(LoadedDenoise, StartsAtTheDefaultsAndSavesItsRecord) {
    const std::string said = Init();
    ASSERT_NE(descriptor_, nullptr);
    EXPECT_NE(said.find("parameter File is invalid"), std::string::npos) << said; // none yet

    double* t = nullptr;
    float* table = plugin_.noiseTab(&t);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(*t, 1.0 / 31.6227766, 1e-7); // 30 dB
    EXPECT_FLOAT_EQ(table[0], 1.0f / 65.536f);
    Process(SlopedFrame(256, 1.0f), 256);
    double* again = nullptr;
    EXPECT_EQ(plugin_.noiseTab(&again), table);
    EXPECT_EQ(again, t);

    EXPECT_EQ(plugin_.setParam("threshold", "0"), 1);
    EXPECT_EQ(plugin_.setParam("reduction", "25"), 1);
    EXPECT_EQ(plugin_.setParam("profile", "pink"), 1);
    plugin_.exit();
    const std::string record = dir_.Read("denoise.par");
    ASSERT_EQ(record.size(), 40u);
    EXPECT_EQ(U32(record, 0), 0x06031943u);
    EXPECT_EQ(U32(record, 4), 1u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(U32(record, 16)), 1.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(U32(record, 20)), 0.25f);

    // A record with a kind that was never saved loads white; the 8 unused bytes survive.
    std::string changed = record;
    changed[4] = 7;
    changed[8] = 'x';
    dir_.Write("denoise.par", changed);
    Reload();
    Init();
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(Pressed(editor, "white"));
    plugin_.closeWindow();
    plugin_.exit();
    const std::string kept = dir_.Read("denoise.par");
    EXPECT_EQ(kept[8], 'x');
    EXPECT_EQ(U32(kept, 4), 0u);
}

TEST_F(LoadedDenoise, HeadlessKeysTakeTheEditorsUnitsAndRefuseWhatTheyCannotUse) {
    Init();
    struct Case {
        const char* key;
        const char* value;
        int accepted;
    };
    const Case cases[] = {
        {"threshold", "20", 1},   {"threshold", "49.98", 1}, {"threshold", "60", 0},
        {"threshold", "x", 0},    {"reduction", "100", 1},   {"reduction", "-1", 0},
        {"profile", "white", 1},  {"profile", "pink", 1},    {"profile", "brown", 0},
        {"profile", "auto", 1},   {"profile", "Auto", 0},    {"method", "adaptive", 1},
        {"method", "classic", 1}, {"method", "loud", 0},     {"method", "1", 0},
        {"method", "", 0},        {"learn", "start", 1},     {"learn", "stop", 1},
        {"learn", "maybe", 0},    {"volume", "1", 0},        {"persist", "0", 1},
    };
    StderrCapture quiet;
    for (const Case& c : cases) {
        EXPECT_EQ(plugin_.setParam(c.key, c.value), c.accepted) << c.key << "=" << c.value;
    }
    const auto why = plugin_.library->Function<EffectParamErrorFn>("EffectParamError");
    ASSERT_NE(why, nullptr);
    ASSERT_EQ(plugin_.setParam("method", "loud"), 0);
    char reason[128] = {};
    why(reason, sizeof reason);
    EXPECT_STREQ(reason, "denoise.method=loud takes classic or adaptive");
    dir_.Write("foreign.lnp", std::string("RIFF and more"));
    EXPECT_EQ(plugin_.setParam("profile", dir_.File("foreign.lnp").c_str()), 0);
    EXPECT_NE(quiet.Finish().find("not a noise profile"), std::string::npos);
    double* t = nullptr;
    plugin_.noiseTab(&t);
    EXPECT_NEAR(*t, 1.0 / 315.3, 0.0001); // 49.98 dB
}

TEST_F(LoadedDenoise, ALearnedProfileSavedAndLoadedAfterARestartGivesTheSameResult) {
    Init();
    ASSERT_EQ(plugin_.setParam("persist", "0"), 1);
    // Learn from three frames, in the plug-in and, for the file, in a core of our own.
    Denoiser core;
    ASSERT_TRUE(core.Init(EFFECT_HOST_KMAX, 0.1, 0.5f));
    core.StartRecording();
    plugin_.setParam("learn", "start");
    for (float scale : {10.0f, 12.0f, 8.0f}) {
        Process(SlopedFrame(1024, scale));
        auto frame = SlopedFrame(1024, scale);
        core.Process(44100, 3, 1024, frame.data());
    }
    plugin_.setParam("learn", "stop");
    ASSERT_TRUE(core.StopRecording());
    SavedProfile saved;
    saved.values = core.UserProfile(&saved.origin);
    ASSERT_TRUE(SaveProfileFile(dir_.File("hiss.lnp"), saved));
    const auto learned = Process(SlopedFrame(1024, 11.0f));
    plugin_.exit();

    Reload();
    Init();
    plugin_.setParam("persist", "0");
    EXPECT_NE(Process(SlopedFrame(1024, 11.0f)), learned); // white: another result
    ASSERT_EQ(plugin_.setParam("profile", dir_.File("hiss.lnp").c_str()), 1);
    EXPECT_EQ(Process(SlopedFrame(1024, 11.0f)), learned);
    plugin_.exit();
}

TEST_F(LoadedDenoise, SlidersShowAndSetTheirValues) {
    Init();
    plugin_.setParam("persist", "0");
    plugin_.setParam("threshold", "-20"); // T = 10: the bottom
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    auto* threshold = editor->findChild<QSlider*>(QStringLiteral("thresholdSlider"));
    auto* reduction = editor->findChild<QSlider*>(QStringLiteral("reductionSlider"));
    ASSERT_NE(threshold, nullptr);
    ASSERT_NE(reduction, nullptr);
    EXPECT_EQ(threshold->value(), 100);
    EXPECT_EQ(FieldText(editor, "thresholdValue"), QStringLiteral("-20.00"));
    struct Case {
        int position;
        const char* text;
    };
    double* t = nullptr;
    plugin_.noiseTab(&t);
    for (const Case& c : {Case{0, "49.98"}, Case{50, "24.55"}, Case{100, "-20.00"}}) {
        threshold->setValue(c.position == 100 ? 99 : 100); // make sure it moves
        threshold->setValue(c.position);
        EXPECT_EQ(FieldText(editor, "thresholdValue"), QString::fromLatin1(c.text));
    }
    EXPECT_DOUBLE_EQ(*t, 10.0);
    reduction->setValue(0);
    EXPECT_EQ(FieldText(editor, "reductionValue"), QStringLiteral("100.00"));
    threshold->setValue(0);
    plugin_.closeWindow();
    ProcessPendingEvents();
    editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QSlider*>(QStringLiteral("thresholdSlider"))->value(), 1);
    plugin_.exit();
}

TEST_F(LoadedDenoise, TheValuesKeepTheirPointUnderACommaLocale) {
    const test::CommaLocale german;
    if (!german.active()) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    Init();
    plugin_.setParam("persist", "0");
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    editor->findChild<QSlider*>(QStringLiteral("thresholdSlider"))->setValue(50);
    editor->findChild<QSlider*>(QStringLiteral("reductionSlider"))->setValue(0);
    EXPECT_EQ(FieldText(editor, "thresholdValue"), QStringLiteral("24.55"));
    EXPECT_EQ(FieldText(editor, "reductionValue"), QStringLiteral("100.00"));
    plugin_.exit();
}

// Position 0 is at the top of both sliders: the up arrow and the wheel turned up move the
// handle up, towards 0, as the picture shows it.
TEST_F(LoadedDenoise, ArrowsAndTheWheelMoveTheSlidersTheWayTheyPoint) {
    Init();
    plugin_.setParam("persist", "0");
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    for (const char* name : {"thresholdSlider", "reductionSlider"}) {
        auto* slider = editor->findChild<QSlider*>(QString::fromLatin1(name));
        ASSERT_NE(slider, nullptr) << name;
        slider->setValue(50);
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(slider, &up);
        EXPECT_EQ(slider->value(), 49) << name;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(slider, &down);
        QApplication::sendEvent(slider, &down);
        EXPECT_EQ(slider->value(), 51) << name;
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent wheelUp(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                            Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheelUp);
        EXPECT_LT(slider->value(), 51) << name;
    }
    plugin_.exit();
}

TEST_F(LoadedDenoise, UserButtonAndFingerprintManager) {
    Init();
    plugin_.setParam("persist", "0");
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    Click(editor, "pink");
    {
        StderrCapture capture;
        Click(editor, "user");
        const std::string said = capture.Finish();
        EXPECT_NE(said.find("There is currently no user defined noiseprofile loaded"), std::string::npos) << said;
        EXPECT_NE(said.find(" Error: no noiseprofile"), std::string::npos);
    }
    EXPECT_TRUE(Pressed(editor, "pink"));
    EXPECT_FALSE(Pressed(editor, "user"));

    Click(editor, "Fingerprint");
    Click(editor, "Fingerprint");
    QWidget* manager = test::OnlyVisibleWindow(kManagerTitle);
    ASSERT_NE(manager, nullptr); // exactly one
    Click(manager, "Record");
    plugin_.openEffect(2048);
    for (int i = 0; i < 3; ++i) {
        Process(SlopedFrame(1024, 10.0f));
    }
    auto* timer = manager->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(FieldText(manager, "counter"), QStringLiteral("  3 blk"));
    // Closing the editor closes the manager through its own path: the recording stops and
    // becomes the user profile, and Fingerprint opens a manager again later.
    plugin_.closeWindow();
    ProcessPendingEvents();
    EXPECT_EQ(test::OnlyVisibleWindow(kManagerTitle), nullptr);
    editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(Pressed(editor, "user"));
    Click(editor, "Fingerprint");
    EXPECT_NE(test::OnlyVisibleWindow(kManagerTitle), nullptr);
    plugin_.closeEffect();
    plugin_.closeWindow();
    plugin_.exit();
}

// The bytes 8..15 of the record: the method, the auto profile and the threshold's scale behind
// the tag "LMAD".
std::string Choices(const std::string& record) {
    return record.substr(8, 8);
}

std::string Tagged(char method, char autoProfile, const char* spare = "\0\0") {
    return std::string("LMAD") + method + autoProfile + std::string(spare, 2);
}

// The bytes as we write them: T on the adaptive threshold's present scale, offset 15 kept.
std::string Written(char method, char autoProfile, char spare = '\0') {
    return std::string("LMAD") + method + autoProfile + '\1' + spare;
}

// A record the editor can leave, none of its values a default: pink, adaptive behind the tag
// with the spare byte in use, T = 0.1, R = 0.5, a window rectangle.
std::string EditedRecord() {
    std::string record(40, '\0');
    const std::uint32_t magic = 0x06031943;
    const std::int32_t pink = 1;
    const float t = 0.1f;
    const float r = 0.5f;
    const std::int32_t rect[] = {10, 20, 410, 320};
    std::memcpy(record.data(), &magic, 4);
    std::memcpy(record.data() + 4, &pink, 4);
    record.replace(8, 8, Written(1, 0, 'd'));
    std::memcpy(record.data() + 16, &t, 4);
    std::memcpy(record.data() + 20, &r, 4);
    std::memcpy(record.data() + 24, rect, sizeof rect);
    return record;
}

template <typename T>
std::string With(std::string record, std::size_t offset, T value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
    return record;
}

// Each field at values neither the editor nor a key produces: the file is reported like an
// invalid one, that field takes its default and every other byte is saved back as read.
// Values at the ends of the ranges load without a word and come back unchanged.
TEST_F(LoadedDenoise, FieldsNoControlProducesFallBackToTheirDefaultsWithTheMessage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string base = EditedRecord();
    const float defaultT = 0.031622777f;
    struct Case {
        const char* what;
        std::string file;
        std::string saved; // nothing said when it equals `file`
    };
    std::vector<Case> cases;
    for (const std::int32_t kind : {2, 3, -1, 7, std::numeric_limits<std::int32_t>::max()}) {
        cases.push_back({"kind", With(base, 4, kind), With(base, 4, std::int32_t{0})});
    }
    for (const float t : {nan, inf, -inf, 1e30f, -1.0f, 0.0f, 10.01f, 0.00316f}) {
        cases.push_back({"threshold", With(base, 16, t), With(base, 16, defaultT)});
    }
    for (const float r : {nan, inf, -inf, 1e30f, -0.5f, 1.01f}) {
        cases.push_back({"reduction", With(base, 20, r), With(base, 20, 1.0f)});
    }
    for (const std::uint8_t byte : {2, 255}) {
        cases.push_back({"method", With(base, 12, byte), With(base, 12, std::uint8_t{0})});
        cases.push_back({"auto profile", With(base, 13, byte), With(base, 13, std::uint8_t{0})});
    }
    // The ends: the slider's top and the key's 49.98 dB, and -20 dB, for T; 0 and 1 for R; the
    // bytes behind the tag; and without the tag, offsets 8..15 are not ours to judge.
    const double keyTop = 1.0 / std::pow(10.0, 49.98 / 20.0);
    const double sliderTop = 1.0 / static_cast<double>(std::pow(10.0L, 2.5L) - 0.9L);
    for (const float t : {static_cast<float>(keyTop), static_cast<float>(sliderTop), 10.0f}) {
        cases.push_back({"threshold at an end", With(base, 16, t), With(base, 16, t)});
    }
    for (const float r : {0.0f, 1.0f}) {
        cases.push_back({"reduction at an end", With(base, 20, r), With(base, 20, r)});
    }
    cases.push_back({"classic, white", With(With(base, 12, std::uint8_t{0}), 4, std::int32_t{0}),
                     With(With(base, 12, std::uint8_t{0}), 4, std::int32_t{0})});
    std::string untagged = base;
    untagged.replace(8, 8, std::string("xyzw\xff\xff\xff\xff", 8));
    cases.push_back({"not our bytes", untagged, untagged});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", saved at " + std::to_string(&c - cases.data()));
        dir_.Write("denoise.par", c.file);
        Reload();
        const std::string said = Init();
        ASSERT_NE(descriptor_, nullptr);
        EXPECT_EQ(test::Occurrences(said, " Parameter file error:"), c.saved == c.file ? 0 : 1) << said;
        plugin_.exit();
        EXPECT_EQ(dir_.Read("denoise.par"), c.saved);
    }
}

// What the keys set at the ends of their ranges is saved inside them: the next start is silent.
TEST_F(LoadedDenoise, TheKeysEndsAreSavedAsAValidFile) {
    for (const auto& [threshold, reduction] : {std::pair{"49.98", "0"}, std::pair{"-20", "100"}}) {
        Reload();
        Init();
        ASSERT_EQ(plugin_.setParam("threshold", threshold), 1);
        ASSERT_EQ(plugin_.setParam("reduction", reduction), 1);
        ASSERT_EQ(plugin_.setParam("method", "adaptive"), 1);
        ASSERT_EQ(plugin_.setParam("profile", "auto"), 1);
        plugin_.exit();
        const std::string saved = dir_.Read("denoise.par");
        Reload();
        EXPECT_EQ(Init(), "") << threshold << " " << reduction;
        plugin_.exit();
        EXPECT_EQ(dir_.Read("denoise.par"), saved);
    }
}

// The threshold each method and profile starts with. Untouched, T follows the default of what
// is chosen: the classic gate at 30 dB took music with the noise once a fingerprint or the auto
// profile measured it (6 to 11 dB worse than the input), and wants 10 dB there. A T the user
// chose stays whatever comes after, and so does one saved away from its default.
TEST_F(LoadedDenoise, AnUntouchedThresholdTakesTheDefaultOfEachChoice) {
    struct Step {
        const char* key;
        const char* value;
        double decibels; // T afterwards
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"classic, learned", {{"learn", "start", 30}, {"learn", "stop", 10}}},
        {"classic, auto, then white", {{"profile", "auto", 10}, {"profile", "white", 30}}},
        {"adaptive everywhere", {{"method", "adaptive", 30}, {"profile", "auto", 30}, {"method", "classic", 10}}},
        {"chosen by key", {{"threshold", "14", 14}, {"profile", "auto", 14}, {"method", "adaptive", 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir_.File("denoise.par").c_str()); // a first start: the defaults
        Reload();
        Init();
        double* t = nullptr;
        plugin_.noiseTab(&t);
        ASSERT_NE(t, nullptr);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.key + std::string("=") + step.value);
            ASSERT_EQ(plugin_.setParam(step.key, step.value), 1);
            if (std::string(step.value) == "start") {
                Process(SlopedFrame(1024, 1.0f));
            }
            EXPECT_NEAR(DecibelsOfThreshold(*t), step.decibels, 1e-4);
        }
        plugin_.exit();
    }
    // A record saved at the classic gate's default for auto follows on; one saved elsewhere
    // keeps its T.
    for (const auto& [saved, expected] : {std::pair{10.0, 30.0}, std::pair{12.0, 12.0}}) {
        std::string record = With(EditedRecord(), 12, std::uint8_t{0}); // classic
        record = With(With(record, 13, std::uint8_t{1}), 16, static_cast<float>(ThresholdFromDecibels(saved)));
        dir_.Write("denoise.par", record);
        Reload();
        Init();
        ASSERT_EQ(plugin_.setParam("method", "adaptive"), 1);
        double* t = nullptr;
        plugin_.noiseTab(&t);
        EXPECT_NEAR(DecibelsOfThreshold(*t), expected, 1e-3) << "saved at " << saved;
        plugin_.exit();
    }
}

// A T saved for the adaptive method by an earlier version, where each dB of threshold moved
// the noise a whole dB, loads as the T that assumes the same noise (four dB of slider for one
// of noise, at the slider's end beyond that), and is saved on the present scale; a classic
// record's T means what it meant.
TEST_F(LoadedDenoise, AnEarlierAdaptiveThresholdLoadsAssumingTheSameNoise) {
    struct Case {
        std::uint8_t method;
        double saved;
        double loaded;
    };
    for (const Case c : {Case{1, 28.0, 22.0}, Case{1, 31.5, 36.0}, Case{1, 40.0, 49.98}, Case{1, 30.0, 30.0},
                         Case{0, 28.0, 28.0}}) {
        SCOPED_TRACE(c.saved);
        std::string record = With(EditedRecord(), 12, c.method);
        record = With(With(record, 14, std::uint8_t{0}), 16, static_cast<float>(ThresholdFromDecibels(c.saved)));
        dir_.Write("denoise.par", record);
        Reload();
        Init();
        double* t = nullptr;
        plugin_.noiseTab(&t);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(DecibelsOfThreshold(*t), c.loaded, 1e-3);
        plugin_.exit();
        const std::string written = dir_.Read("denoise.par");
        EXPECT_EQ(written[14], '\1');
        float savedT = 0.0f;
        std::memcpy(&savedT, written.data() + 16, sizeof savedT);
        EXPECT_NEAR(DecibelsOfThreshold(savedT), c.loaded, 1e-3);
    }
}

// A reduction weight of 1e30 once turned a frame into full-scale output: it loads as 1, and
// the de-noiser only ever takes away.
TEST_F(LoadedDenoise, AHugeReductionWeightInTheFileNeverRaisesTheFrame) {
    dir_.Write("denoise.par", With(EditedRecord(), 20, 1e30f));
    Init();
    ASSERT_NE(descriptor_, nullptr);
    ASSERT_EQ(plugin_.setParam("persist", "0"), 1);
    for (const float scale : {1.0f, 20.0f, 400.0f}) {
        const auto in = SlopedFrame(1024, scale);
        const auto out = Process(in);
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << i;
            ASSERT_LE(std::abs(out[i]), std::abs(in[i]) * 1.0001f) << "scale " << scale << ", at " << i;
        }
    }
    plugin_.exit();
}

TEST_F(LoadedDenoise, TheMethodAndTheAutoProfileComeBackAfterARestartAndProcessAsTheKeysDo) {
    Init();
    std::vector<std::vector<float>> plain; // classic and white
    for (float scale : {3.0f, 1.0f, 2.0f, 1.5f}) {
        plain.push_back(Process(SlopedFrame(1024, scale)));
    }
    plugin_.exit();
    // Defaults carry no tag: classic and not auto, as an older version wrote the record.
    EXPECT_EQ(Choices(dir_.Read("denoise.par")), std::string(8, '\0'));

    // Processing from a fresh start with the keys set ...
    Reload();
    Init();
    ASSERT_EQ(plugin_.setParam("method", "adaptive"), 1);
    ASSERT_EQ(plugin_.setParam("profile", "auto"), 1);
    std::vector<std::vector<float>> keyed;
    for (float scale : {3.0f, 1.0f, 2.0f, 1.5f}) {
        keyed.push_back(Process(SlopedFrame(1024, scale)));
    }
    EXPECT_NE(keyed, plain);
    plugin_.exit();
    const std::string record = dir_.Read("denoise.par");
    ASSERT_EQ(record.size(), 40u);
    EXPECT_EQ(Choices(record), Written(1, 1));
    EXPECT_EQ(U32(record, 4), 0u); // auto reads as white in an older version

    // ... is what the next session does from the record alone, before any editor opens.
    Reload();
    Init();
    std::size_t frame = 0;
    for (float scale : {3.0f, 1.0f, 2.0f, 1.5f}) {
        EXPECT_EQ(Process(SlopedFrame(1024, scale)), keyed[frame++]) << "frame " << frame;
    }
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(Pressed(editor, "adaptive"));
    EXPECT_FALSE(Pressed(editor, "classic"));
    EXPECT_TRUE(Pressed(editor, "auto"));
    EXPECT_FALSE(Pressed(editor, "white"));
    plugin_.closeWindow();
    plugin_.exit();
    EXPECT_EQ(dir_.Read("denoise.par").substr(0, 24), record.substr(0, 24));
}

// Records as older versions or damage leave them: what the plug-in chooses from them, and
// what it writes back at exit when it changes nothing (or only what `key` sets).
TEST_F(LoadedDenoise, TheBytesAfterTheKindAreReadOnlyBehindTheTagAndOtherwiseKept) {
    Init();
    plugin_.exit();
    const std::string base = dir_.Read("denoise.par");
    ASSERT_EQ(base.size(), 40u);
    struct Case {
        const char* what;
        std::string bytes; // offsets 8..15 as found
        char kind;         // offset 4 as found
        const char* key;   // an optional key set before exit, with `value`
        const char* value;
        const char* method;  // the method button then pressed
        const char* profile; // the profile button then pressed
        std::string saved;   // offsets 8..15 as written at exit
        char savedKind;
        bool followed = false; // T took the default of the choices (the record's was one)
    };
    const Case cases[] = {
        {"leftovers of an older version", "xyzw1234", 1, nullptr, nullptr, "classic", "pink", "xyzw1234", 1},
        {"almost our tag", std::string("LMAE\1\1\0\0", 8), 0, nullptr, nullptr, "classic", "white",
         std::string("LMAE\1\1\0\0", 8), 0},
        {"adaptive and auto", Tagged(1, 1), 1, nullptr, nullptr, "adaptive", "auto", Written(1, 1), 0},
        {"a method out of range", Tagged(7, 0, "ab"), 0, nullptr, nullptr, "classic", "white", Written(0, 0, 'b'),
         0},
        {"an auto byte out of range", Tagged(1, 2), 1, nullptr, nullptr, "adaptive", "pink", Written(1, 0), 1},
        {"leftovers, then adaptive", "xyzw1234", 1, "method", "adaptive", "adaptive", "pink", Written(1, 0), 1},
        {"leftovers, then auto", "xyzw1234", 1, "profile", "auto", "classic", "auto", Written(0, 1), 0, true},
        {"adaptive and auto, then pink", Tagged(1, 1, "cd"), 0, "profile", "pink", "adaptive", "pink",
         Written(1, 0, 'd'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string record = base;
        record.replace(8, 8, c.bytes);
        record[4] = c.kind;
        dir_.Write("denoise.par", record);
        Reload();
        Init();
        if (c.key != nullptr) {
            ASSERT_EQ(plugin_.setParam(c.key, c.value), 1);
        }
        // A saved pink profile is in use at once, before any editor opens (the table shows it
        // from the next frame on).
        Process(SlopedFrame(1024, 1.0f));
        double* t = nullptr;
        const float* table = plugin_.noiseTab(&t);
        ASSERT_NE(table, nullptr);
        if (std::string(c.profile) == "pink") {
            EXPECT_NE(table[0], 1.0f / 65.536f);
        } else if (std::string(c.profile) == "white") {
            EXPECT_FLOAT_EQ(table[0], 1.0f / 65.536f);
        }
        QWidget* editor = OpenEditor(kTitle);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(Pressed(editor, c.method));
        EXPECT_TRUE(Pressed(editor, c.profile));
        plugin_.closeWindow();
        plugin_.exit();
        const std::string saved = dir_.Read("denoise.par");
        ASSERT_EQ(saved.size(), 40u);
        EXPECT_EQ(Choices(saved), c.saved);
        EXPECT_EQ(saved[4], c.savedKind);
        EXPECT_EQ(saved.substr(20, 4), record.substr(20, 4)); // reduction
        // The default record's 30 dB is the classic gate's default for white: choosing auto
        // by key moves it to the gate's default for a measured noise.
        const float followed = static_cast<float>(ThresholdFromDecibels(10.0));
        EXPECT_EQ(saved.substr(16, 4), c.followed ? Bytes(followed) : record.substr(16, 4));
    }
}

TEST_F(LoadedDenoise, MethodAndAutoButtonsChooseAndShowTheirState) {
    Init();
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->minimumSize(), editor->maximumSize()); // a fixed-size window
    EXPECT_TRUE(Pressed(editor, "classic"));
    EXPECT_FALSE(Pressed(editor, "adaptive"));
    struct Step {
        const char* click;
        const char* pressed;
        const char* released;
    };
    for (const Step& step : {Step{"adaptive", "adaptive", "classic"}, Step{"adaptive", "adaptive", "classic"},
                             Step{"auto", "auto", "white"}, Step{"classic", "classic", "adaptive"},
                             Step{"pink", "pink", "auto"}, Step{"auto", "auto", "pink"},
                             Step{"adaptive", "adaptive", "classic"}}) {
        SCOPED_TRACE(step.click);
        Click(editor, step.click);
        EXPECT_TRUE(Pressed(editor, step.pressed));
        EXPECT_FALSE(Pressed(editor, step.released));
    }
    // While a fingerprint is taken the profile buttons do nothing, auto included; the method
    // buttons still work.
    ASSERT_EQ(plugin_.setParam("learn", "start"), 1);
    Click(editor, "white");
    EXPECT_TRUE(Pressed(editor, "auto"));
    Click(editor, "classic");
    Click(editor, "adaptive");
    EXPECT_TRUE(Pressed(editor, "adaptive"));
    ASSERT_EQ(plugin_.setParam("learn", "stop"), 1);
    plugin_.closeWindow();
    ProcessPendingEvents();
    plugin_.exit();
    EXPECT_EQ(Choices(dir_.Read("denoise.par")), Written(1, 1));
}

} // namespace
} // namespace lumisett::denoise
