#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

#include "connection/KeyChange.h"

class Connection;

// A temporary folder for one test's database files, removed afterwards.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    // The absolute path of `name` inside the folder.
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Runs SQL on a database file (encrypted with `key` when it is not empty, as the program encrypts),
// for setting up fixtures and checking results independently of the program's windows. Throws
// AppError on failure.
void runSql(const QString& file, const QString& sql, const QString& key = {});
// The same on an open connection.
void runSql(Connection& db, const QString& sql);
// The rows of a SELECT, each row's cells joined by "|".
QStringList selectRows(const QString& file, const QString& sql, const QString& key = {});

// Writes a plain database whose table t (300 rows over several pages) has a leaf page, page 4,
// overwritten: PRAGMA integrity_check returns "Page 4: btreeInitPage() returns error code 11"
// and then fails with "database disk image is malformed".
void writeFileWithDamagedTablePage(const QString& file);

// `text` in the GBK code page (GB18030 encoded): what older tools on Chinese systems stored.
QByteArray gbkBytes(const QString& text);
// The same bytes as SQL text carries them (decodeSqliteText()), for names and literals of
// fixtures.
QString gbkSqlText(const QString& text);

// A change of the key of the file at `path` from `oldPassword` to `newPassword` (empty: no
// encryption): the old key as opening `keyFile` (`path` unless given) finds it (a key that does not
// open it when the password is wrong), the new one in the format of `settings`.
KeyChangeRequest
keyChangeRequest(const QString& path, const QString& oldPassword, const QString& newPassword,
                 const QString& keyFile = {},
                 const CipherSettings& settings = CipherSettings::preset(CipherPreset::SqlCipher4));

// Readable values in GoogleTest failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
