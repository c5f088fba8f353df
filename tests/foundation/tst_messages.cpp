/*
 * Checks how messages to the user are split, shown, answered and logged. splitMessage is tested by
 * itself; the MYDisplay functions and notify_start are tested through a ScriptedMessagesPort,
 * which records the layouts shown and answers with the presses queued beforehand.
 * HeadlessMessagesPort is called directly: it asks nobody, logs the full text as a warning, and
 * answers with the default or as if cancelled. The last test takes the installed port away and
 * expects the same default answer from the free function. Most log lines are compared word for
 * word, so a change to their format needs a change here.
 */
#include <QtTest>

#include "foundation/messages.h"
#include "foundation/messagesport.h"
#include "support/scriptedmessagesport.h"

// Lets QVariant hold these types, which the typed test columns and QFETCH rely on. The macro has
// to stand outside any namespace and before the types are first used in a column.
Q_DECLARE_METATYPE(MessageKind)
Q_DECLARE_METATYPE(MessageButton)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// One scripted answer. Leaving typed out means that the field was not touched, which is not the
// same as an emptied field, passed as an empty QString; promptAnswers depends on the difference.
ScriptedMessagesPort::Press press(MessageButton button, std::optional<QString> typed = std::nullopt)
{
    return ScriptedMessagesPort::Press{button, std::move(typed)};
}

} // namespace

class Test_messages : public QObject
{
    Q_OBJECT

private slots:
    void splitsHeadlineAndBody_data();
    void splitsHeadlineAndBody();
    void errorShowsDescriptionAndReason_data();
    void errorShowsDescriptionAndReason();

    void questionDefaultIsTheSecondTitle_data();
    void questionDefaultIsTheSecondTitle();
    void promptAnswers_data();
    void promptAnswers();
    void percentSignsStayLiteral();
    void bannersReachThePort();

    void headlessLogsFullTextAndAnswer();
    void headlessBannersAreLoggedAndSent();
    void withoutAnInstalledPortNobodyAnswers();
};

void Test_messages::splitsHeadlineAndBody_data()
{
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("body");

    // The line feed itself is dropped and nothing is trimmed, so the body starts with the space
    // that followed it.
    const QString driver = QStringLiteral("The print driver is out of date,\n would you like to install it?");
    QTest::newRow("question keeps the body's leading space")
        << MessageKind::Question << driver << QStringLiteral("The print driver is out of date,")
        << QStringLiteral(" would you like to install it?");
    QTest::newRow("alert splits the same way")
        << MessageKind::Alert << driver << QStringLiteral("The print driver is out of date,")
        << QStringLiteral(" would you like to install it?");
    // Without a line feed the kinds differ: an alert puts the whole text in the headline, while a
    // prompt or question takes a fixed headline and moves the text to the body.
    QTest::newRow("alert without line feed is all headline")
        << MessageKind::Alert << QStringLiteral("no filter plugin found for Sepia")
        << QStringLiteral("no filter plugin found for Sepia") << QString();
    QTest::newRow("prompt without line feed")
        << MessageKind::Prompt << QStringLiteral("Name:") << QStringLiteral("Prompt") << QStringLiteral("Name:");
    QTest::newRow("question without line feed")
        << MessageKind::Question << QStringLiteral("Install it?") << QStringLiteral("Alert") << QStringLiteral("Install it?");
    // The line feed decides, not what follows it: with one at the end the text is still split, so
    // the fixed headline Prompt is not used.
    QTest::newRow("prompt with a trailing line feed has an empty body")
        << MessageKind::Prompt << QStringLiteral("Create new destination with name:\n")
        << QStringLiteral("Create new destination with name:") << QString();
    QTest::newRow("only the first line feed splits")
        << MessageKind::Alert << QStringLiteral("one\ntwo\nthree") << QStringLiteral("one") << QStringLiteral("two\nthree");
    // The same rule at the other end: an empty headline is kept and not replaced by the fixed one.
    QTest::newRow("leading line feed gives an empty headline")
        << MessageKind::Question << QStringLiteral("\nbody") << QString() << QStringLiteral("body");
    QTest::newRow("a carriage return is not a line break")
        << MessageKind::Alert << QStringLiteral("one\r\ntwo") << QStringLiteral("one\r") << QStringLiteral("two");
    QTest::newRow("empty alert") << MessageKind::Alert << QString() << QString() << QString();
    QTest::newRow("empty prompt") << MessageKind::Prompt << QString() << QStringLiteral("Prompt") << QString();
}

