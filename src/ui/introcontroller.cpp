/*
 * Runs the welcome window, which shows an introductory text and tells whether the printer is
 * installed. The constructor reads the text from a file and, if any check of it fails, logs the
 * reason and uses the built-in text. show() renews the printer's status, brings the window forward
 * and then records that it was shown, which makes isDue() false until the window is forced again.
 * The printer is reached through two callbacks, and either may be empty.
 */
#include "ui/introcontroller.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "intake/settingsregistry.h"
#include "ui/icons.h"
#include "ui/myintrotextview.h"
#include "ui/mylinkbutton.h"
#include "ui/windowoperations.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Side of the status icon in device-independent pixels, used for the label's fixed size and for
// the pixmap alike.
constexpr int statusIconSide = 32;

QString builtInText()
{
    return IntroController::tr(
        "<h2>Welcome to Tolvaran</h2>"
        "<p>Tolvaran delivers what you print. Print from any program to the printer "
        "<b>Print to Tolvaran</b>, and Tolvaran puts the document where you want it: in a folder, in an "
        "application, in a synchronised folder, in a book library, on a reading device or into a workflow of "
        "your own.</p>"
        "<p>The destinations are in Tolvaran's window, under Destinations.</p>");
}

void setStatusIcon(QLabel *label, const QIcon &icon)
{
    // Passing the label's pixel ratio keeps the icon sharp: at a ratio of 2, the side of 32 is
    // drawn with 64 pixels.
    label->setPixmap(icon.pixmap(QSize(statusIconSide, statusIconSide), label->devicePixelRatioF()));
}

} // namespace

QString IntroController::welcomeTextPath()
{
    return f(QStringLiteral("${APP_RESOURCES}/FinishUp.html"));
}

bool IntroController::isDue(const Settings &settings)
{
    // Either flag is enough: a forced window is due even if it was shown before, and one never
    // shown is due without being forced.
    return settings.boolForKey(QString(setting_keys::force_intro_window))
        || !settings.boolForKey(QString(setting_keys::intro_shown));
}

// Gives either the HTML or the reason for refusing it, never both. The checks run from cheap to
// costly, and the caller falls back to the built-in text on any refusal.
IntroController::TextFile IntroController::readWelcomeText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    // Tested before reading, so an oversized file is not loaded into memory; a file of exactly
    // maxTextBytes still passes.
    if (file.size() > maxTextBytes)
        return {std::nullopt, QStringLiteral("larger than %1 bytes").arg(maxTextBytes)};
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString html = utf8.decode(bytes);
    // The error state is known once the decoded text has been made, so this test must follow the
    // conversion. A null character is valid UTF-8 and needs its own test.
    if (utf8.hasError() || html.contains(QChar(0)))
        return {std::nullopt, QStringLiteral("not UTF-8 text")};
    // A file cut off part-way lacks the closing tag and is refused. The opening tag is sought
    // without its bracket, so one with attributes, such as <html lang="en">, passes too.
    if (!html.contains(QLatin1String("<html"), Qt::CaseInsensitive)
        || !html.contains(QLatin1String("</html>"), Qt::CaseInsensitive))
        return {std::nullopt, QStringLiteral("not a whole HTML document")};
    // Whole markup can still show nothing: <html><body></body></html> passes the tag test but
    // gives empty plain text.
    QTextDocument document;
    document.setHtml(html);
    if (document.toPlainText().trimmed().isEmpty())
        return {std::nullopt, QStringLiteral("no text in it")};
    return {html, QString()};
}

