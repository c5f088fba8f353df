#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// Environment variables changed for a while: each one is put back as it was (or removed again)
// when this goes, in the reverse order of the changes.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }

    void set(const char *name, const QByteArray &value)
    {
        save(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        save(name);
        qunsetenv(name);
    }

private:
    void save(const char *name) { m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()}); }

    QList<std::pair<QByteArray, QByteArray>> m_saved;
};

// The session a capture tool on PATH expects: an X display, the folder first on PATH.
inline void useX11ToolsFrom(ScopedEnvironment &environment, const QByteArray &folder)
{
    environment.set("PATH", folder + ":/usr/bin:/bin");
    environment.set("DISPLAY", ":97");
    environment.unset("WAYLAND_DISPLAY");
}
