/*
 * Builds the hum and rumble editor window: rumble and hum controls on the left, and on the right
 * the response graph, the hum found, the status line and the Help and About buttons. Each control
 * move goes through Change. Change edits one field of a settings snapshot, stores it, and redraws
 * every control through ShowValues. ShowValues blocks the controls' signals, so showing values
 * never writes them back. A timer calls Tick, which redraws when the stored settings differ from
 * shown_ and refreshes the hum reading and graph. DehumIcon paints the plug-in icon.
 */
#include "plugins/dehum/editor/dehum_editor.h"

#include "plugin_common/ui/value_field.h"
#include "plugin_common/ui/word_images.h"
#include "plugins/dehum/core/editor_math.h"
#include "plugins/dehum/core/rumble_design.h"
#include "plugins/dehum/editor/response_graph.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace lumisett::dehum {
namespace {

// Tick period: the settings and the hum reading are polled ten times a second.
constexpr int kEditorMilliseconds = 100;
// The mains buttons, in their order: the values the settings hold for them.
constexpr std::array<std::int32_t, 3> kMainsChoices = {kMainsAuto, 50, 60};

// Dialog units of the window's font, in pixels: a quarter of the mean letter width across,
// an eighth of the letter height down.
QSize DialogUnits(const QWidget* widget, int across, int down) {
    // Each size is multiplied before dividing, so the integer rounding happens once. For example,
    // with a mean letter width of 8 and a height of 16, DialogUnits(w, 200, 90) gives 400 × 180
    // pixels.
    const QFontMetrics metrics = widget->fontMetrics();
    return {across * metrics.averageCharWidth() / 4, down * metrics.height() / 8};
}

QSlider* Slider(QWidget* parent, const QString& name, int low, int high) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(low, high);
    // 90 dialog units across, for example 180 pixels with a mean letter width of 8, so the slider
    // widens with the font.
    slider->setMinimumWidth(DialogUnits(parent, 90, 0).width());
    return slider;
}

QLineEdit* ValueField(QWidget* parent, const QString& name, const char* widest) {
    // The widest sample text sizes the field so that its longest figure fits.
    return plugin::MakeValueField(parent, name, {.widestText = QString::fromLatin1(widest)});
}

QCheckBox* Switch(QWidget* parent, const QString& word) {
    auto* box = new QCheckBox(word, parent);
    // The object name is the visible word, so the two switches are found as "rumble" and "hum".
    box->setObjectName(word);
    return box;
}