void Test_messages::splitsHeadlineAndBody()
{
    QFETCH(MessageKind, kind);
    QFETCH(QString, text);
    QFETCH(QString, headline);
    QFETCH(QString, body);

    const MessageParts parts = splitMessage(text, kind);
    QCOMPARE(parts.headline, headline);
    QCOMPARE(parts.body, body);
}

void Test_messages::errorShowsDescriptionAndReason_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("headline");

    QTest::newRow("description and reason") << QStringLiteral("The store could not be saved.")
                                            << QStringLiteral("The disk is full.")
                                            << QStringLiteral("The store could not be saved.");
    // A description with a line feed stays whole: errors are not split.
    QTest::newRow("line feed in the description") << QStringLiteral("first\nsecond") << QString()
                                                  << QStringLiteral("first\nsecond");
    // The fallback headline is built from the domain workflow and the code 3; the reason still
    // goes to the body.
    QTest::newRow("no description names the domain and code")
        << QString() << QStringLiteral("why") << QStringLiteral("The operation couldn\u2019t be completed. (workflow error 3.)");
}

void Test_messages::errorShowsDescriptionAndReason()
{
    QFETCH(QString, description);
    QFETCH(QString, reason);
    QFETCH(QString, headline);

    ScriptedMessagesPort port;
    MYDisplayError(Error{QStringLiteral("workflow"), 3, description, reason, nullptr});
    // Checked first because constFirst() needs a non-empty list, and a failed QCOMPARE leaves the
    // function.
    QCOMPARE(port.shown.size(), 1);
    QCOMPARE(port.shown.constFirst().headline, headline);
    QCOMPARE(port.shown.constFirst().body, reason);
    QVERIFY(port.shown.constFirst().requestsAttention);
    // An error can only be acknowledged, so it has no second button.
    QVERIFY(port.shown.constFirst().otherButton.isEmpty());
}

void Test_messages::questionDefaultIsTheSecondTitle_data()
{
    QTest::addColumn<MessageButton>("button");
    QTest::addColumn<bool>("answer");

    // The result tells whether the first title was chosen. Return picks the second title, so the
    // caller gets false without a deliberate choice of the first.
    QTest::newRow("Return takes the default, the second title") << MessageButton::Default << false;
    QTest::newRow("the other button is the first title") << MessageButton::Other << true;
}

void Test_messages::questionDefaultIsTheSecondTitle()
{
    QFETCH(MessageButton, button);
    QFETCH(bool, answer);

    ScriptedMessagesPort port;
    port.presses.enqueue(press(button));
    const bool firstChosen = MYDisplayQuestion(
        QStringLiteral("Tolvaran is unable to execute this action\nYou might not have a permission to load 3rd party actions."),
        QStringLiteral("Find Out More..."), QStringLiteral("Continue"));
    QCOMPARE(firstChosen, answer);

    const MessageLayout &shown = port.shown.constFirst();
    QCOMPARE(shown.kind, MessageKind::Question);
    QCOMPARE(shown.headline, QStringLiteral("Tolvaran is unable to execute this action"));
    QCOMPARE(shown.body, QStringLiteral("You might not have a permission to load 3rd party actions."));
    // The titles swap places on the way: the second argument becomes the default button and the
    // first the other one.
    QCOMPARE(shown.defaultButton, QStringLiteral("Continue"));
    QCOMPARE(shown.otherButton, QStringLiteral("Find Out More..."));
    QVERIFY(shown.requestsAttention);
}

