#pragma once

#include <QImage>
#include <QString>
#include <QVariant>

// The one-way transformations through which the destination editor's controls show kinds, names and
// icons. None has a reverse.

// True when the value's integer value is 99 (the menu item that means "ask every time"); a text
// counts by its leading integer, as "99 items" does.
struct HidePluginsMenuTransformer
{
    static bool transformedValue(const QVariant &value);
};

// False for the plug-in ("X") and application ("O") kinds, true for every other value.
struct IsNotPluginType
{
    static bool transformedValue(const QVariant &kind);
};

// False for the application kind ("O"): its jobs are opened, not transformed.
struct TypeAllowTrans
{
    static bool transformedValue(const QVariant &kind);
};

// The icon of a kind; null for "O" and for unknown kinds.
struct TypeNameTransformer
{
    static QImage transformedValue(const QVariant &kind);
};

// The display name of the application an identifier names; empty when none is installed.
struct AppIDToName
{
    static QString transformedValue(const QVariant &appid);
};

// The icon of the application an identifier names; null when none is installed.
struct AppIDToIcon
{
    static QImage transformedValue(const QVariant &appid);
};
