/*
 * Lays out the tray menu's own actions as a grid of buttons under a bold status line. The buttons
 * hold no state of their own: each one mirrors a TrayMenu action, so text, icon and enabled state
 * follow whatever TrayMenu::refresh sets, and a click triggers the same command as the menu. The
 * status line is read once at construction and then follows statusChanged.
 */
#include "ui/statuswindow.h"

#include "ui/docmenudestinationcontroller.h"
#include "ui/traymenu.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *buttonFor(QAction *action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    // The default action supplies the button's text, icon and enabled state and is triggered by a
    // click.
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tool buttons skip the Tab chain by default; here they are the window's controls.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

StatusWindow::StatusWindow(TrayMenu &actions, QWidget *parent) : QWidget(parent), m_status(new QLabel(this))
{
    setWindowTitle(tr("Tolvaran"));
    m_status->setWordWrap(true);
    // The status can contain a job's title; as plain text, a title such as "<b>x</b>" shows as
    // written.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setText(actions.statusText());
    QFont font = m_status->font();
    font.setBold(true);
    m_status->setFont(font);

    auto *buttons = new QGridLayout;
    buttons->addWidget(buttonFor(actions.stopAction(), this), 0, 0);
    buttons->addWidget(buttonFor(actions.retryAction(), this), 0, 1);
    buttons->addWidget(buttonFor(actions.clearAction(), this), 0, 2);
    buttons->addWidget(buttonFor(actions.deliverAction(), this), 1, 0);
    buttons->addWidget(buttonFor(actions.screenshotAction(), this), 1, 1);
    auto *destinations = buttonFor(actions.destinations().menu()->menuAction(), this);
    // Triggering a submenu's action does nothing by itself, so a press opens the list of
    // destinations at once.
    destinations->setPopupMode(QToolButton::InstantPopup);
    buttons->addWidget(destinations, 1, 2);
    buttons->addWidget(buttonFor(actions.preferencesAction(), this), 2, 0);
    buttons->addWidget(buttonFor(actions.quitAction(), this), 2, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    // The signal reports changes only, which is why the text is also set above.
    connect(&actions, &TrayMenu::statusChanged, m_status, &QLabel::setText);
}

StatusWindow::~StatusWindow() = default;

QString StatusWindow::statusText() const
{
    return m_status->text();
}