void Test_messages::promptAnswers_data()
{
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<MessageButton>("button");
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<std::optional<QString>>("answer");

    const QString report = QStringLiteral("Report");
    // An untouched field holds the default value, so accepting it returns Report.
    QTest::newRow("accepted untyped gives the default value") << report << MessageButton::Default
                                                               << std::optional<QString>() << std::optional<QString>(report);
    // Emptying the field is an answer of its own: it gives none and does not fall back to Report.
    QTest::newRow("accepted empty field gives none") << report << MessageButton::Default
                                                     << std::optional<QString>(QString()) << std::optional<QString>();
    QTest::newRow("accepted without a default gives none") << QString() << MessageButton::Default
                                                          << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("accepted typed text") << report << MessageButton::Default
                                         << std::optional<QString>(QStringLiteral("Invoices"))
                                         << std::optional<QString>(QStringLiteral("Invoices"));
    // Only an empty text counts as none; spaces are not trimmed away.
    QTest::newRow("a space is an answer") << QString() << MessageButton::Default
                                          << std::optional<QString>(QStringLiteral(" "))
                                          << std::optional<QString>(QStringLiteral(" "));
    // The cancel button wins over whatever was typed.
    QTest::newRow("cancelled typed text gives none") << report << MessageButton::Other
                                                     << std::optional<QString>(QStringLiteral("Invoices"))
                                                     << std::optional<QString>();
}

void Test_messages::promptAnswers()
{
    QFETCH(QString, defaultValue);
    QFETCH(MessageButton, button);
    QFETCH(std::optional<QString>, typed);
    QFETCH(std::optional<QString>, answer);

    ScriptedMessagesPort port;
    port.presses.enqueue(press(button, typed));
    // Here the accept title comes first and is the default button, the reverse of
    // MYDisplayQuestion, whose second title is the default.
    QCOMPARE(MYDisplayPrompt(QStringLiteral("Create new destination with name:\n"), defaultValue,
                             QStringLiteral("Create"), QStringLiteral("Cancel")),
             answer);

    const MessageLayout &shown = port.shown.constFirst();
    QCOMPARE(shown.kind, MessageKind::Prompt);
    QCOMPARE(shown.headline, QStringLiteral("Create new destination with name:"));
    QCOMPARE(shown.body, QString());
    QCOMPARE(shown.fieldText, defaultValue);
    QCOMPARE(shown.defaultButton, QStringLiteral("Create"));
    QCOMPARE(shown.otherButton, QStringLiteral("Cancel"));
    // Questions and errors ask for attention, a prompt does not.
    QVERIFY(!shown.requestsAttention);
}

void Test_messages::percentSignsStayLiteral()
{
    ScriptedMessagesPort port;
    // A text passed on as a format or through QString::arg could have these marks replaced or
    // dropped; they must arrive as written.
    MYDisplayAlert(QStringLiteral("Disk 100% full\n%1 %@ %% left"));
    MYDisplayQuestion(QStringLiteral("50% done"), QStringLiteral("%1"), QStringLiteral("%@"));
    MYDisplayPrompt(QStringLiteral("Name %d:"), QStringLiteral("%s"), QStringLiteral("OK%"), QStringLiteral("Cancel"));

    QCOMPARE(port.shown.size(), 3);
    QCOMPARE(port.shown[0].headline, QStringLiteral("Disk 100% full"));
    QCOMPARE(port.shown[0].body, QStringLiteral("%1 %@ %% left"));
    // This text and the prompt's below have no line feed, so both are found in the body, under the
    // fixed headlines.
    QCOMPARE(port.shown[1].body, QStringLiteral("50% done"));
    QCOMPARE(port.shown[1].otherButton, QStringLiteral("%1"));
    QCOMPARE(port.shown[1].defaultButton, QStringLiteral("%@"));
    QCOMPARE(port.shown[2].body, QStringLiteral("Name %d:"));
    QCOMPARE(port.shown[2].fieldText, QStringLiteral("%s"));
    QCOMPARE(port.shown[2].defaultButton, QStringLiteral("OK%"));
}

void Test_messages::bannersReachThePort()
{
    ScriptedMessagesPort port;
    MYDisplayNotification(QStringLiteral("processing..."), QStringLiteral("applying filter Sepia"));
    notify_start(QStringLiteral("Tolvaran ready"), QStringLiteral("The application is running in the background"));
    // The list is wrapped in parentheses because the preprocessor would split the macro arguments
    // at commas inside braces and angle brackets. Both calls arrive as title and text, in call
    // order.
    QCOMPARE(port.notifications,
             (QList<QPair<QString, QString>>{{QStringLiteral("processing..."), QStringLiteral("applying filter Sepia")},
                                             {QStringLiteral("Tolvaran ready"),
                                              QStringLiteral("The application is running in the background")}}));
    QVERIFY(port.shown.isEmpty());
}