// A labelled slider row of a grid: word, slider, value.
void AddSliderRow(QGridLayout* grid, int row, const QString& word, QSlider* slider, QLineEdit* value) {
    grid->addWidget(new QLabel(word, slider->parentWidget()), row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(value, row, 2);
}

// Turns a mains value into its button index. A value outside kMainsChoices shows as index 0
// (auto): 60 gives 2, 55 gives 0.
int MainsIndex(std::int32_t mains) {
    const auto found = std::find(kMainsChoices.begin(), kMainsChoices.end(), mains);
    return found != kMainsChoices.end() ? static_cast<int>(found - kMainsChoices.begin()) : 0;
}

// An unknown slope shows as the first entry of the list, like MainsIndex does for mains.
int SlopeIndex(std::int32_t slope) {
    const auto found = std::find(kSlopes.begin(), kSlopes.end(), slope);
    return found != kSlopes.end() ? static_cast<int>(found - kSlopes.begin()) : 0;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

DehumEditor::DehumEditor(QWidget* owner, plugin::EditorSetup setup, EditorLinks links)
    : PluginEditor(owner, std::move(setup)), links_(std::move(links)) {
    auto* controls = new QVBoxLayout;
    controls->addLayout(RumbleControls());
    controls->addSpacing(8);
    controls->addLayout(HumControls());
    controls->addStretch();

    // The graph's fixed size is in dialog units, so it scales with the font like the sliders.
    graph_ = new ResponseGraph(this, DialogUnits(this, 200, 90));
    graph_->setObjectName(QStringLiteral("responseGraph"));
    humHz_ = ValueField(this, QStringLiteral("humFrequency"), "100.00 Hz");
    humLevel_ = ValueField(this, QStringLiteral("humLevel"), "-150.0 dB");
    auto* found = new QHBoxLayout;
    found->addWidget(new QLabel(QStringLiteral("hum found"), this));
    found->addStretch();
    found->addWidget(humHz_);
    found->addWidget(humLevel_);

    QPushButton* help = plugin::MakeImageButton(this, QStringLiteral("Help"));
    QObject::connect(help, &QPushButton::clicked, this, [this] { OpenHelp(); });
    auto* helpRow = new QHBoxLayout;
    helpRow->addStretch();
    helpRow->addWidget(help);
    helpRow->addWidget(MakeAboutButton());

    auto* right = new QVBoxLayout;
    right->addWidget(graph_, 0, Qt::AlignHCenter);
    right->addWidget(new QLabel(QStringLiteral("response"), this), 0, Qt::AlignHCenter);
    right->addLayout(found);
    right->addSpacing(6);
    right->addWidget(statusLine());
    right->addLayout(helpRow);

    auto* layout = new QHBoxLayout(this);
    // The window takes its layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(controls);
    layout->addLayout(right);

    // The controls show the current settings; nothing is written back until the user moves one.
    ShowValues(links_.settings->Snapshot());
    // This must follow ShowValues: the graph is drawn from shown_, which ShowValues sets.
    ShowHumReading();
    // The constructor connects signals only after the first ShowValues, so setting the controls at
    // startup never reaches Change.
    ConnectControls();

    editorTimer_.setParent(this);
    editorTimer_.setObjectName(QStringLiteral("editorTimer"));
    editorTimer_.setInterval(kEditorMilliseconds);
    QObject::connect(&editorTimer_, &QTimer::timeout, this, [this] { Tick(); });
    editorTimer_.start();
    // Shows links_.statusText in the base editor's status line.
    RefreshStatus();
    FinishOpening();
}

QLayout* DehumEditor::RumbleControls() {
    rumble_ = Switch(this, QStringLiteral("rumble"));
    // The slider runs over positions, not hertz: CornerPosition maps the frequency limits onto it,
    // and CornerOfPosition maps a moved position back.
    corner_ = Slider(this, QStringLiteral("rumbleFreqSlider"), CornerPosition(kMinRumbleHz),
                     CornerPosition(kMaxRumbleHz));
    cornerValue_ = ValueField(this, QStringLiteral("rumbleFreqValue"), "120.0 Hz");
    slope_ = new QComboBox(this);
    slope_->setObjectName(QStringLiteral("rumbleSlope"));
    // The entries follow kSlopes' order, so entry i is kSlopes[i]. SlopeIndex and the slope
    // handler rely on this.
    for (const int slope : kSlopes) {
        slope_->addItem(Text(SlopeText(slope)));
    }
    auto* phases = new QHBoxLayout;
    const std::array<QString, 2> phaseWords{QStringLiteral("linear"), QStringLiteral("minimum")};
    // The button index must equal the Phase value, because the click handler casts the index
    // straight to Phase.
    static_assert(static_cast<int>(Phase::kLinear) == 0 && static_cast<int>(Phase::kMinimum) == 1);
    plugin::AddChoiceButtons(this, phases, phaseWords, phaseButtons_, [this](int phase) {
        // Change takes a plain function pointer, so the editing lambdas capture nothing and get
        // the chosen value as an int.
        Change([](SettingsValues& v, int p) { v.phase = static_cast<Phase>(p); }, phase);
    });
    phases->addStretch();

    auto* grid = new QGridLayout;
    grid->addWidget(rumble_, 0, 0, 1, 3);
    AddSliderRow(grid, 1, QStringLiteral("corner"), corner_, cornerValue_);
    grid->addWidget(new QLabel(QStringLiteral("slope"), this), 2, 0);
    grid->addWidget(slope_, 2, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("phase"), this), 3, 0);
    grid->addLayout(phases, 3, 1, 1, 2);
    return grid;
}

QLayout* DehumEditor::HumControls() {
    hum_ = Switch(this, QStringLiteral("hum"));
    auto* mains = new QHBoxLayout;
    const std::array<QString, 3> mainsWords{QStringLiteral("auto"), QStringLiteral("50 Hz"), QStringLiteral("60 Hz")};
    plugin::AddChoiceButtons(this, mains, mainsWords, mainsButtons_, [this](int index) {
        // Button i stands for kMainsChoices[i]: 0 for auto, 1 for 50, 2 for 60.
        Change([](SettingsValues& v, int i) { v.mains = kMainsChoices[static_cast<std::size_t>(i)]; }, index);
    });
    mains->addStretch();
    // The slider position is the harmonic count itself, with no mapping.
    harmonics_ = Slider(this, QStringLiteral("harmonicsSlider"), kMinHarmonics, kMaxHarmonicCount);
    harmonicsValue_ = ValueField(this, QStringLiteral("harmonicsValue"), "20");
    // Width moves in kWidthSteps steps from 0, and WidthOfPosition turns a step into hertz.
    width_ = Slider(this, QStringLiteral("widthSlider"), 0, kWidthSteps);
    widthValue_ = ValueField(this, QStringLiteral("widthValue"), "10.00 Hz");

    auto* grid = new QGridLayout;
    grid->addWidget(hum_, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("mains"), this), 1, 0);
    grid->addLayout(mains, 1, 1, 1, 2);
    AddSliderRow(grid, 2, QStringLiteral("harmonics"), harmonics_, harmonicsValue_);
    AddSliderRow(grid, 3, QStringLiteral("width"), width_, widthValue_);
    return grid;
}

