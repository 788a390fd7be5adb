#pragma once
// The read-only number fields beside an editor's sliders and meters.
//
// Thread: window thread only.

#include <QLineEdit>
#include <QString>
#include <Qt>

namespace lumisett::plugin {

struct ValueFieldLook {
    QString widestText{}; // the widest text it will show: the field is that wide in its font
    int padding = 14;   // pixels beyond that text
    Qt::Alignment alignment = Qt::AlignRight;
    QString initialText{}; // shown until the first value
};

// A field named `name` (tests find it by that name) that never takes the focus.
QLineEdit* MakeValueField(QWidget* parent, const QString& name, const ValueFieldLook& look);

} // namespace lumisett::plugin
