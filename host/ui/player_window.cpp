/*
 * Builds the player window for file playback: a row of transport, pause, marker, loop and END
 * buttons, a speed slider, and a position slider with elapsed and total times over an information
 * line. Each control hands its action to PlayerWindowLogic and shows the text or state the logic
 * returns, so the widgets hold no playback state of their own. A 100 ms timer runs Tick, which
 * moves the elapsed field and the position slider and reports read errors. Closing by END, the
 * close box or Escape all goes through reject, which stops the timer, raises the engine's stop
 * request and calls onEnd.
 */
#include "host/ui/player_window.h"

#include "host/engine/audio_engine.h"
#include "host/session/host_messages.h"
#include "host/settings/message_codes.h"
#include "host/ui/host_images.h"
#include "host/ui/window_placement.h"
#include "plugin_common/ui/word_images.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace lumisett::host::ui {
namespace {

constexpr int kTickMilliseconds = 100;
// These six buttons share one exclusive group whose ids are the enum values, so transportButton
// can cast an id back to its button.
constexpr std::array kGroupButtons = {TransportButton::Play,   TransportButton::Cue,
                                      TransportButton::Back16, TransportButton::Back4,
                                      TransportButton::Forward4, TransportButton::Forward16};

QLineEdit* ReadOnlyField(QWidget* parent, const QString& text, int characters) {
    auto* field = new QLineEdit(text, parent);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setAlignment(Qt::AlignCenter);
    // The width is the advance of `characters` zeros plus 12 pixels, so the field keeps its size
    // as the digits change.
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QString(characters, '0')) + 12);
    return field;
}

QLabel* SmallLabel(QWidget* parent, const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = new QLabel(text, parent);
    // Vertical centring is always added to whatever horizontal alignment the caller asks for.
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

PlayerWindow::PlayerWindow(Transport& transport, AudioEngine& engine, const AudioSource& source,
                           const std::string& path, QWidget* owner, std::function<void()> onEnd)
    : QDialog(owner), logic_(transport, source, path), engine_(engine), onEnd_(std::move(onEnd)) {
    setWindowTitle(kPlayerTitle);
    setWindowIcon(ProgramIcon());
    // The window deletes itself once closed, and the owner's QPointer to it then reads null.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(BuildButtons());
    layout->addLayout(BuildSpeed());
    layout->addLayout(BuildPosition());
    information_ = new QLabel(QString::fromStdString(logic_.informationLine()), this);
    information_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(information_);

    // Ticks start with construction, not with the first show, and only reject stops them.
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start(kTickMilliseconds);
}

QLayout* PlayerWindow::BuildButtons() {
    auto* row = new QHBoxLayout;
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (TransportButton which : kGroupButtons) {
        QPushButton* button = MakeHoldingButton(this, TransportButtonWord(which));
        group_->addButton(button, static_cast<int>(which));
        row->addWidget(button);
    }
    transportButton(logic_.pressed())->setChecked(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        logic_.Press(static_cast<TransportButton>(id));
        // The logic decides which button stays down, which may not be the one clicked, so the
        // check mark is set from pressed() after every Press.
        transportButton(logic_.pressed())->setChecked(true);
    });
    row->addSpacing(8);

    pause_ = plugin::MakeImageButton(this, kPauseWord);
    connect(pause_, &QPushButton::clicked, this, [this] {
        logic_.PauseButton();
        // The pause button's face follows the logic's state at once rather than waiting for the
        // next tick.
        ShowPauseFace();
    });
    row->addWidget(pause_);
    for (int index = 0; index < 2; ++index) {
        QPushButton* marker = plugin::MakeImageButton(this, index == 0 ? "m1" : "m2");
        markerFields_[static_cast<std::size_t>(index)] = ReadOnlyField(this, "00:00", 6);
        connect(marker, &QPushButton::clicked, this, [this, index] {
            // SetMarker returns the time text the marker now holds.
            markerField(index)->setText(QString::fromStdString(logic_.SetMarker(index)));
        });
        row->addWidget(marker);
        row->addWidget(markerFields_[static_cast<std::size_t>(index)]);
    }
    loop_ = MakeHoldingButton(this, "loop");
    // The checked state comes from the logic's toggle result, not from Qt's own toggle on click.
    connect(loop_, &QPushButton::clicked, this, [this] { loop_->setChecked(logic_.ToggleLoop()); });
    row->addWidget(loop_);
    row->addSpacing(8);
    QPushButton* end = plugin::MakeImageButton(this, "END");
    // END takes the same path as the close box, so the stop request and onEnd are never skipped.
    connect(end, &QPushButton::clicked, this, [this] { reject(); });
    row->addWidget(end);
    return row;
}

