/*
 * Puts up modal Qt dialogs on the stack and turns the way they close into plain values. Alerts,
 * errors and questions pass through the shared layout functions into runMessageBox(), prompts into
 * PromptDialog, and file choices into a QFileDialog that is configured first and then run. Calls
 * that show a dialog block until it closes, with a ModalSession opened just before it runs.
 * Banners take no answer, so they are handed to the notification object or logged without a
 * session.
 */
#include "ui/widgetmessagesport.h"

#include "foundation/log.h"
#include "foundation/messages.h"
#include "foundation/modalsession.h"
#include "platform/desktopnotifications.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Button titles are shown as given: "&" would otherwise mark a mnemonic.
QString literalButtonTitle(const QString &title)
{
    // "Save & Print" becomes "Save && Print", which the button draws with a single ampersand.
    QString literal = title;
    return literal.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString dialogTitle()
{
    return QGuiApplication::applicationDisplayName();
}

// The critical attention request: the windows ask to be noticed until the application is active.
void requestAttention(QWidget &dialog)
{
    // A null widget alerts all top-level windows. The queued call below is posted to the dialog
    // itself, so it runs once exec() processes events and is dropped if the dialog is destroyed
    // first.
    QApplication::alert(nullptr);
    // The dialog itself may open behind other windows; once it is shown it asks too.
    QMetaObject::invokeMethod(&dialog, [&dialog] { QApplication::alert(&dialog); }, Qt::QueuedConnection);
}

// Shows a message box laid out by the shared rules and returns the button that closed it. Texts
// are shown literally: a headline or body that looks like markup is not rendered as such.
MessageButton runMessageBox(const MessageLayout &layout, QMessageBox::Icon icon)
{
    QMessageBox box(icon, dialogTitle(), QString());
    box.setTextFormat(Qt::PlainText);
    box.setText(layout.headline);
    if (!layout.body.isEmpty())
        box.setInformativeText(layout.body);
    // The label for the informative text is created by setInformativeText(), after the box's own
    // text format was set, so this sweep has to come after both texts are in place.
    const auto labels = box.findChildren<QLabel *>();
    for (QLabel *label : labels)
        label->setTextFormat(Qt::PlainText);

    QPushButton *defaultButton = nullptr;
    QPushButton *otherButton = nullptr;
    // Without a default title the box gets Qt's own OK button, and a title for the other button is
    // then ignored.
    if (layout.defaultButton.isEmpty()) {
        defaultButton = box.addButton(QMessageBox::Ok);
    } else {
        defaultButton = box.addButton(literalButtonTitle(layout.defaultButton), QMessageBox::AcceptRole);
        if (!layout.otherButton.isEmpty())
            otherButton = box.addButton(literalButtonTitle(layout.otherButton), QMessageBox::RejectRole);
    }
    box.setDefaultButton(defaultButton);
    // Escape and closing the window answer like Return: the default is the safe answer.
    box.setEscapeButton(defaultButton);

    if (layout.requestsAttention)
        requestAttention(box);
    const ModalSession session;
    box.exec();
    // The null check matters for a one-button box: if no button was clicked, both pointers are
    // null and would compare equal, yet the answer must be Default.
    return box.clickedButton() == otherButton && otherButton ? MessageButton::Other : MessageButton::Default;
}

// The prompt: headline, body and a one-line field, the accept button answering Return.
class PromptDialog : public QDialog
{
public:
    explicit PromptDialog(const MessageLayout &layout)
    {
        setWindowTitle(dialogTitle());
        setModal(true);
        auto *column = new QVBoxLayout(this);

        auto *headline = new QLabel(layout.headline, this);
        headline->setObjectName(QStringLiteral("headline"));
        headline->setTextFormat(Qt::PlainText);
        headline->setWordWrap(true);
        QFont bold = headline->font();
        bold.setBold(true);
        headline->setFont(bold);
        column->addWidget(headline);

        auto *body = new QLabel(layout.body, this);
        body->setObjectName(QStringLiteral("body"));
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        // An empty body stays in the layout as a hidden label, which takes up no room.
        body->setVisible(!layout.body.isEmpty());
        column->addWidget(body);

        // A QLineEdit neither wraps nor grows: it scrolls sideways as the text gets long.
        m_field = new QLineEdit(layout.fieldText, this);
        m_field->setFixedSize(300, 24);
        column->addWidget(m_field);

        auto *buttons = new QDialogButtonBox(this);
        QPushButton *accept = buttons->addButton(literalButtonTitle(layout.defaultButton), QDialogButtonBox::AcceptRole);
        buttons->addButton(literalButtonTitle(layout.otherButton), QDialogButtonBox::RejectRole);
        accept->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        // QDialog also ends in reject() on Escape or when its window is closed, so here, unlike in
        // the message box, both count as the other button.
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        column->addWidget(buttons);

        m_field->setFocus();
    }

    QString fieldText() const { return m_field->text(); }

private:
    QLineEdit *m_field;
};

// Removes one leading "*." or ".", so "*.pdf", ".pdf" and "pdf" all give "pdf", and "*.tar.gz"
// gives "tar.gz". A lone "." gives an empty type, which callers treat as no type.
QString bareFileType(QString type)
{
    if (type.startsWith(QStringLiteral("*.")))
        type.remove(0, 2);
    else if (type.startsWith(QLatin1Char('.')))
        type.remove(0, 1);
    return type;
}

// Gives nullopt both for a cancelled dialog and for an accepted one without a usable path, so a
// returned path is not empty. The caller configures the dialog beforehand.
std::optional<QString> runFileDialog(QFileDialog &dialog)
{
    const ModalSession session;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.constFirst().isEmpty())
        return std::nullopt;
    return chosen.constFirst();
}

