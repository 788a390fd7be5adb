// The built plug-in, loaded the way the host loads it: a private copy of hilofilt.so with its
// descriptor and help file in a temporary folder, so its parameter file lands there.

#include "plugin_common/effect_api.h"
#include "platform/dynamic_library.h"
#include "plugins/hilofilt/core/graph_geometry.h"
#include "plugins/hilofilt/core/response_table.h"

#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/loaded_plugin.h"

#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace lumisett::hilofilt {
namespace {

using test::ProcessPendingEvents;

const QString kTitle = QStringLiteral("High- Lowpass 2.1");
// The noise value for a gain of 1, which every one of the noise table's 4096 entries holds once
// the filter is flat.
constexpr float kReferenceNoise = static_cast<float>(1.0 / 46341.0);

// Reads four bytes at `at` in the machine's byte order; the caller keeps at + 4 within the string.
// memcpy avoids an unaligned or type-punned load.
std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Takes the bits as they are, so a value read back compares exactly with the float that was put
// there.
float F32(const std::string& bytes, std::size_t at) {
    return std::bit_cast<float>(U32(bytes, at));
}

// Overwrites four bytes in place; the string must already be long enough, as the 48-byte records
// here are.
void PutF32(std::string& bytes, std::size_t at, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    std::memcpy(bytes.data() + at, &bits, 4);
}

// A record as the plug-in writes it: magic, reserved, four parameters, rectangle.
std::string Record(float hpHz, float hpSlope, float lpHz, float lpSlope) {
    // Zero-filled: bytes 4 to 15 stay zero, and so does the rectangle at 32 to 47, four 32-bit
    // integers.
    std::string bytes(48, '\0');
    const std::uint32_t magic = 0x26031970;
    std::memcpy(bytes.data(), &magic, 4);
    PutF32(bytes, 16, hpHz);
    PutF32(bytes, 20, hpSlope);
    PutF32(bytes, 24, lpHz);
    PutF32(bytes, 28, lpSlope);
    return bytes;
}

// The expected table comes from the same core routine, so tests compare with exact equality and no
// tolerance.
std::vector<float> Response(const FilterParameters& p, std::int32_t rate, std::int32_t bins) {
    std::vector<float> h(static_cast<std::size_t>(bins));
    BuildResponse(p, rate, bins, h.data());
    return h;
}

class LoadedHilofilt : public test::LoadedPluginTest {
protected:
    LoadedHilofilt() : LoadedPluginTest("hilofilt", {"GetNoiseTab", "SetEffectParam"}) {}

    // The table a frame meets: the left gain row of a frame of ones after DoEffect.
    std::vector<float> Applied(std::int32_t rate = 44100, std::int32_t bins = 2048) {
        // Every row of the frame is multiplied element by element by the gain table, so a frame of
        // ones turns each row into the table itself. Returning the second row gives h[0..bins).
        std::vector<float> frame(4 * static_cast<std::size_t>(bins), 1.0f);
        plugin_.doEffect(rate, 3, bins, nullptr, frame.data());
        return {frame.begin() + bins, frame.begin() + 2 * bins};
    }