void DehumEditor::ConnectControls() {
    QObject::connect(rumble_, &QCheckBox::toggled, this, [this](bool on) {
        // The bool travels through Change's int parameter as 1 or 0.
        Change([](SettingsValues& v, int o) { v.rumbleOn = o != 0; }, on ? 1 : 0);
    });
    QObject::connect(corner_, &QSlider::valueChanged, this, [this](int position) {
        Change([](SettingsValues& v, int p) { v.rumbleHz = CornerOfPosition(p); }, position);
    });
    QObject::connect(slope_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // QComboBox reports -1 when no entry is current, and that index would fall outside
        // kSlopes.
        if (index < 0) {
            return;
        }
        Change([](SettingsValues& v, int i) { v.rumbleSlope = kSlopes[static_cast<std::size_t>(i)]; }, index);
    });
    QObject::connect(hum_, &QCheckBox::toggled, this, [this](bool on) {
        Change([](SettingsValues& v, int o) { v.humOn = o != 0; }, on ? 1 : 0);
    });
    QObject::connect(harmonics_, &QSlider::valueChanged, this, [this](int count) {
        Change([](SettingsValues& v, int n) { v.harmonics = n; }, count);
    });
    QObject::connect(width_, &QSlider::valueChanged, this, [this](int position) {
        Change([](SettingsValues& v, int p) { v.widthHz = WidthOfPosition(p); }, position);
    });
}

void DehumEditor::RefreshStatus() {
    ShowStatus(links_.statusText);
}

void DehumEditor::Change(void (*edit)(SettingsValues&, int), int value) {
    // The window thread is the settings' only writer: the snapshot is what they hold.
    SettingsValues values = links_.settings->Snapshot();
    edit(values, value);
    links_.settings->Store(values);
    // Showing the stored values sets shown_ equal to them, so the next Tick finds nothing new. It
    // also updates the figures and the enabled states that follow from the change.
    ShowValues(values);
}