// An open dialog in the home folder that shows only files of the given types (all files when none
// is given).
void prepareOpenDialog(QFileDialog &dialog, QFileDialog::FileMode mode, const QStringList &fileTypes)
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    dialog.setDirectory(QDir::homePath());
    // The types are joined into one filter, so their files are listed together: "pdf" and ".png"
    // give "*.pdf *.png". Empty types are skipped, and if none remain no filter is set.
    QStringList patterns;
    for (const QString &fileType : fileTypes) {
        const QString type = bareFileType(fileType);
        if (!type.isEmpty())
            patterns << QStringLiteral("*.") + type;
    }
    if (!patterns.isEmpty())
        dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
}

} // namespace

WidgetMessagesPort::WidgetMessagesPort(DesktopNotifications *notifications) : m_notifications(notifications) { }

void WidgetMessagesPort::displayAlert(const QString &text)
{
    runMessageBox(alertLayout(text), QMessageBox::Warning);
}

void WidgetMessagesPort::displayError(const Error &error)
{
    runMessageBox(errorLayout(error), QMessageBox::Critical);
}

std::optional<QString> WidgetMessagesPort::displayPrompt(const QString &text, const QString &defaultValue,
                                                         const QString &acceptTitle, const QString &cancelTitle)
{
    PromptDialog dialog(promptLayout(text, defaultValue, acceptTitle, cancelTitle));
    const ModalSession session;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted)
        QGuiApplication::inputMethod()->commit(); // text still being composed belongs to the answer
    // The field is read after the input method has committed, otherwise the last composed
    // characters could be missing. The text is passed on even after a cancel; promptAnswer() gets
    // the button to tell the two apart.
    return promptAnswer(accepted ? MessageButton::Default : MessageButton::Other, dialog.fieldText());
}

bool WidgetMessagesPort::displayQuestion(const QString &text, const QString &firstTitle, const QString &secondTitle)
{
    // Escape or closing the box reaches questionAnswer() as the default button, not as a separate
    // "no answer".
    return questionAnswer(runMessageBox(questionLayout(text, firstTitle, secondTitle), QMessageBox::Question));
}

void WidgetMessagesPort::displayNotification(const QString &title, const QString &text)
{
    postBanner(title, text, QString());
}

void WidgetMessagesPort::displayDeliveryNotification(const QString &title, const QString &text, const QString &path)
{
    postBanner(title, text, path);
}

void WidgetMessagesPort::postBanner(const QString &title, const QString &text, const QString &path)
{
    if (m_notifications) {
        m_notifications->post(title, text, path);
        return;
    }
    log_line(QStringLiteral("notification: title=%1 text=%2 not shown: no notification centre")
                 .arg(quotedForLog(title), quotedForLog(text)));
}

std::optional<QString> WidgetMessagesPort::chooseSavePath(const QString &proposed, const QString &fileType)
{
    QFileDialog dialog(nullptr, dialogTitle());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A bare name opens in the home folder, not wherever the program happened to be started.
    const QFileInfo proposal(proposed);
    // "/tmp/a/out.pdf" opens in /tmp/a with out.pdf proposed. A relative "docs/out.pdf" opens in
    // the home folder with out.pdf, its folder part being dropped.
    dialog.setDirectory(!proposed.isEmpty() && proposal.isAbsolute() ? proposal.absolutePath() : QDir::homePath());
    if (!proposal.fileName().isEmpty())
        dialog.selectFile(proposal.fileName());
    const QString type = bareFileType(fileType);
    // The suffix is added to a name typed without one: with type "pdf", "report" comes back as
    // "report.pdf". Without a type, neither filter nor suffix is set.
    if (!type.isEmpty()) {
        dialog.setNameFilter(QStringLiteral("*.%1").arg(type));
        dialog.setDefaultSuffix(type);
    }
    return runFileDialog(dialog);
}

std::optional<QString> WidgetMessagesPort::chooseOpenPath(const QStringList &fileTypes)
{
    QFileDialog dialog(nullptr, dialogTitle());
    prepareOpenDialog(dialog, QFileDialog::ExistingFile, fileTypes);
    return runFileDialog(dialog);
}

std::optional<QStringList> WidgetMessagesPort::chooseOpenPaths(const QStringList &fileTypes)
{
    QFileDialog dialog(nullptr, dialogTitle());
    prepareOpenDialog(dialog, QFileDialog::ExistingFiles, fileTypes);
    // Runs the dialog here because runFileDialog() returns just the first path. Empty entries are
    // dropped, so a returned list holds at least one path.
    const ModalSession session;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList chosen = dialog.selectedFiles();
    chosen.removeAll(QString());
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

DestinationChoice WidgetMessagesPort::chooseDestination()
{
    if (!m_chooser) {
        log_line(QStringLiteral("destination chooser: none installed -> none"));
        return DestinationChoice::dismissed();
    }
    // The session spans the whole chooser call, so the installed function need not open one for
    // its own window.
    const ModalSession session;
    return m_chooser();
}