    static void Mouse(QWidget* widget, QEvent::Type type, QPoint at) {
        // Press and move report the left button held, as in a drag; release reports none held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        // sendEvent delivers at once, so the next Applied already sees the new parameters without
        // running the event loop.
        QApplication::sendEvent(widget, &event);
    }
};

TEST_F(LoadedHilofilt, FiltersAtTheDefaultsAndOffersItsNoiseTable) {
    // Init returns what the plug-in reported. No parameter file exists in the new folder, so both
    // the invalid-file text and the error line appear.
    const std::string said = Init();
    ASSERT_NE(descriptor_, nullptr);
    EXPECT_NE(said.find("The parameter File is invalid"), std::string::npos) << said; // none yet
    EXPECT_NE(said.find(" Parameter file error:"), std::string::npos) << said;

    double* reference = nullptr;
    float* table = plugin_.noiseTab(&reference);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(*reference, 1.0);
    EXPECT_EQ(plugin_.openEffect(4096), 1);
    const auto h = Applied();
    EXPECT_EQ(h, Response(kDefaultParameters, 44100, 2048));
    // The table has two rows of 2048 entries (4096 in all), and each entry is NoiseValue of the
    // gain at the same bin. table[2048 + 2047] is the last bin of the second row.
    EXPECT_EQ(table[1], NoiseValue(h[1]));
    EXPECT_EQ(table[2048 + 2047], NoiseValue(h[2047]));

    // Mask 0: the frame passes as it came.
    std::vector<float> frame(4 * 2048, 0.5f);
    // With mask 0 no row is scaled, so the 0.5 values pass through untouched.
    plugin_.doEffect(44100, 0, 2048, nullptr, frame.data());
    EXPECT_EQ(frame, std::vector<float>(4 * 2048, 0.5f));
    plugin_.closeEffect();

    // The table and the reference pointer outlive closeEffect, and the same pointers come back. A
    // null out-pointer is accepted.
    double* again = nullptr;
    EXPECT_EQ(plugin_.noiseTab(&again), table);
    EXPECT_EQ(again, reference);
    EXPECT_EQ(plugin_.noiseTab(nullptr), table);
    plugin_.exit();
}

TEST_F(LoadedHilofilt, TheRecordKeepsTheParametersAndWhatItDoesNotKnow) {
    Init();
    // setParam returns 1 for an accepted key and value. exit then writes all four values into the
    // 48-byte record checked below.
    ASSERT_EQ(plugin_.setParam("hp_freq", "45.5"), 1);
    ASSERT_EQ(plugin_.setParam("hp_slope", "18"), 1);
    ASSERT_EQ(plugin_.setParam("lp_freq", "9000"), 1);
    ASSERT_EQ(plugin_.setParam("lp_slope", "6"), 1);
    plugin_.exit();
    std::string record = dir_.Read("hilofilt.par");
    ASSERT_EQ(record.size(), 48u);
    EXPECT_EQ(U32(record, 0), 0x26031970u);
    EXPECT_EQ(F32(record, 16), 45.5f);
    EXPECT_EQ(F32(record, 20), 18.0f);
    EXPECT_EQ(F32(record, 24), 9000.0f);
    EXPECT_EQ(F32(record, 28), 6.0f);

    // Read back as it is at the ends of the editor's ranges; the reserved bytes survive.
    record = Record(20.0f, 24.0f, 20000.0f, 0.0f);
    record[5] = 'r';
    dir_.Write("hilofilt.par", record);
    // Reload before Init, so the plug-in starts from the file just written.
    Reload();
    EXPECT_EQ(Init(), "") << "a valid file says nothing";
    EXPECT_EQ(Applied(), Response({20.0f, 24.0f, 20000.0f, 0.0f}, 44100, 2048));
    plugin_.exit();
    EXPECT_EQ(dir_.Read("hilofilt.par"), record);
}

// Each parameter at values neither the editor nor a key produces: the file is reported like
// an invalid one, that parameter takes its default and every other byte is saved back as read.
TEST_F(LoadedHilofilt, ParametersOutsideTheEditorsRangesFallBackToTheirDefaultsWithTheMessage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const FilterParameters edited{50.0f, 6.0f, 9000.0f, 18.0f};
    std::string base = Record(edited.highPassHz, edited.highPassSlope, edited.lowPassHz, edited.lowPassSlope);
    // Exactly twelve characters, filling the reserved bytes 4 to 15. With the rectangle at 32,
    // every byte outside the parameters is non-zero and must come back unchanged.
    base.replace(4, 12, "twelve bytes");
    const std::int32_t rect[] = {10, 20, 410, 320};
    std::memcpy(base.data() + 32, rect, sizeof rect);
    struct Case {
        const char* what;
        std::size_t offset;
        float FilterParameters::*field;
        std::vector<float> outside;
        std::vector<float> inside;
    };
    // Outside values cover NaN, both infinities, a huge value, negatives, zero and values just
    // past each end. Inside values are the two ends themselves, which must load without a message.
    const Case cases[] = {
        {"high-pass corner", 16, &FilterParameters::highPassHz, {nan, inf, -inf, 1e30f, -30, 0, 19.99f, 180.01f},
         {20, 180}},
        {"high-pass slope", 20, &FilterParameters::highPassSlope, {nan, inf, -inf, 1e30f, -1, 24.01f}, {0, 24}},
        {"low-pass corner", 24, &FilterParameters::lowPassHz, {nan, inf, -inf, 1e30f, -1, 0, 1999, 20001},
         {2000, 20000}},
        {"low-pass slope", 28, &FilterParameters::lowPassSlope, {nan, inf, -inf, 1e30f, -1, 24.01f}, {0, 24}},
    };
    for (const Case& c : cases) {
        for (const bool inside : {false, true}) {
            for (const float value : inside ? c.inside : c.outside) {
                SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(value));
                std::string file = base;
                PutF32(file, c.offset, value);
                dir_.Write("hilofilt.par", file);
                Reload();
                const std::string said = Init();
                EXPECT_EQ(test::Occurrences(said, " Parameter file error:"), inside ? 0 : 1) << said;
                FilterParameters used = edited;
                // For example, a high-pass corner of 19.99 yields one error line, and used becomes
                // {30, 6, 9000, 18}. Only offset 16 changes in the saved file, to 30.
                used.*c.field = inside ? value : kDefaultParameters.*c.field;
                EXPECT_EQ(Applied(), Response(used, 44100, 2048));
                plugin_.exit();
                std::string saved = file;
                PutF32(saved, c.offset, used.*c.field);
                EXPECT_EQ(dir_.Read("hilofilt.par"), saved);
            }
        }
    }
}

