#pragma once

#include <QLatin1StringView>

// The error domain and codes the store reports in, the platform's own, so that callers and users
// can tell the cases apart.
namespace store_errors {

constexpr QLatin1StringView kCocoaDomain("NSCocoaErrorDomain");
constexpr QLatin1StringView kSqliteDomain("NSSQLiteErrorDomain");

constexpr qint64 kFileReadUnknownError = 256;
constexpr qint64 kFileReadNoPermissionError = 257;
constexpr qint64 kFileReadCorruptFileError = 259;
constexpr qint64 kFileReadNoSuchFileError = 260;
constexpr qint64 kFileWriteUnknownError = 512;
constexpr qint64 kFileWriteNoPermissionError = 513;
constexpr qint64 kStoreInvalidTypeError = 134000;
constexpr qint64 kStoreSaveError = 134030;
constexpr qint64 kStoreOpenError = 134080;
constexpr qint64 kStoreIncompatibleVersionError = 134100;

} // namespace store_errors
