#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

namespace {

// Without a display the program runs headless rather than failing to find a platform plugin.
void chooseHeadlessPlatformWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char *argv[])
{
    chooseHeadlessPlatformWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvaran"));
    QApplication::setOrganizationName(QStringLiteral("mendrel"));
    QApplication::setOrganizationDomain(QStringLiteral("mendrel.com"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVARAN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Turns printing into delivery."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    QTextStream(stdout) << QApplication::applicationName() << ' ' << QApplication::applicationVersion()
                        << Qt::endl;
    return 0;
}