void Test_messages::headlessLogsFullTextAndAnswer()
{
    HeadlessMessagesPort headless;

    // ignoreMessage has to come before the call that logs, and the test fails if the message does
    // not arrive. Quotes and line feeds inside a text are written as backslash escapes, so an
    // entry stays on one line.
    QTest::ignoreMessage(QtWarningMsg, "alert: headline=\"Disk 100% full\" body=\" %1 \\\"left\\\"\\nand more\" -> OK");
    headless.displayAlert(QStringLiteral("Disk 100% full\n %1 \"left\"\nand more"));

    // With nobody to press a button the second title is taken, so the result is false, as for
    // Return in a dialog.
    QTest::ignoreMessage(QtWarningMsg, "question: headline=\"The print driver is out of date,\" "
                                       "body=\" would you like to install it?\" first=\"Yes\" second=\"No\" -> \"No\" (default)");
    QCOMPARE(headless.displayQuestion(QStringLiteral("The print driver is out of date,\n would you like to install it?"),
                                      QStringLiteral("Yes"), QStringLiteral("No")),
             false);

    // A prompt is treated as cancelled: the default value Report is logged but not returned, so
    // the caller does not go on with a name nobody confirmed.
    QTest::ignoreMessage(QtWarningMsg, "prompt: headline=\"Prompt\" body=\"Name:\" default=\"Report\" "
                                       "accept=\"Create\" cancel=\"Cancel\" -> \"Cancel\", none");
    QCOMPARE(headless.displayPrompt(QStringLiteral("Name:"), QStringLiteral("Report"), QStringLiteral("Create"),
                                    QStringLiteral("Cancel")),
             std::optional<QString>());

    QTest::ignoreMessage(QtWarningMsg, "error: headline=\"Save failed\" body=\"The disk is full.\" (\"store\" 640) -> OK");
    headless.displayError(Error{QStringLiteral("store"), 640, QStringLiteral("Save failed"), QStringLiteral("The disk is full."), nullptr});

    QTest::ignoreMessage(QtWarningMsg, "save panel: proposed=\"/home/a/Report.pdf\" type=\"\" -> cancelled");
    QCOMPARE(headless.chooseSavePath(QStringLiteral("/home/a/Report.pdf"), QString()), std::optional<QString>());

    QTest::ignoreMessage(QtWarningMsg, "open panel: types=\"tolvaran-settings\" -> cancelled");
    QCOMPARE(headless.chooseOpenPath({QStringLiteral("tolvaran-settings")}), std::optional<QString>());

    // canChooseDestination() tells a caller in advance that there is no chooser; asking all the
    // same gives a dismissed choice.
    QVERIFY(!headless.canChooseDestination());
    QTest::ignoreMessage(QtWarningMsg, "destination chooser: nobody to ask -> none");
    QVERIFY(headless.chooseDestination() == DestinationChoice::dismissed());
}

void Test_messages::headlessBannersAreLoggedAndSent()
{
    HeadlessMessagesPort headless;
    QTest::ignoreMessage(QtWarningMsg, "notification: title=\"processing files\" text=\"2 jobs\"");
    headless.displayNotification(QStringLiteral("processing files"), QStringLiteral("2 jobs"));

    QStringList sent;
    headless.setBannerSender([&sent](const QString &title, const QString &text, const QString &path) {
        sent << title + QLatin1Char('|') + text + QLatin1Char('|') + path;
    });
    QTest::ignoreMessage(QtWarningMsg, "notification: title=\"Tolvaran\" text=\"File Copied\" path=\"/tmp/a b/Report.pdf\"");
    headless.displayDeliveryNotification(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"),
                                         QStringLiteral("/tmp/a b/Report.pdf"));
    // The first banner was logged before the sender was set and is not sent later. The path
    // arrives as it is, with its space and without the quotes of the log.
    QCOMPARE(sent, QStringList{QStringLiteral("Tolvaran|File Copied|/tmp/a b/Report.pdf")});
}

void Test_messages::withoutAnInstalledPortNobodyAnswers()
{
    // With no port installed the free function must still return; the log line and the answer have
    // the form the headless port gives.
    setMessagesPort(nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^question: .* -> \"No\" \\(default\\)$")));
    QCOMPARE(MYDisplayQuestion(QStringLiteral("Quit?"), QStringLiteral("Yes"), QStringLiteral("No")), false);
}

QTEST_GUILESS_MAIN(Test_messages)
#include "tst_messages.moc"
