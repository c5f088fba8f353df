#pragma once

#include <QWidget>

class QLabel;
class TrayMenu;

// A small window with the tray menu's actions and the line on what is happening, for desktops
// without a tray, so that a program the user started is never invisible.
class StatusWindow : public QWidget
{
    Q_OBJECT

public:
    // The menu must outlive the window.
    explicit StatusWindow(TrayMenu &actions, QWidget *parent = nullptr);
    ~StatusWindow() override;

    QString statusText() const;

private:
    QLabel *m_status;
};
