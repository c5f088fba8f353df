/*
 * Tests the widget-based messages port by opening its real dialogs and answering them from inside
 * their own event loops. Because a call to the port blocks until its dialog closes, a test first
 * arms whenModalOpens with a handler, then makes the call, and checks afterwards what the handler
 * copied into a Seen or into locals. init installs the port as the global one, which the MYDisplay
 * functions reach, and cleanup takes it out again. Banners go to a recording notification centre,
 * and the destination chooser is a plain callback, so neither opens a dialog.
 */
#include <QtTest>

#include "foundation/messages.h"
#include "foundation/modalsession.h"
#include "platform/desktopnotifications.h"
#include "ui/widgetmessagesport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

// Lets the optional travel in a QVariant, which the answer column of the prompt table and its
// QFETCH need.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Banners as the port hands them to the notification centre.
class RecordingNotifications : public DesktopNotifications
{
public:
    QStringList posted;
    void post(const QString &title, const QString &text, const QString &path) override
    {
        // One string per banner keeps the comparison simple. A banner without a path ends in a
        // bar, as in "processing files|1 job|".
        posted << title + QLatin1Char('|') + text + QLatin1Char('|') + path;
    }
};

// What a test saw of a modal dialog while it was open.
struct Seen
{
    // Values are copied because the dialog may be gone once the blocking call returns. This one
    // has to be read while the dialog is open, since the session is expected to end with it.
    bool modalSessionActive = false;
    QString headline;
    QString body;
    QStringList buttons;
    QString defaultButton;
    QString fieldText;
    // The size in pixels after layout, which is why it is taken from a dialog already on screen.
    QSize fieldSize;
};

// Runs act on the modal dialog as soon as it is open (the port's call blocks until it closes).
void whenModalOpens(std::function<void(QWidget *)> act)
{
    // The timer belongs to the application object, so it survives the return of this function and
    // fires in the event loop that the dialog runs.
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    // The timer is also the context object, so the connection ends with it. The handler is moved
    // into the lambda and lives as long as the connection.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        QWidget *modal = QApplication::activeModalWidget();
        // The timer keeps ticking until a modal dialog is active and visible; before that, sizes
        // and key input are not dependable.
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the handler runs, because simulated keys and clicks can process events
        // and another tick would run the handler twice. Deletion is deferred as the timer is still
        // emitting its signal.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

QString labelText(QWidget *dialog, const QString &objectName)
{
    const auto *label = dialog->findChild<QLabel *>(objectName);
    // A missing label gives a marker text with its name, so the comparison in the test fails
    // readably instead of dereferencing null.
    return label ? label->text() : QStringLiteral("<no label %1>").arg(objectName);
}

Seen look(QWidget *dialog)
{
    Seen seen;
    seen.modalSessionActive = ModalSession::active();
    // A QMessageBox is searched by the object names Qt gives its labels, other dialogs by the
    // names headline and body.
    if (qobject_cast<QMessageBox *>(dialog)) {
        seen.headline = labelText(dialog, QStringLiteral("qt_msgbox_label"));
        // QMessageBox creates this label when informative text is set, so its absence means an
        // empty body and is not reported as a missing label.
        const auto *body = dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        seen.body = body ? body->text() : QString();
    } else {
        seen.headline = labelText(dialog, QStringLiteral("headline"));
        seen.body = labelText(dialog, QStringLiteral("body"));
    }
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        // Anything but PlainText is reported, including AutoText, which would render markup it
        // detects. The note is added to the headline, so existing headline comparisons fail
        // without a separate check. Labels with no text, such as one showing an icon, are passed
        // over.
        if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
            seen.headline += QStringLiteral(" <label not plain text>");
    }
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        // The raw text is kept, in which a literal ampersand appears doubled.
        seen.buttons << button->text();
        if (button->isDefault())
            seen.defaultButton = button->text();
    }
    // The order of buttons depends on the platform's dialog layout, so it is made alphabetical
    // before tests compare it.
    seen.buttons.sort();
    if (const auto *field = dialog->findChild<QLineEdit *>()) {
        seen.fieldText = field->text();
        seen.fieldSize = field->size();
    }
    return seen;
}