// The dialog has no parent widget and is owned by m_window. The other widgets are its children and
// are deleted with it, so the dialog must exist before they are made and their plain pointers are
// valid only as long as it lives.
IntroController::IntroController(Settings &settings, Driver driver, const QString &textPath, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_driver(std::move(driver)),
      m_window(std::make_unique<QDialog>()),
      m_introView(new MYIntroTextView(m_window.get())),
      m_driverIcon(new QLabel(m_window.get())),
      m_driverStatus(new QLabel(m_window.get())),
      m_installButton(new QPushButton(tr("&Install the Printer…"), m_window.get())),
      m_homePage(new MYLinkButton(tr("Tolvaran on the &Web"), QStringLiteral("${HOME_PAGE}"), m_window.get())),
      m_closeButton(new QPushButton(tr("&Close"), m_window.get()))
{
    QDialog *window = m_window.get();
    window->setWindowTitle(tr("Welcome to Tolvaran"));
    window->setWindowIcon(Icons::applicationIcon());
    window->resize(600, 640);

    // The closing slash marks the path as a folder. Without it, resolving a relative link would
    // replace the folder's own name instead of looking inside it.
    m_introView->setBaseUrl(QUrl::fromLocalFile(QFileInfo(textPath).absolutePath() + QLatin1Char('/')));
    const TextFile text = readWelcomeText(textPath);
    if (text.html) {
        m_introView->setHtml(*text.html);
    } else {
        log_line(QStringLiteral("welcome text %1 not used (%2): showing the built-in one").arg(textPath, text.error));
        m_builtInText = true;
        m_introView->setHtml(builtInText());
    }

    m_driverIcon->setFixedSize(statusIconSide, statusIconSide);
    m_driverIcon->setAlignment(Qt::AlignTop);
    m_driverStatus->setWordWrap(true);
    m_driverStatus->setTextFormat(Qt::PlainText);
    m_homePage->setSettings(&m_settings);
    // Return closes the window and does not start an installation.
    m_closeButton->setDefault(true);

    auto *driverRow = new QHBoxLayout;
    driverRow->setSpacing(10);
    driverRow->addWidget(m_driverIcon, 0, Qt::AlignTop);
    driverRow->addWidget(m_driverStatus, 1);
    driverRow->addWidget(m_installButton, 0, Qt::AlignVCenter);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_homePage);
    buttonRow->addStretch();
    buttonRow->addWidget(m_closeButton);

    auto *lower = new QVBoxLayout;
    // The outer layout has no margins, so the text and the rule reach the window's edges; the
    // lower part therefore brings its own, matched to the text view's inset.
    lower->setContentsMargins(MYIntroTextView::inset, 10, MYIntroTextView::inset, MYIntroTextView::inset);
    lower->setSpacing(12);
    lower->addLayout(driverRow);
    lower->addLayout(buttonRow);

    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_introView, 1);
    auto *rule = new QFrame(window);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    layout->addLayout(lower);

    QWidget::setTabOrder(m_introView, m_installButton);
    QWidget::setTabOrder(m_installButton, m_homePage);
    QWidget::setTabOrder(m_homePage, m_closeButton);

    connect(m_installButton, &QPushButton::clicked, this, &IntroController::installDriver);
    connect(m_closeButton, &QPushButton::clicked, window, &QDialog::close);

    setTopMost(window, true);
    updateDriverStatus();
}

IntroController::~IntroController() = default;

void IntroController::show()
{
    // The printer may have been installed or removed since the window was built.
    updateDriverStatus();
    makeKeyAndActivate(m_window.get());
    m_closeButton->setFocus();
    // Both flags have to change, because isDue() is true if either asks for the window; leaving
    // the first one set would bring it back at the next check.
    m_settings.setValue(QString(setting_keys::force_intro_window), false);
    m_settings.setValue(QString(setting_keys::intro_shown), true);
    m_settings.synchronize();
}

void IntroController::updateDriverStatus()
{
    // Without a callback to ask, the printer counts as not installed.
    const bool installed = m_driver.installed && m_driver.installed();
    QStyle *style = m_window->style();
    if (installed) {
        setStatusIcon(m_driverIcon, Icons::themeIcon(QStringLiteral("printer"), style->standardIcon(QStyle::SP_DialogApplyButton)));
        m_driverStatus->setText(tr("The printer “Print to Tolvaran” is installed: it is in the print dialog of every "
                                   "program."));
    } else {
        setStatusIcon(m_driverIcon, Icons::themeIcon(QStringLiteral("dialog-warning"),
                                                     style->standardIcon(QStyle::SP_MessageBoxWarning)));
        m_driverStatus->setText(tr("The printer “Print to Tolvaran” is not installed yet. Installing it asks for "
                                   "an administrator's password."));
    }
    // The button needs both a missing printer and a way to install it; without the callback the
    // warning stands alone.
    m_installButton->setVisible(!installed && m_driver.install);
}

void IntroController::installDriver()
{
    if (!m_driver.install)
        return;
    // The installation's questions must not open behind this window.
    setTopMost(m_window.get(), false);
    // The window gives up its place on top before this call and takes it back afterwards. The
    // status is then read anew, so the button disappears if the printer is there and stays if it
    // is not.
    m_driver.install();
    setTopMost(m_window.get(), true);
    updateDriverStatus();
}
