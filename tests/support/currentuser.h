#pragma once

#include <QString>
#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

// The account the test runs as, as job names and information files spell it.
inline QString currentUserName()
{
    const passwd *entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
}
