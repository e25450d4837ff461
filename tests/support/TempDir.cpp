/*
 * Makes database files for tests and reads them back. Running SQL on a path opens a connection for
 * that call and closes it before returning, so the file can then be reopened or damaged. SQL
 * passes through encodeSqliteText() and decodeSqliteText(), which lets a fixture hold bytes that
 * are not UTF-8. keyChangeRequest() only gathers a path and keys and leaves the file unchanged.
 */
#include "support/TempDir.h"

#include "cipher/FileFormat.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/ResultSet.h"
#include "connection/SqliteText.h"

#include <QFile>

#include <QStringEncoder>
#include <QStringList>

// QTemporaryDir puts random characters in place of the X's, so tests running at once get separate
// folders.
TempDir::TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/workbench-XXXXXX")) {}

namespace {
// A connection on the file, keyed when a key is given. Splits `sql` on ";" at statement ends
// with sqlite3_complete so that fixtures can hold several statements.
template <typename Fn> void withConnection(const QString& file, const QString& key, Fn fn) {
    Connection db;
    db.setDatabase(file);
    db.setPassword(key);
    db.open();
    fn(db);
    db.close();
}
} // namespace

void runSql(Connection& db, const QString& sql) {
    // Bytes as SQLite gets them: a name or literal written with escaped bytes keeps them.
    const QByteArray all = encodeSqliteText(sql);
    QByteArray current;
    for (char c : all) {
        current += c;
        // A semicolon alone does not end a statement: in VALUES('a;b'); the first is inside a
        // literal, so collecting goes on to the second. Splitting by bytes works because neither
        // UTF-8 nor GB18030 uses the semicolon's byte inside a longer character.
        if (c == ';' && db.isCompleteStatement(decodeSqliteText(current))) {
            db.execute(decodeSqliteText(current));
            current.clear();
        }
    }
    // The last statement may lack its semicolon; blank text after the final one is not run.
    if (!current.trimmed().isEmpty())
        db.execute(decodeSqliteText(current));
}

void runSql(const QString& file, const QString& sql, const QString& key) {
    withConnection(file, key, [&](Connection& db) { runSql(db, sql); });
}

void writeFileWithDamagedTablePage(const QString& file) {
    // Page 2 is a's root, page 3 t's (interior), the pages after it t's leaves.
    runSql(file, QStringLiteral("PRAGMA page_size = 4096; CREATE TABLE a(x);"
                                "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT);"
                                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                                "WHERE i < 300) INSERT INTO t SELECT i, printf('row %d %s', i, "
                                "hex(zeroblob(20))) FROM c;"));
    QFile f(file);
    // Pages count from 1, so page 4 starts at 3 * 4096 = 12288. The eight bytes replace the start
    // of its b-tree header, where 7 is no valid page type.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(3 * 4096) || f.write(QByteArray(8, '\x07')) != 8)
        throw AppError(QStringLiteral("cannot damage ") + file);
}

QByteArray gbkBytes(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString gbkSqlText(const QString& text) {
    // runSql() encodes its text again, which gives back these bytes.
    return decodeSqliteText(gbkBytes(text));
}

QStringList selectRows(const QString& file, const QString& sql, const QString& key) {
    QStringList out;
    withConnection(file, key, [&](Connection& db) {
        const ResultSet rows = db.fetch(sql);
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < rows.columnCount(); ++c)
                cells << rows.text(r, c);
            out << cells.join(QLatin1Char('|'));
        }
    });
    return out;
}

KeyChangeRequest keyChangeRequest(const QString& path, const QString& oldPassword,
                                  const QString& newPassword, const QString& keyFile,
                                  const CipherSettings& settings) {
    KeyChangeRequest request;
    request.path = path;
    const QString from = keyFile.isEmpty() ? path : keyFile;
    // An empty password, old or new, leaves its key unset in the request.
    if (!oldPassword.isEmpty()) {
        const SecretBytes password = SecretBytes::fromText(oldPassword);
        const FileFormat format = findFileFormat(from, password.bytes());
        if (format.kind == FileKind::Encrypted) {
            request.oldKey = format.key;
        } else {
            // The password did not open the file as an encrypted one, so a key is derived from it
            // with the file's first 16 bytes as salt. A file of 10 bytes is padded with six zeros,
            // since the span reads exactly 16.
            QFile file(from);
            QByteArray salt(16, '\0');
            if (file.open(QIODevice::ReadOnly))
                salt = file.read(16).leftJustified(16, '\0');
            request.oldKey = CipherKey::derive(
                password.bytes(), CipherSettings::preset(CipherPreset::SqlCipher4),
                std::span(reinterpret_cast<const unsigned char*>(salt.constData()), 16));
        }
    }
    if (!newPassword.isEmpty()) {
        const SecretBytes password = SecretBytes::fromText(newPassword);
        request.newKey = keyForNewFile(password.bytes(), settings);
    }
    return request;
}