// What the keys and "Flat" set at the ends of their ranges is saved as a file the next start
// takes without a word.
TEST_F(LoadedHilofilt, TheKeysEndsAreSavedAsAValidFile) {
    using Keys = std::vector<std::pair<const char*, const char*>>;
    // The first two sets put each key at opposite ends of its range; the third sets only flat.
    for (const Keys& keys : {Keys{{"hp_freq", "20"}, {"hp_slope", "0"}, {"lp_freq", "2000"}, {"lp_slope", "24"}},
                             Keys{{"hp_freq", "180"}, {"hp_slope", "24"}, {"lp_freq", "20000"}, {"lp_slope", "0"}},
                             Keys{{"flat", "1"}}}) {
        Reload();
        Init();
        for (const auto& [key, value] : keys) {
            ASSERT_EQ(plugin_.setParam(key, value), 1) << key << "=" << value;
        }
        // Written at exit, then read at the next start with no message. Written again at the
        // following exit, it must come out as the same bytes.
        plugin_.exit();
        const std::string saved = dir_.Read("hilofilt.par");
        Reload();
        EXPECT_EQ(Init(), "") << keys.front().first << "=" << keys.front().second;
        plugin_.exit();
        EXPECT_EQ(dir_.Read("hilofilt.par"), saved);
    }
}

// A low-pass slope of 1e30 once silenced everything above the corner: it loads as its default
// of 12 dB per octave, so the octave above the corner is taken down, not cut off.
TEST_F(LoadedHilofilt, AHugeSlopeInTheFileNeitherSilencesTheStopBandNorThePassBand) {
    std::string file = Record(50.0f, 6.0f, 9000.0f, 6.0f);
    PutF32(file, 28, 1e30f);
    dir_.Write("hilofilt.par", file);
    Init();
    ASSERT_NE(descriptor_, nullptr);
    // The slope read as 1e30 is replaced by 12, so the table equals the one for {50, 6, 9000, 12}.
    const std::vector<float> gains = Applied(44100, 2048);
    EXPECT_EQ(gains, Response({50.0f, 6.0f, 9000.0f, 12.0f}, 44100, 2048));
    for (const double hz : {500.0, 3000.0, 12000.0, 18000.0}) {
        // 22050 Hz spread over 2048 bins, truncated. For example, 12000 Hz gives 1114.5, so bin
        // 1114, and 500 Hz gives bin 46.
        const auto bin = static_cast<std::size_t>(hz / 22050.0 * 2048);
        // Below the 9 kHz corner the gain stays near 1; above it the gain falls but stays above
        // 0.2.
        EXPECT_GT(gains[bin], hz < 9000 ? 0.9f : 0.2f) << hz << " Hz";
    }
    plugin_.exit();
}