// The title is matched against the raw button text, so a button reading "Yes & Install" has to be
// asked for as "Yes && Install".
void clickButton(QWidget *dialog, const QString &title)
{
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == title) {
            // The search ends with the click, because the click may close the dialog that owns the
            // remaining buttons.
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button %1").arg(title)));
}

} // namespace

class Test_widgetmessagesport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void alertShowsTextLiterally();
    void errorShowsDescriptionAndReason();
    void questionAnswers_data();
    void questionAnswers();
    void promptAnswers_data();
    void promptAnswers();
    void savePanelProposesFolderAndName();
    void bannersGoToTheNotificationCentre();
    void destinationChooser();

private:
    // Declared before the port, which holds a plain pointer to it, so that it also outlives the
    // port when the object is destroyed.
    std::unique_ptr<RecordingNotifications> m_notifications;
    std::unique_ptr<WidgetMessagesPort> m_port;
};

void Test_widgetmessagesport::init()
{
    m_notifications = std::make_unique<RecordingNotifications>();
    m_port = std::make_unique<WidgetMessagesPort>(m_notifications.get());
    setMessagesPort(m_port.get());
}

void Test_widgetmessagesport::cleanup()
{
    // The global pointer is cleared before the port is destroyed, and the port goes before the
    // notifications it points to.
    setMessagesPort(nullptr);
    m_port.reset();
    m_notifications.reset();
    // Each test must have closed its modal session, or the next one would start with a session
    // already active.
    QVERIFY(!ModalSession::active());
}

