#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Installs the print driver below root as its installer does (DESTDIR), so that the program's check
// at launch finds it current and asks nothing. Needs TOLVARAN_BACKEND and TOLVARAN_BACKEND_DIR.
inline bool installDriverUnder(const QString &root, int waitMs)
{
    QProcess installer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), root);
    installer.setProcessEnvironment(environment);
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(QStringLiteral("/bin/sh"), {QStringLiteral(TOLVARAN_BACKEND_DIR "/install.sh"),
                                                QStringLiteral(TOLVARAN_BACKEND),
                                                QStringLiteral(TOLVARAN_BACKEND_DIR "/tolvaran.ppd")});
    return installer.waitForFinished(waitMs) && installer.exitStatus() == QProcess::NormalExit
        && installer.exitCode() == 0;
}