TEST_F(LoadedHilofilt, AnInvalidFileGivesTheMessageAndTheDefaults) {
    // 49 bytes, a changed first magic byte, 47 zero bytes and an empty file: each must be
    // rejected.
    std::string tooLong = Record(100.0f, 6.0f, 5000.0f, 6.0f) + "x";
    std::string wrongMagic = Record(100.0f, 6.0f, 5000.0f, 6.0f);
    wrongMagic[0] = 0x71;
    for (const std::string& bytes : {tooLong, wrongMagic, std::string(47, '\0'), std::string()}) {
        dir_.Write("hilofilt.par", bytes);
        Reload();
        const std::string said = Init();
        EXPECT_NE(said.find("The parameter File is invalid"), std::string::npos) << bytes.size() << " bytes";
        EXPECT_EQ(Applied(), Response(kDefaultParameters, 44100, 2048)) << bytes.size() << " bytes";
        plugin_.exit();
        const std::string written = dir_.Read("hilofilt.par");
        // exit writes a full 48-byte record with the default corners, 30 Hz and 13000 Hz, in place
        // of what was read.
        ASSERT_EQ(written.size(), 48u);
        EXPECT_EQ(F32(written, 16), 30.0f);
        EXPECT_EQ(F32(written, 24), 13000.0f);
    }
    // A valid record whose values cannot make a table: each such value takes its default.
    dir_.Write("hilofilt.par", Record(std::nanf(""), 6.0f, -5.0f, 6.0f));
    Reload();
    Init();
    EXPECT_EQ(Applied(), Response({30.0f, 6.0f, 13000.0f, 6.0f}, 44100, 2048));
    plugin_.exit();
}

TEST_F(LoadedHilofilt, HeadlessKeysChangeTheTableAndRefuseWhatTheEditorWouldNotSet) {
    Init();
    struct Case {
        const char* key;
        const char* value;
        int accepted;
    };
    // The accepted values are the range ends. Values past an end, non-numbers, flat with anything
    // but "1", unknown keys and persist other than 0 are refused with 0.
    const Case cases[] = {
        {"hp_freq", "180", 1}, {"hp_freq", "200", 0}, {"hp_slope", "24", 1}, {"hp_slope", "25", 0},
        {"lp_freq", "2000", 1}, {"lp_freq", "25000", 0}, {"lp_slope", "0", 1}, {"lp_slope", "x", 0},
        {"flat", "yes", 0}, {"width", "3", 0}, {"persist", "0", 1}, {"persist", "2", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plugin_.setParam(c.key, c.value), c.accepted) << c.key << "=" << c.value;
    }
    EXPECT_EQ(plugin_.setParam(nullptr, "1"), 0);
    EXPECT_EQ(plugin_.setParam("flat", nullptr), 0);
    // Refused settings change nothing, so the table reflects only the last accepted value for each
    // key.
    EXPECT_EQ(Applied(), Response({180.0f, 24.0f, 2000.0f, 0.0f}, 44100, 2048));
    ASSERT_EQ(plugin_.setParam("flat", "1"), 1);
    EXPECT_EQ(Applied(), std::vector<float>(2048, 1.0f));
    float* noise = plugin_.noiseTab(nullptr);
    EXPECT_EQ(std::vector<float>(noise, noise + 4096), std::vector<float>(4096, kReferenceNoise));
    plugin_.exit();
    // After persist=0, exit writes no parameter file.
    EXPECT_FALSE(dir_.Exists("hilofilt.par")) << "persist=0 writes nothing";
}

