#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// What the backend's tests share: a system account of their own, as a job's owner, and the shared
// folder with its spool as the installer leaves them.
namespace backend_test {

// Runs the tool to its end: true when it exited with 0.
inline bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A system account without a home or a login shell, made with useradd for as long as this lives.
class ThrowawayAccount
{
public:
    explicit ThrowawayAccount(const QString &prefix) : m_name(prefix + QString::number(::getpid()))
    {
        if (!runTool(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                                 QStringLiteral("--user-group"), QStringLiteral("--shell"),
                                                 QStringLiteral("/usr/sbin/nologin"), m_name}))
            return;
        if (const struct passwd *entry = ::getpwnam(m_name.toLocal8Bit().constData()))
            m_ids = {entry->pw_uid, entry->pw_gid};
        else
            runTool(QStringLiteral("userdel"), {m_name});
    }
    ~ThrowawayAccount()
    {
        if (m_ids)
            runTool(QStringLiteral("userdel"), {m_name});
    }
    ThrowawayAccount(const ThrowawayAccount &) = delete;
    ThrowawayAccount &operator=(const ThrowawayAccount &) = delete;

    bool isValid() const { return m_ids.has_value(); }
    QString name() const { return m_name; }
    uid_t uid() const { return m_ids ? m_ids->first : 0; }
    gid_t gid() const { return m_ids ? m_ids->second : 0; }

private:
    QString m_name;
    std::optional<std::pair<uid_t, gid_t>> m_ids;
};

// The shared folder and its spool inside root: root reachable by every account (as under
// /var/spool), both folders writable by all with the sticky bit. True when made so.
inline bool makeSharedFolders(const QString &root, const QString &shared, const QString &spool)
{
    if (::chmod(QFile::encodeName(root).constData(), 0755) != 0)
        return false;
    for (const QString &folder : {shared, spool}) {
        if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 01777) != 0)
            return false;
    }
    return true;
}

} // namespace backend_test
