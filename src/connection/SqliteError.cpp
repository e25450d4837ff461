#include "connection/SqliteError.h"

#include "cipher/CipherVfs.h"
#include "connection/SqliteLibrary.h"
#include "connection/SqliteText.h"

AppError sqliteError(const SqliteApi& api, sqlite3* db, int rc) {
    // A page of an encrypted file that failed its HMAC: which page of which file, never its data.
    if ((rc & 0xff) == SQLITE_IOERR || (db && (api.errcode(db) & 0xff) == SQLITE_IOERR)) {
        if (const std::optional<PageFailure> failure = takePageFailure())
            return AppError(pageFailureMessage(*failure), SQLITE_IOERR_DATA);
    }
    // errmsg describes the connection's most recent failure; when that is not this one (a call
    // that does not set the connection's error, or no connection at all) the code's own text is
    // SQLite's word for it.
    if (db && (api.errcode(db) & 0xff) == (rc & 0xff)) {
        // The connection's extended code says more than rc when extended codes are off.
        const int code = api.extended_errcode ? api.extended_errcode(db) : api.errcode(db);
        return AppError(readableText(api.errmsg(db)).text, code); // a name in GBK reads as such
    }
    return AppError(QString::fromUtf8(api.errstr(rc)), rc);
}

void checkSqlite(const SqliteApi& api, sqlite3* db, int rc) {
    if (rc != SQLITE_OK)
        throw sqliteError(api, db, rc);
}
