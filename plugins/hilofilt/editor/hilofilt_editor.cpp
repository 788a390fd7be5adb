/*
 * Builds the filter's editor window: a framed response graph, a status line between two etched
 * rules, and Flat, Help and About buttons, plus the plug-in icon. The graph starts from the
 * effect's current parameters and reports each change through a callback that calls the effect's
 * SetParameters, so the editor never touches the tables itself. A 100 ms timer drives Tick, which
 * shows the status text only while statusPending_ is set. The flag starts true and RefreshStatus
 * sets it again, and StopOwnTimers halts the timer.
 */
#include "plugins/hilofilt/editor/hilofilt_editor.h"

#include "plugin_common/ui/icon_tile.h"
#include "plugin_common/ui/word_images.h"
#include "plugins/hilofilt/editor/response_graph.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumisett::hilofilt {
namespace {

// Period of the status timer, so a RefreshStatus shows on screen within about 100 ms.
constexpr int kStatusMilliseconds = 100;

QFrame* EtchedLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

HilofiltEditor::HilofiltEditor(QWidget* owner, plugin::EditorSetup setup, HilofiltEffect& effect,
                               std::string statusText)
    : PluginEditor(owner, std::move(setup)), effect_(effect), statusText_(std::move(statusText)) {
    // Each change the graph reports goes to SetParameters, which rebuilds the response table here
    // on the window thread; the next frame uses it.
    graph_ = new ResponseGraph(this, effect_.parameters(),
                               [this](const FilterParameters& p) { effect_.SetParameters(p); });
    graph_->setObjectName(QStringLiteral("responseGraph"));
    auto* graphFrame = new QFrame(this);
    graphFrame->setFrameShape(QFrame::Panel);
    graphFrame->setFrameShadow(QFrame::Sunken);
    auto* graphBox = new QVBoxLayout(graphFrame);
    graphBox->setContentsMargins(2, 2, 2, 2);
    graphBox->addWidget(graph_);

    QPushButton* help = plugin::MakeImageButton(this, QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help"));
    QPushButton* flat = plugin::MakeImageButton(this, QStringLiteral("Flat"));
    flat->setObjectName(QStringLiteral("Flat"));
    QObject::connect(help, &QPushButton::clicked, this, [this] { OpenHelp(); });
    // Flat acts on the graph, which hands the new parameters to the effect through the callback
    // above, the same way a drag step does.
    QObject::connect(flat, &QPushButton::clicked, this, [this] { graph_->Flatten(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(flat);
    buttons->addWidget(help);
    buttons->addWidget(MakeAboutButton());
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    // SetFixedSize fixes the window to the layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(graphFrame, 0, Qt::AlignHCenter);
    layout->addWidget(EtchedLine(this));
    layout->addWidget(statusLine());
    layout->addWidget(EtchedLine(this));
    layout->addLayout(buttons);

    statusTimer_.setParent(this);
    statusTimer_.setObjectName(QStringLiteral("statusTimer"));
    statusTimer_.setInterval(kStatusMilliseconds);
    QObject::connect(&statusTimer_, &QTimer::timeout, this, [this] { Tick(); });
    statusTimer_.start();
    // statusPending_ starts true, so this first call shows the status text at once instead of
    // after the first 100 ms.
    Tick();
    FinishOpening();
}

void HilofiltEditor::Tick() {
    // Clearing the flag before showing means each RefreshStatus redraws the text once, not on
    // every tick.
    if (statusPending_) {
        statusPending_ = false;
        ShowStatus(statusText_);
    }
}

void HilofiltEditor::StopOwnTimers() {
    statusTimer_.stop();
}

QIcon HilofiltIcon() {
    QPixmap pixmap = plugin::IconTile(QColor(16, 16, 20));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A red area that rises from (4,27) to a flat top at y = 9 between x = 11 and x = 21 and falls
    // to (28,27); the white lines at those x values mark the two corners.
    QPainterPath response(QPointF(4, 27));
    response.cubicTo(QPointF(7, 12), QPointF(8, 9), QPointF(11, 9));
    response.lineTo(QPointF(21, 9));
    response.cubicTo(QPointF(24, 9), QPointF(25, 12), QPointF(28, 27));
    // Closing joins (28,27) back to (4,27), so the brush fills the whole area under the curve.
    response.closeSubpath();
    painter.setBrush(QColor(230, 20, 20));
    painter.drawPath(response);
    painter.setPen(QPen(Qt::white, 1.0));
    painter.drawLine(QPointF(11, 4), QPointF(11, 28));
    painter.drawLine(QPointF(21, 4), QPointF(21, 28));
    return QIcon(pixmap);
}

} // namespace lumisett::hilofilt
