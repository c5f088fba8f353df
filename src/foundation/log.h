#pragma once

#include <QString>

// One diagnostic line on standard error (the journal collects it when the session starts us).
// Lines go through Qt's message handler at warning level, so tests can expect them.
void log_line(const QString &line);
