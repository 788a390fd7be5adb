// The FFT Properties window under the offscreen platform, wired to the real settings control.

#include "host/chain/spectral_settings.h"
#include "host/ui/fft_properties_window.h"

#include "tests/plugin_common/qt_test_application.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lumisett::host::ui {
namespace {

using Setups = std::vector<std::pair<int32_t, float>>;

// settings and controls are declared before control, so they are built first, as the control's
// constructor receives them. Every (k, v) the control passes to its callback is appended to
// setups.
class FftPropertiesWindowTest : public testing::Test {
protected:
    FftPropertiesWindowTest()
        : control(settings, controls, [this](int32_t k, float v) { setups.emplace_back(k, v); }) {}

    // Finds a size button by its label. When none matches it records a failure and returns
    // nullptr, so the caller's dereference will crash.
    QRadioButton* SizeButton(FftPropertiesWindow& window, const QString& text) {
        for (QRadioButton* button : window.findChildren<QRadioButton*>()) {
            if (button->text() == text) return button;
        }
        ADD_FAILURE() << "no size button " << text.toStdString();
        return nullptr;
    }

    HostSettings settings; // device buffer 4096 pairs, N = 2048, v = 0.5
    ChainControls controls;
    Setups setups;
    SpectralSettingsControl control;
};

TEST_F(FftPropertiesWindowTest, RefusesATooLargeSizeAndPassesOverlapAndMonoOn) {
    FftPropertiesWindow window(control);
    window.show();
    test::ProcessPendingEvents();
    EXPECT_EQ(window.windowTitle(), QStringLiteral(" FFT Properties"));
    for (const char* caption : {"Blocksize", "Overlap"}) {
        auto* image = window.findChild<QLabel*>(caption);
        ASSERT_NE(image, nullptr) << caption;
        EXPECT_FALSE(image->pixmap().isNull()) << caption;
    }
    auto* slider = window.findChild<QSlider*>();
    auto* field = window.findChild<QLineEdit*>();
    auto* mono = window.findChild<QCheckBox*>();
    ASSERT_TRUE(slider && field && mono);
    EXPECT_TRUE(SizeButton(window, "2048")->isChecked());
    // The slider runs 0 to 1000 and is inverted: overlap = 1 − value / 1000, so 0.5 gives 500 and
    // 900 gives 0.1.
    EXPECT_EQ(slider->value(), 500);
    EXPECT_EQ(field->text(), QStringLiteral(" 50%"));
    EXPECT_TRUE(field->isReadOnly());

    SizeButton(window, "8192")->click(); // larger than the device buffer: snaps back
    EXPECT_TRUE(SizeButton(window, "2048")->isChecked());
    EXPECT_FALSE(SizeButton(window, "8192")->isChecked());
    // halfTransform is half the chosen size: the 2048 button holds 1024 and 512 holds 256.
    EXPECT_EQ(settings.halfTransform, 1024);

    SizeButton(window, "512")->click();
    EXPECT_TRUE(SizeButton(window, "512")->isChecked());
    EXPECT_EQ(settings.halfTransform, 256);

    slider->setValue(900);
    EXPECT_EQ(settings.overlap, 0.1f);
    EXPECT_EQ(field->text(), QStringLiteral(" 10%"));
    // Even the refused 8192 click produced one callback, carrying the restored size 1024 with the
    // old overlap.
    EXPECT_EQ(setups, (Setups{{1024, 0.5f}, {256, 0.5f}, {256, 0.1f}}));

    mono->click();
    EXPECT_EQ(settings.spectralMono, 1);
    // The checkbox sets both the stored setting and the atomic flag in controls.
    EXPECT_TRUE(controls.spectralMono.load());

    window.close();
    test::ProcessPendingEvents();
    EXPECT_FALSE(window.isVisible());
}

// 100 % overlap is at the top: the up arrow and the wheel turned up move the handle up.
TEST_F(FftPropertiesWindowTest, ArrowsAndTheWheelMoveTheOverlapHandleTheWayTheyPoint) {
    FftPropertiesWindow window(control);
    window.show();
    test::ProcessPendingEvents();
    auto* slider = window.findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    const int start = slider->value();
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(slider, &up);
    // Because the slider is inverted, the up key lowers its value and so raises the overlap.
    EXPECT_LT(slider->value(), start);
    const int afterKey = slider->value();
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    // An angle delta of (0, 120) is one wheel notch upward.
    QWheelEvent wheelUp(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheelUp);
    EXPECT_LT(slider->value(), afterKey);
    EXPECT_GT(settings.overlap, 0.5f) << "up is towards the whole frame";
}

TEST_F(FftPropertiesWindowTest, ShowsSettingsChangedElsewhere) {
    FftPropertiesWindow window(control);
    // The I/O Options lowered the device buffer and K with it.
    settings.halfTransform = 512;
    settings.overlap = 1.0f;
    // The window is never shown; ShowCurrentSettings only reads settings into the widgets.
    window.ShowCurrentSettings();
    EXPECT_TRUE(SizeButton(window, "1024")->isChecked());
    EXPECT_EQ(window.findChild<QSlider*>()->value(), 0);
    // The field pads to four characters, so 50 % reads " 50%" while 100 % fills the width with no
    // leading space.
    EXPECT_EQ(window.findChild<QLineEdit*>()->text(), QStringLiteral("100%"));
    EXPECT_TRUE(setups.empty()); // showing changes nothing
}

} // namespace
} // namespace lumisett::host::ui