void DehumEditor::ShowValues(const SettingsValues& values) {
    // Tick compares against shown_, and ShowHumReading draws the graph from it.
    shown_ = values;
    {
        // Without these blockers, each setChecked, setValue or setCurrentIndex below would emit
        // and call Change, writing the values back. The blockers release at the closing brace.
        const QSignalBlocker blockRumble(rumble_);
        const QSignalBlocker blockCorner(corner_);
        const QSignalBlocker blockSlope(slope_);
        const QSignalBlocker blockHum(hum_);
        const QSignalBlocker blockHarmonics(harmonics_);
        const QSignalBlocker blockWidth(width_);
        rumble_->setChecked(values.rumbleOn);
        corner_->setValue(CornerPosition(values.rumbleHz));
        slope_->setCurrentIndex(SlopeIndex(values.rumbleSlope));
        hum_->setChecked(values.humOn);
        harmonics_->setValue(values.harmonics);
        width_->setValue(WidthPosition(values.widthHz));
    }
    // Exactly the current choice's button is down, also after a click on it again.
    plugin::ShowChoice(phaseButtons_, static_cast<int>(values.phase));
    plugin::ShowChoice(mainsButtons_, MainsIndex(values.mains));
    cornerValue_->setText(Text(CornerText(values.rumbleHz)));
    harmonicsValue_->setText(Text(HarmonicsText(values.harmonics)));
    widthValue_->setText(Text(WidthText(values.widthHz)));
    // The rumble controls rest while the rumble filter is off, the hum controls while hum is.
    for (QWidget* control : {static_cast<QWidget*>(corner_), static_cast<QWidget*>(slope_)}) {
        control->setEnabled(values.rumbleOn);
    }
    for (QPushButton* button : phaseButtons_) {
        button->setEnabled(values.rumbleOn);
    }
    for (QWidget* control : {static_cast<QWidget*>(harmonics_), static_cast<QWidget*>(width_)}) {
        control->setEnabled(values.humOn);
    }
    for (QPushButton* button : mainsButtons_) {
        button->setEnabled(values.humOn);
    }
}

void DehumEditor::ShowHumReading() {
    // Nothing is measured while no stream runs: the fields show dashes then.
    const HumReading reading = links_.stream->isOpen() ? links_.stream->humReading() : HumReading{};
    const auto texts = HumReadingTexts(reading);
    humHz_->setText(Text(texts[0]));
    humLevel_->setText(Text(texts[1]));
    // A reading with no positive frequency is passed as 0, which the graph takes as no fundamental
    // found. The graph skips repainting when nothing changed, so calling this every tick is cheap.
    graph_->Show(shown_, reading.hz > 0.0 ? reading.hz : 0.0);
}

void DehumEditor::Tick() {
    const SettingsValues values = links_.settings->Snapshot();
    // SettingsValues is compared only through ==.
    if (!(values == shown_)) {
        ShowValues(values); // a key set by a headless run or a script
    }
    ShowHumReading();
}

void DehumEditor::StopOwnTimers() {
    // With the timer stopped, Tick no longer polls the settings or the stream.
    editorTimer_.stop();
}

QIcon DehumIcon() {
    // A 32 × 32 icon with a transparent margin around a dark rounded square.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 28));
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    // The high-pass edge rising from the left, then a notch.
    QPainterPath response(QPointF(4, 28));
    response.cubicTo(QPointF(9, 26), QPointF(10, 9), QPointF(14, 9));
    response.lineTo(QPointF(19, 9));
    response.lineTo(QPointF(21, 24));
    response.lineTo(QPointF(23, 9));
    response.lineTo(QPointF(28, 9));
    painter.setPen(QPen(QColor(255, 60, 40), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(response);
    return QIcon(pixmap);
}

} // namespace lumisett::dehum