void Test_widgetmessagesport::alertShowsTextLiterally()
{
    Seen seen;
    // Armed before the alert, since the call below does not return until the handler has closed
    // the dialog. For the same reason the handler may refer to the local variable.
    whenModalOpens([&seen](QWidget *dialog) {
        seen = look(dialog);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    MYDisplayAlert(QStringLiteral("Disk 100% full <b>now</b>\n %1 &amp; left"));
    QVERIFY(seen.modalSessionActive);
    // The text splits at the first line break: the first line becomes the headline and the rest
    // the body, with its leading space kept. The tag, the %1 and the &amp; must come through
    // unchanged, neither rendered nor substituted.
    QCOMPARE(seen.headline, QStringLiteral("Disk 100% full <b>now</b>"));
    QCOMPARE(seen.body, QStringLiteral(" %1 &amp; left"));
    QCOMPARE(seen.buttons.size(), 1);
    QVERIFY(!ModalSession::active());
}

void Test_widgetmessagesport::errorShowsDescriptionAndReason()
{
    Seen seen;
    whenModalOpens([&seen](QWidget *dialog) {
        seen = look(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    MYDisplayError(Error{QStringLiteral("store"), 640, QStringLiteral("The store could not be saved."),
                         QStringLiteral("The disk is full."), nullptr});
    QVERIFY(seen.modalSessionActive);
    // The description becomes the headline and the reason the body; the error's domain and number
    // appear in neither.
    QCOMPARE(seen.headline, QStringLiteral("The store could not be saved."));
    QCOMPARE(seen.body, QStringLiteral("The disk is full."));
}

void Test_widgetmessagesport::questionAnswers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");

    // The second title is the default button and also the Escape button, so neither key can select
    // the first title.
    QTest::newRow("Return takes the second title") << QStringLiteral("Return") << false;
    QTest::newRow("Escape takes the default too") << QStringLiteral("Escape") << false;
    QTest::newRow("clicking the second title") << QStringLiteral("No") << false;
    // The caller passes a single ampersand and the port doubles it, since Qt would otherwise take
    // it as a shortcut mark.
    QTest::newRow("clicking the first title") << QStringLiteral("Yes && Install") << true;
}

void Test_widgetmessagesport::questionAnswers()
{
    QFETCH(QString, action);
    QFETCH(bool, answer);

    Seen seen;
    whenModalOpens([&seen, action](QWidget *dialog) {
        seen = look(dialog);
        if (action == QStringLiteral("Return"))
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (action == QStringLiteral("Escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            clickButton(dialog, action);
    });
    const bool firstChosen = MYDisplayQuestion(QStringLiteral("The print driver is out of date,\n would you like to install it?"),
                                               QStringLiteral("Yes & Install"), QStringLiteral("No"));
    // True stands for the first title. The table expects it just for a click on that button.
    QCOMPARE(firstChosen, answer);
    QVERIFY(seen.modalSessionActive);
    QCOMPARE(seen.headline, QStringLiteral("The print driver is out of date,"));
    QCOMPARE(seen.body, QStringLiteral(" would you like to install it?"));
    QCOMPARE(seen.buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes && Install")}));
    QCOMPARE(seen.defaultButton, QStringLiteral("No"));
}

void Test_widgetmessagesport::promptAnswers_data()
{
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("typed"); // "<clear>" empties the field first
    QTest::addColumn<QString>("close");
    QTest::addColumn<std::optional<QString>>("answer");

    const QString report = QStringLiteral("Report");
    // An answer equal to the default is still an answer: the optional holds "Report".
    QTest::newRow("Return without typing gives the default") << report << QString() << QStringLiteral("Return")
                                                             << std::optional<QString>(report);
    QTest::newRow("typed text is committed") << report << QStringLiteral(" v2") << QStringLiteral("Return")
                                             << std::optional<QString>(QStringLiteral("Report v2"));
    // An emptied field gives no value, not an empty string, so callers see it in the same way as a
    // cancelled prompt.
    QTest::newRow("an emptied field gives none") << report << QStringLiteral("<clear>") << QStringLiteral("Return")
                                                 << std::optional<QString>();
    QTest::newRow("no default and nothing typed gives none") << QString() << QString() << QStringLiteral("Create")
                                                             << std::optional<QString>();
    QTest::newRow("clicking the accept button") << QString() << QStringLiteral("100%") << QStringLiteral("Create")
                                                << std::optional<QString>(QStringLiteral("100%"));
    // Typed text is discarded on cancelling: the field holds "Reportx" by then, and the answer is
    // still none.
    QTest::newRow("cancel gives none") << report << QStringLiteral("x") << QStringLiteral("Cancel") << std::optional<QString>();
    QTest::newRow("Escape gives none") << report << QString() << QStringLiteral("Escape") << std::optional<QString>();
}

void Test_widgetmessagesport::promptAnswers()
{
    QFETCH(QString, defaultValue);
    QFETCH(QString, typed);
    QFETCH(QString, close);
    QFETCH(std::optional<QString>, answer);

    Seen seen;
    whenModalOpens([&seen, typed, close](QWidget *dialog) {
        seen = look(dialog);
        auto *field = dialog->findChild<QLineEdit *>();
        // Without a field the dialog is closed, so that the blocked call returns and the
        // comparisons below can fail. close() returns a bool, hence the matching return at the
        // end; the function wrapper ignores it.
        if (!field)
            return dialog->close();
        if (typed == QStringLiteral("<clear>")) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
        } else if (!typed.isEmpty()) {
            // Moves the cursor to the end and drops a selection, which typing would otherwise
            // replace. This way "Report" and " v2" give "Report v2".
            field->end(false);
            QTest::keyClicks(field, typed);
        }
        // The keys go to the field, as a user's would, so the dialog has to react to them while
        // the field has the focus.
        if (close == QStringLiteral("Return"))
            QTest::keyClick(field, Qt::Key_Return);
        else if (close == QStringLiteral("Escape"))
            QTest::keyClick(field, Qt::Key_Escape);
        else
            clickButton(dialog, close);
        return true;
    });
    QCOMPARE(MYDisplayPrompt(QStringLiteral("Create new destination with name:\n"), defaultValue, QStringLiteral("Create"),
                             QStringLiteral("Cancel")),
             answer);
    QVERIFY(seen.modalSessionActive);
    QCOMPARE(seen.headline, QStringLiteral("Create new destination with name:"));
    // The prompt ends in a line break with nothing after it, so the body is empty and the headline
    // loses the break.
    QCOMPARE(seen.body, QString());
    // look() ran before anything was typed, so this is the proposed text even in rows that change
    // it.
    QCOMPARE(seen.fieldText, defaultValue);
    QCOMPARE(seen.fieldSize, QSize(300, 24));
    QCOMPARE(seen.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Create")}));
    QCOMPARE(seen.defaultButton, QStringLiteral("Create"));
}

void Test_widgetmessagesport::savePanelProposesFolderAndName()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString directory;
    QString name;
    bool modalSessionActive = false;
    whenModalOpens([&](QWidget *dialog) {
        modalSessionActive = ModalSession::active();
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        if (!fileDialog)
            return dialog->close();
        // The folder and the proposed name are read before the handler types a name of its own.
        directory = fileDialog->directory().absolutePath();
        // This is the object name of the name field in Qt's own file dialog, so the test needs
        // that dialog and not a native one.
        auto *nameField = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name = nameField ? nameField->text() : QString();
        if (nameField) {
            // Typed without a file type on purpose, for the last comparison of this test.
            nameField->setText(QStringLiteral("Destinations"));
            QTest::keyClick(nameField, Qt::Key_Return);
        }
        return true;
    });
    // One proposed path goes in, and the dialog has to show it split into folder and file name.
    // The folder is new and empty, so no question about overwriting can interrupt the handler.
    const std::optional<QString> chosen =
        m_port->chooseSavePath(folder.filePath(QStringLiteral("Archive B-2.tolvaran-settings")), QStringLiteral("tolvaran-settings"));
    QVERIFY(modalSessionActive);
    QCOMPARE(directory, QDir(folder.path()).absolutePath());
    QCOMPARE(name, QStringLiteral("Archive B-2.tolvaran-settings"));
    // The file type is added to a name typed without it.
    QCOMPARE(chosen, std::optional<QString>(folder.filePath(QStringLiteral("Destinations.tolvaran-settings"))));
}

void Test_widgetmessagesport::bannersGoToTheNotificationCentre()
{
    // The first two calls go through the global functions and carry no path; the third calls the
    // port directly and passes one, which has to reach the centre unchanged.
    MYDisplayNotification(QStringLiteral("processing files"), QStringLiteral("1 job"));
    notify_start(QStringLiteral("Tolvaran ready"), QStringLiteral("running"));
    m_port->displayDeliveryNotification(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"), QStringLiteral("/tmp/R.pdf"));
    QCOMPARE(m_notifications->posted, (QStringList{QStringLiteral("processing files|1 job|"),
                                                   QStringLiteral("Tolvaran ready|running|"),
                                                   QStringLiteral("Tolvaran|File Copied|/tmp/R.pdf")}));

    WidgetMessagesPort withoutCentre;
    // Has to be registered before the call. The test fails if the message does not arrive, so this
    // also checks that a banner without a centre is logged and the call returns.
    QTest::ignoreMessage(QtWarningMsg, "notification: title=\"a\" text=\"b\" not shown: no notification centre");
    withoutCentre.displayNotification(QStringLiteral("a"), QStringLiteral("b"));
}

void Test_widgetmessagesport::destinationChooser()
{
    // A new port has no chooser. Asking it anyway logs a warning and gives the same result as a
    // user who dismissed the choice.
    QVERIFY(!m_port->canChooseDestination());
    QTest::ignoreMessage(QtWarningMsg, "destination chooser: none installed -> none");
    QVERIFY(m_port->chooseDestination() == DestinationChoice::dismissed());

    bool modalSessionActive = false;
    m_port->setDestinationChooser([&modalSessionActive] {
        // This chooser opens no dialog, so an active session here must have been started by the
        // port around the callback.
        modalSessionActive = ModalSession::active();
        return DestinationChoice::chosen(QStringLiteral("copy_to_desktop"));
    });
    QVERIFY(m_port->canChooseDestination());
    QVERIFY(m_port->chooseDestination() == DestinationChoice::chosen(QStringLiteral("copy_to_desktop")));
    // The user going to the preferences comes through as such.
    m_port->setDestinationChooser([] { return DestinationChoice::postponed(); });
    QVERIFY(m_port->chooseDestination() == DestinationChoice::postponed());
    // The flag was set by the first chooser; the second does not touch it.
    QVERIFY(modalSessionActive);
}

QTEST_MAIN(Test_widgetmessagesport)
#include "tst_widgetmessagesport.moc"
