/*
 * Delivers a file to a reading device, either by copying it onto the mounted volume or by running
 * a sending program on a temporary copy. The configured transfer type picks the route, and both
 * outputDir() and copyTempFile() ask for it. On the USB route outputDir() has to run first: it
 * finds the volume and remembers it, and ejectKindle() later works on that remembered path.
 */
#include "delivery/kindlefileprocessor.h"

#include "foundation/fileops.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/settings.h"
#include "foundation/string_ext.h"
#include "platform/desktopservices.h"
#include "platform/volumes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// version.txt is one short line; anything longer is not the file we look for.
constexpr qint64 versionFileLimit = 64 * 1024;

// The relative text carries the %1 that the volume replaces: "%1/documents" with "/media/k" gives
// "/media/k/documents".
QString volumeFile(const QString &volume, const char *relative)
{
    return QString::fromUtf8(relative).arg(volume);
}

// The file's text in the encoding its bytes announce (a byte-order mark), else UTF-8, else Latin-1.
QString readText(const QString &path)
{
    // A missing, unreadable or non-regular file gives empty text, which then fails the caller's
    // prefix test.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(versionFileLimit);
    // Tried first because a mark settles the encoding. The decoder drops the mark, so the text
    // still begins with its first real character.
    if (const std::optional<QStringConverter::Encoding> announced = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*announced);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding is lazy and happens when the result becomes a QString, so hasError() has to be
    // asked after this line. A lone byte E9, for example, is an error in UTF-8 and is then read as
    // Latin-1 "é".
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

KindleFileProcessor::KindleFileProcessor(QObject *parent) : CopyFileProcessor(parent) { }

bool KindleFileProcessor::sendsThroughService() const
{
    // An absent or non-numeric value converts to 0 and so means the USB route.
    return config().value(QStringLiteral("transfer_type")).toInt() == 1;
}

bool KindleFileProcessor::isKindleVolume(const QString &volumePath)
{
    return readText(volumeFile(volumePath, "%1/system/version.txt")).startsWith(QLatin1String("Kindle "))
        && QFileInfo(volumeFile(volumePath, "%1/documents")).isDir();
}

QString KindleFileProcessor::outputDir()
{
    if (sendsThroughService())
        return newTemporaryFolder();
    // Cleared before the search, so that a stopped or fruitless one does not leave an earlier
    // device for ejectKindle() to act on.
    m_kindleVolume.clear();
    const QStringList volumes = volumeSource().mountedVolumes();
    for (const QString &volume : volumes) {
        // Asked before each volume, since testing one reads from it; a stop ends the search
        // without the alert below.
        if (!is_running())
            return {};
        if (isKindleVolume(volume)) {
            m_kindleVolume = volume;
            return volumeFile(volume, "%1/documents");
        }
    }
    messagesPort().displayAlert(
        QCoreApplication::translate("KindleFileProcessor", "Kindle not found. Please connected it to your Mac using USB cable and try again."));
    return {};
}

bool KindleFileProcessor::copyTempFile(const QString &preparedPath, const QString &targetPath)
{
    if (!CopyFileProcessor::copyTempFile(preparedPath, targetPath))
        return false;
    if (sendsThroughService()) {
        if (!sendToKindle({resultFile()}))
            return false;
    } else if (config().value(QStringLiteral("eject_kindle")).toBool()) {
        // Comes after the copy because the volume is gone once ejected. The outcome of the
        // ejection does not change the result.
        ejectKindle();
    }
    notifySucessTitle(QCoreApplication::translate("KindleFileProcessor", "PDF sent to the Kindle"));
    return true;
}

void KindleFileProcessor::ejectKindle()
{
    if (!m_kindleVolume.isEmpty())
        volumeSource().eject(m_kindleVolume);
}

bool KindleFileProcessor::sendToKindle(const QStringList &files)
{
    // The setting is a program with its own arguments, split as a shell would but run without one;
    // the documents follow, one argument each.
    QStringList command = splitShellWords(Settings::standard().stringForKey(QStringLiteral("kindle_send_command"))).value_or(QStringList());
    // Taking the program off the list leaves its own arguments in command: "send --to me" becomes
    // the program "send" with "--to" and "me", and the files are appended after those.
    const QString program = command.isEmpty() ? QString() : command.takeFirst();
    const QString found = program.isEmpty() ? QString() : QStandardPaths::findExecutable(program);
    // An unset setting, one that cannot be split and a program that is not found all end here with
    // the same alert.
    if (found.isEmpty()) {
        messagesPort().displayAlert(QCoreApplication::translate("KindleFileProcessor", "The 'Send to Kindle' app may not be installed properly."));
        return false;
    }
    const int status = exec_command(found, command + files);
    if (status == 0)
        return true;
    log_line(QStringLiteral("%1 did not send %2 (status %3)").arg(found, files.join(QStringLiteral(", "))).arg(status));
    return false;
}