QLayout* PlayerWindow::BuildSpeed() {
    auto* row = new QHBoxLayout;
    speedSlider_ = new QSlider(Qt::Horizontal, this);
    speedSlider_->setObjectName("speed");
    // Over 0..1000, ticks every 125 give eight steps between the -2 and +2 labels.
    speedSlider_->setRange(0, 1000);
    speedSlider_->setTickInterval(125);
    speedSlider_->setTickPosition(QSlider::TicksBelow);
    speedSlider_->setValue(PlayerWindowLogic::kInitialSpeedSlider);
    speedField_ = ReadOnlyField(this, QString::fromStdString(logic_.speedText()), 6);
    connect(speedSlider_, &QSlider::valueChanged, this, [this](int value) {
        speedField_->setText(QString::fromStdString(logic_.MoveSpeedSlider(value)));
    });
    row->addWidget(SmallLabel(this, "speed"));
    row->addWidget(SmallLabel(this, "-2", Qt::AlignRight));
    row->addWidget(speedSlider_, 1);
    row->addWidget(SmallLabel(this, "+2"));
    row->addWidget(speedField_);
    return row;
}

QLayout* PlayerWindow::BuildPosition() {
    auto* grid = new QGridLayout;
    elapsed_ = ReadOnlyField(this, "00:00", 6);
    position_ = new QSlider(Qt::Horizontal, this);
    position_->setObjectName("position");
    // A page step of 100 moves the position by one tenth of the range.
    position_->setRange(0, 1000);
    position_->setPageStep(100);
    position_->setTickInterval(100);
    position_->setTickPosition(QSlider::TicksBelow);
    // A drag acts when it is let go; clicks on the groove and keys act at once.
    connect(position_, &QSlider::sliderReleased, this, [this] { PositionSliderMoved(position_->value()); });
    connect(position_, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove is left out so that a drag acts only on release. For page, step and jump
        // actions the value has not been updated yet when this signal fires, so sliderPosition is
        // read instead.
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction) {
            PositionSliderMoved(position_->sliderPosition());
        }
    });
    total_ = SmallLabel(this, QString::fromStdString(logic_.totalText()), Qt::AlignRight);
    total_->setObjectName("total");
    auto* under = new QHBoxLayout;
    under->addWidget(SmallLabel(this, "00:00"));
    under->addStretch(1);
    QLabel* half = SmallLabel(this, QString::fromStdString(logic_.halfText()), Qt::AlignHCenter);
    half->setObjectName("half");
    under->addWidget(half);
    under->addStretch(1);
    under->addWidget(total_);
    grid->addWidget(elapsed_, 0, 0);
    grid->addWidget(SmallLabel(this, "min : sek", Qt::AlignHCenter), 1, 0);
    grid->addWidget(position_, 0, 1);
    grid->addLayout(under, 1, 1);
    grid->setColumnStretch(1, 1);
    return grid;
}

QPushButton* PlayerWindow::button(const QString& word) const {
    // The lookup is by object name, and the pause button's name follows its current face.
    return findChild<QPushButton*>(word);
}

QPushButton* PlayerWindow::transportButton(TransportButton which) const {
    return static_cast<QPushButton*>(group_->button(static_cast<int>(which)));
}

void PlayerWindow::PositionSliderMoved(int position) {
    // The logic returns the place it settled on, and that place replaces the raw one on the
    // slider.
    const int shown = logic_.MovePositionSlider(position);
    position_->setSliderPosition(shown);
    // The new place is shown at once, also while paused, when the ticks leave the fields alone
    // (it is heard at the resume).
    elapsed_->setText(QString::fromStdString(logic_.elapsedText()));
}

void PlayerWindow::ShowPauseFace() {
    const QString face = logic_.pauseFace();
    // This early return keeps each tick from reloading the same image.
    if (pause_->objectName() == face) {
        return;
    }
    const QPixmap image = plugin::ButtonFace(face);
    pause_->setIcon(QIcon(image));
    pause_->setIconSize(image.size());
    // Storing the face in the object name lets button(face) find the pause button and makes the
    // comparison above work.
    pause_->setObjectName(face);
    pause_->setAccessibleName(face);
}

void PlayerWindow::Tick() {
    const PlayerTickResult result = logic_.Tick();
    // A read error is reported on every tick in which the logic flags it.
    if (result.readError) {
        ShowHostMessage(CodeOf(MessageCode::ReadError));
    }
    ShowPauseFace();
    // Once the end has been heard, the fields update even while paused.
    if (result.paused && !result.endHeard) {
        return; // the fields keep what they showed when the pause began
    }
    elapsed_->setText(QString::fromStdString(result.elapsed));
    // The slider is not moved while the user holds it, so a drag is not undone before its release.
    if (!position_->isSliderDown()) {
        position_->setValue(result.sliderPosition);
    }
}

// Once, when first shown: aside and below the main window (StepAsideBelowOwner).
void PlayerWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later shows, such as after a minimise, leave the window where the user put it.
    if (placed_) {
        return;
    }
    placed_ = true;
    StepAsideBelowOwner(*this);
}

void PlayerWindow::reject() {
    // The timer is stopped first so that no tick runs during or after teardown.
    timer_.stop();
    engine_.stopRequest() = true; // the main window's tick stops playback
    if (onEnd_) {
        // onEnd may be empty, and it runs after the stop request is set.
        onEnd_();
    }
    QDialog::reject();
}

} // namespace lumisett::host::ui