TEST_F(LoadedHilofilt, TheEditorDragsTheHandlesAndFlattensTheFilterAtOnce) {
    Init();
    // Keeps this test from writing a parameter file at exit.
    plugin_.setParam("persist", "0");
    QWidget* editor = OpenEditor(kTitle);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(OpenEditor(kTitle), nullptr) << "a second open makes no second window";
    auto* graph = editor->findChild<QWidget*>(QStringLiteral("responseGraph"));
    ASSERT_NE(graph, nullptr);
    bool aboutFound = false;
    for (QAction* action : editor->actions()) {
        aboutFound = aboutFound || action->text() == QStringLiteral("About low- highpass...");
    }
    EXPECT_TRUE(aboutFound);
    auto* timer = editor->findChild<QTimer*>(QStringLiteral("statusTimer"));
    ASSERT_NE(timer, nullptr);
    // Emits the timer's signal synchronously, so the status line is filled without waiting for the
    // interval.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    // findChild returns the first line edit found under the editor.
    EXPECT_EQ(editor->findChild<QLineEdit*>()->text().trimmed(), QStringLiteral("spectral high-pass and low-pass filter"));

    // The high-pass handle for the defaults, dragged to the top of its range's far end: 180 Hz
    // and slope 0, so the first elements pass at 1 while the low-pass stays.
    const GraphGeometry geometry(graph->width(), graph->height());
    const GraphPoint hp = HighPassHandle(geometry, kDefaultParameters);
    // The press lands a pixel right and two pixels above the handle and still picks it up.
    Mouse(graph, QEvent::MouseButtonPress, QPoint(hp.x + 1, hp.y - 2));
    // A point right of and above the graph. The drag is held at the range ends, 180 Hz and slope
    // 0, while the low-pass keeps its defaults.
    Mouse(graph, QEvent::MouseMove, QPoint(geometry.width() + 50, -30));
    auto h = Applied();
    EXPECT_EQ(h, Response({180.0f, 0.0f, 13000.0f, 12.0f}, 44100, 2048));
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(0, 0));
    // The release ends the drag, so a later move with no press leaves the table as it was.
    Mouse(graph, QEvent::MouseMove, QPoint(hp.x, hp.y + 40));
    EXPECT_EQ(Applied(), h) << "after the release a move changes nothing";

    auto* flat = editor->findChild<QPushButton*>(QStringLiteral("Flat"));
    ASSERT_NE(flat, nullptr);
    flat->click();
    // The click acts at once: the table is all ones and the noise table is at the reference line,
    // with no event processing in between.
    EXPECT_EQ(Applied(), std::vector<float>(2048, 1.0f));
    float* noise = plugin_.noiseTab(nullptr);
    EXPECT_EQ(std::vector<float>(noise, noise + 4096), std::vector<float>(4096, kReferenceNoise));
    plugin_.closeWindow();
    ProcessPendingEvents();
    // A second close after the window has gone must not fail.
    plugin_.closeWindow(); // harmless when closed
    plugin_.exit();
}

// An analyzer that is loaded hears DenoClose when the filter exits; none is ever loaded for it.
TEST_F(LoadedHilofilt, ExitTellsALoadedAnalyzerAndNeverLoadsOne) {
    Init();
    plugin_.setParam("persist", "0");
    plugin_.exit();
    // No library with that name was loaded in the process by exit.
    EXPECT_EQ(platform::DynamicLibrary::FindLoaded("analyzer.so"), nullptr);

    // The host loads every plug-in from the one program directory: the analyzer sits beside us.
    dir_.CopyIn(std::string(LUMISETT_TEST_BINARY_DIR) + "hilofilt_fake_analyzer/analyzer.so", "analyzer.so");
    std::string error;
    // Opening the copy in the program folder loads it into the process before the filter starts,
    // and keeps it loaded to the end of the test.
    auto analyzer = platform::DynamicLibrary::Open(dir_.File("analyzer.so"), &error);
    ASSERT_NE(analyzer, nullptr) << error;
    auto calls = analyzer->Function<int (*)()>("FakeAnalyzerDenoCloseCalls");
    ASSERT_NE(calls, nullptr);
    Reload();
    Init();
    plugin_.setParam("persist", "0");
    // The counter exported by the fake analyzer stays 0 until exit, then shows exactly one call.
    EXPECT_EQ(calls(), 0);
    plugin_.exit();
    EXPECT_EQ(calls(), 1);
}

} // namespace
} // namespace lumisett::hilofilt
