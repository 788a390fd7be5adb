#include "plugins/denoise/editor/denoise_editor.h"

#include "plugin_common/ui/icon_tile.h"
#include "plugin_common/ui/level_bar.h"
#include "plugin_common/ui/value_field.h"
#include "plugin_common/ui/word_images.h"
#include "plugins/denoise/core/slider_scale.h"
#include "plugins/denoise/editor/noise_scope.h"
#include "plugins/denoise/editor/profile_manager.h"
#include "platform/message.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace lumisett::denoise {
namespace {

constexpr int kEditorMilliseconds = 100;
constexpr int kScopeHeight = 80;
constexpr int kBarHeight = 12;
// Between the profile buttons and Fingerprint.
constexpr int kGroupGap = 10;
// The level accumulator is halved once it holds this many bands, so the bar follows the
// last second or so rather than the whole session.
constexpr std::int32_t kDecayCount = 14;

QSlider* MakeSlider(QWidget* parent, const QString& name) {
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setObjectName(name);
    slider->setRange(0, 100);
    slider->setTickInterval(10);
    slider->setTickPosition(QSlider::TicksBothSides);
    // Position 0 at the top, as the formulas count it; the arrow keys and the wheel then move
    // the handle the way they point (up is towards 0).
    slider->setInvertedAppearance(true);
    slider->setInvertedControls(true);
    slider->setMinimumHeight(130);
    return slider;
}

QLineEdit* ValueField(QWidget* parent, const QString& name) {
    return plugin::MakeValueField(parent, name, {.widestText = QStringLiteral("-20.000"), .padding = 12});
}

QLabel* Legend(QWidget* parent, const QString& word, QColor colour) {
    const QFontMetrics metrics = parent->fontMetrics();
    const int height = metrics.height();
    QPixmap picture(14 + metrics.horizontalAdvance(word) + 2, height);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(parent->font());
    painter.setPen(colour);
    painter.drawLine(0, height / 2, 10, height / 2);
    painter.drawText(QRect(14, 0, picture.width() - 14, height), Qt::AlignVCenter | Qt::AlignLeft, word);
    painter.end();
    auto* label = new QLabel(parent);
    label->setPixmap(picture);
    label->setAccessibleName(word);
    return label;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

DenoiseEditor::DenoiseEditor(QWidget* owner, plugin::EditorSetup setup, DenoiseEffect& effect,
                             std::string statusText)
    : PluginEditor(owner, std::move(setup)), effect_(effect), statusText_(std::move(statusText)) {
    Denoiser& denoiser = effect_.denoiser();

    threshold_ = MakeSlider(this, QStringLiteral("thresholdSlider"));
    reduction_ = MakeSlider(this, QStringLiteral("reductionSlider"));
    thresholdValue_ = ValueField(this, QStringLiteral("thresholdValue"));
    reductionValue_ = ValueField(this, QStringLiteral("reductionValue"));
    auto* sliders = new QGridLayout;
    sliders->addWidget(threshold_, 0, 0, Qt::AlignHCenter);
    sliders->addWidget(reduction_, 0, 1, Qt::AlignHCenter);
    sliders->addWidget(new QLabel(QStringLiteral("threshold"), this), 1, 0, Qt::AlignHCenter);
    sliders->addWidget(new QLabel(QStringLiteral("reduction"), this), 1, 1, Qt::AlignHCenter);
    sliders->addWidget(thresholdValue_, 2, 0);
    sliders->addWidget(reductionValue_, 2, 1);

    // The scope, the bar and the status line share one width, as in the dialog's layout; a
    // scope wider than the 182 display bands leaves its right end black.
    const int width = statusLine()->minimumWidth();
    scope_ = new NoiseScope(this, QSize(width - 2, kScopeHeight), denoiser, effect_.statusWord());
    scope_->setObjectName(QStringLiteral("noiseScope"));
    auto* scopeFrame = new QFrame(this);
    scopeFrame->setFrameShape(QFrame::Box);
    auto* scopeBox = new QVBoxLayout(scopeFrame);
    scopeBox->setContentsMargins(1, 1, 1, 1);
    scopeBox->addWidget(scope_);
    auto* legend = new QHBoxLayout;
    legend->addWidget(Legend(this, QStringLiteral("input"), Qt::red));
    legend->addStretch();
    legend->addWidget(new QLabel(QStringLiteral("noise scope"), this));
    legend->addStretch();
    legend->addWidget(Legend(this, QStringLiteral("noise"), Qt::green));

    bar_ = new plugin::LevelBar(this, QSize(width, kBarHeight));
    bar_->setObjectName(QStringLiteral("noiseBar"));
    AddLevelBar(bar_);
    auto* barLabels = new QHBoxLayout;
    barLabels->addWidget(new QLabel(QStringLiteral("low"), this));
    barLabels->addStretch();
    barLabels->addWidget(new QLabel(QStringLiteral("noise level"), this));
    barLabels->addStretch();
    barLabels->addWidget(new QLabel(QStringLiteral("high"), this));

    auto* right = new QVBoxLayout;
    right->addWidget(scopeFrame);
    right->addLayout(legend);
    right->addWidget(bar_);
    right->addLayout(barLabels);
    right->addWidget(statusLine());

    auto* upper = new QHBoxLayout;
    upper->addLayout(sliders);
    upper->addLayout(right);

    // The method pair has a row of its own above the profiles (the window keeps the width of
    // the scope): any profile works with either method.
    auto* methodRow = new QHBoxLayout;
    const std::array<QString, 2> methods{QStringLiteral("classic"), QStringLiteral("adaptive")};
    static_assert(kClassic == 0 && kAdaptive == 1);
    plugin::AddChoiceButtons(this, methodRow, methods, methodButtons_, [this](int m) { ChooseMethod(m); });
    methodRow->addStretch();

    auto* buttons = new QHBoxLayout;
    const std::array<QString, 4> kinds{QStringLiteral("white"), QStringLiteral("pink"), QStringLiteral("user"),
                                       QStringLiteral("auto")};
    static_assert(kWhite == 0 && kPink == 1 && kUser == 2 && kAuto == 3);
    plugin::AddChoiceButtons(this, buttons, kinds, profileButtons_, [this](int k) { ChooseProfile(k); });
    buttons->addSpacing(kGroupGap);
    fingerprint_ = plugin::MakeImageButton(this, QStringLiteral("Fingerprint"));
    fingerprint_->setObjectName(QStringLiteral("Fingerprint"));
    QPushButton* help = plugin::MakeImageButton(this, QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help"));
    buttons->addWidget(fingerprint_);
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(MakeAboutButton());
    QObject::connect(fingerprint_, &QPushButton::clicked, this, [this] { OpenManager(); });
    QObject::connect(help, &QPushButton::clicked, this, [this] { OpenHelp(); });

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(upper);
    layout->addLayout(methodRow);
    layout->addLayout(buttons);

    scope_->Start();
    bar_->Start();

    // The sliders show the state as it is; a value outside their range (an old record)
    // leaves the slider at its nearest end and the text telling the truth.
    ShowThreshold();
    const float r = denoiser.reduction();
    reduction_->setValue(ReductionPosition(r));
    reductionValue_->setText(Text(ValueText(static_cast<double>(100.0f * r))));
    QObject::connect(threshold_, &QSlider::valueChanged, this, [this] { SlidersMoved(); });
    QObject::connect(reduction_, &QSlider::valueChanged, this, [this] { SlidersMoved(); });

    // Reopening restores the kind chosen before, the user profile included.
    if (!denoiser.recording()) {
        denoiser.SelectProfile(effect_.editorKind());
    }
    UpdateProfileButtons();
    UpdateMethodButtons();

    editorTimer_.setParent(this);
    editorTimer_.setObjectName(QStringLiteral("editorTimer"));
    editorTimer_.setInterval(kEditorMilliseconds);
    QObject::connect(&editorTimer_, &QTimer::timeout, this, [this] { Tick(); });
    editorTimer_.start();
    FinishOpening();
}

void DenoiseEditor::SlidersMoved() {
    const double b = ThresholdDivisor(threshold_->value());
    effect_.SetThreshold(1.0 / b);
    thresholdValue_->setText(Text(ValueText(20.0 * std::log10(b))));
    const int q = reduction_->value();
    effect_.SetReduction(ReductionOf(q));
    reductionValue_->setText(Text(ValueText(100 - q)));
}

void DenoiseEditor::ChooseProfile(std::int32_t kind) {
    Denoiser& denoiser = effect_.denoiser();
    if (!denoiser.recording()) {
        if (kind == kUser && !denoiser.userProfileAvailable()) {
            platform::ShowMessage(kNoUserProfileCaption, kNoUserProfileText);
        } else if (denoiser.SelectProfile(kind)) {
            effect_.RememberKind(kind);
        }
    }
    UpdateProfileButtons();
}

void DenoiseEditor::ChooseMethod(std::int32_t method) {
    effect_.SetMethod(method);
    UpdateMethodButtons();
}

void DenoiseEditor::UpdateMethodButtons() {
    plugin::ShowChoice(methodButtons_, effect_.denoiser().method());
    ShowThreshold();
}

void DenoiseEditor::UpdateProfileButtons() {
    fingerprint_->setFocus();
    plugin::ShowChoice(profileButtons_, effect_.denoiser().profileKind());
    ShowThreshold();
}

// The threshold as it is: a method or profile may have moved it to its default. Setting the
// slider is no choice of the user's, so it does not come back as one.
void DenoiseEditor::ShowThreshold() {
    const double t = effect_.denoiser().threshold();
    const QSignalBlocker quiet(threshold_);
    threshold_->setValue(ThresholdPosition(t));
    thresholdValue_->setText(Text(ValueText(DecibelsOfThreshold(t))));
}

void DenoiseEditor::OpenManager() {
    if (manager_ != nullptr && !manager_->finished()) {
        return;
    }
    manager_ = new ProfileManager(this, effect_, [this] { UpdateProfileButtons(); });
    manager_->show();
    UpdateProfileButtons();
}

void DenoiseEditor::Tick() {
    Denoiser& denoiser = effect_.denoiser();
    const std::int32_t count = denoiser.levelCount().load(std::memory_order_relaxed);
    if (count != 0) {
        const float sum = denoiser.levelSum().load(std::memory_order_relaxed);
        bar_->SetTarget(sum / (static_cast<float>(count) * 30.0f));
        if (count >= kDecayCount) {
            denoiser.levelCount().store(count >> 1, std::memory_order_relaxed);
            denoiser.levelSum().store(sum * 0.5f, std::memory_order_relaxed);
        }
    }
    if (statusPending_) {
        statusPending_ = false;
        ShowStatus(statusText_);
    }
}

void DenoiseEditor::StopOwnTimers() {
    editorTimer_.stop();
    scope_->Stop();
    // The manager closes through its own path (a running recording is stopped), so that the
    // Fingerprint button can open it again when the editor comes back.
    if (manager_ != nullptr) {
        manager_->Finish();
        delete manager_.data();
    }
}

QIcon DenoiseIcon() {
    QPixmap pixmap = plugin::IconTile(QColor(20, 28, 40));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF trace;
    for (int x = 4; x <= 28; ++x) {
        const double rough = x < 16 ? ((x * 7) % 5 - 2) * 1.2 : 0.0;
        trace << QPointF(x, 16 - 6 * std::sin((x - 4) / 24.0 * 6.283) + rough);
    }
    painter.setPen(QPen(QColor(0, 220, 120), 1.8));
    painter.drawPolyline(trace);
    return QIcon(pixmap);
}

} // namespace lumisett::denoise
