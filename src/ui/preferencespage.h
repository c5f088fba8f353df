#pragma once

#include <QWidget>

class QLabel;

// A tab of the main window whose controls show settings and states that other parts of the program
// (the tray menu, the bus, the job loop) may change while it is open: the window has each page
// read them again whenever it comes forward.
class PreferencesPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Brings every control up to date with the settings and states it shows.
    virtual void refresh() = 0;

protected:
    // A wrapped explanation in the palette's quieter text colour; under a check box it starts where
    // the box's text starts.
    QLabel *makeNote(const QString &text, bool underCheckBox = false);
};
