/*
 * Builds a read-only field that never takes the focus, fixed to the width of its widest text plus
 * padding.
 */
#include "plugin_common/ui/value_field.h"

namespace lumisett::plugin {

QLineEdit* MakeValueField(QWidget* parent, const QString& name, const ValueFieldLook& look) {
    auto* field = new QLineEdit(look.initialText, parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setAlignment(look.alignment);
    // A widest text 60 pixels wide with the default padding of 14 gives a 74-pixel field.
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(look.widestText) + look.padding);
    return field;
}

} // namespace lumisett::plugin
