/*
 * Makes the grey notes that settings pages put beside their controls.
 */
#include "ui/preferencespage.h"

#include <QLabel>
#include <QStyle>

QLabel *PreferencesPage::makeNote(const QString &text, bool underCheckBox)
{
    auto *note = new QLabel(text, this);
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    note->setForegroundRole(QPalette::PlaceholderText);
    if (underCheckBox) {
        // A check box's text starts after its indicator and their spacing, so 16 + 6 pixels gives
        // an indent of 22.
        const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this)
            + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
        note->setContentsMargins(indent, 0, 0, 0);
    }
    return note;
}
