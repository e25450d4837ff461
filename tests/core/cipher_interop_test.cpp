// Encrypted files shared with implementations written elsewhere: the sqlcipher shell (SQLCipher
// 3.4.1) and the Node.js addon better-sqlite3-multiple-ciphers (SQLCipher 1-4), each reading what
// this program writes and writing what it reads, also after a writer was killed mid-transaction.
#include "cipher/CipherSettings.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/KeyChange.h"
#include "connection/ResultSet.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The addon's reader: opens FILE, runs PRAGMAS then SQL (JSON arrays), prints each reading
// statement's rows (cells joined by "|", rows by ","), one statement a line; with DIE set, kills
// itself (kill -9) after the last statement, whatever transaction is open.
const char kNodeScript[] = R"js(
const Database = require('better-sqlite3-multiple-ciphers');
const db = new Database(process.env.FILE);
for (const p of JSON.parse(process.env.PRAGMAS)) db.pragma(p);
const out = [];
for (const s of JSON.parse(process.env.SQL)) {
  const st = db.prepare(s);
  if (st.reader) out.push(st.raw().all().map(r => r.join('|')).join(','));
  else st.run();
}
if (process.env.DIE) process.kill(process.pid, 'SIGKILL');
process.stdout.write(out.join('\n'));
)js";

QString runNode(const QString& file, const QStringList& pragmas, const QStringList& sql,
                bool die = false) {
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the system environment, so that PATH still leads to node; NODE_PATH lets
    // require() find the addon from a script given with -e.
    env.insert(QStringLiteral("NODE_PATH"), QStringLiteral(WORKBENCH_NPM_MODULES));
    env.insert(QStringLiteral("FILE"), file);
    env.insert(
        QStringLiteral("PRAGMAS"),
        QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(pragmas)).toJson(QJsonDocument::Compact)));
    env.insert(QStringLiteral("SQL"),
               QString::fromUtf8(
                   QJsonDocument(QJsonArray::fromStringList(sql)).toJson(QJsonDocument::Compact)));
    // The script tests just whether DIE is set to something, so it must stay absent from ordinary
    // runs.
    if (die)
        env.insert(QStringLiteral("DIE"), QStringLiteral("1"));
    node.setProcessEnvironment(env);
    node.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromLatin1(kNodeScript)});
    EXPECT_TRUE(node.waitForFinished(60000));
    // A statement that throws ends node with an ordinary exit code, so a crash exit also shows
    // that the script got through its statements to the kill.
    if (die)
        EXPECT_EQ(node.exitStatus(), QProcess::CrashExit);
    else
        EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    return QString::fromUtf8(node.readAllStandardOutput()).trimmed();
}

// The sqlcipher shell on `file`, reading `script` from its input; its output.
QString runShell(const QString& file, const QString& script) {
    QProcess shell;
    shell.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
    shell.write(script.toUtf8());
    // End of input is what makes the shell finish; without it the wait below would run into its 60
    // seconds.
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(60000));
    // Failed statements are noticed by their text on the error stream, as the exit code is not
    // looked at. A script that kills its shell is exempt.
    const QByteArray errors = shell.readAllStandardError();
    EXPECT_TRUE(errors.isEmpty() || script.contains(QLatin1String(".system kill")))
        << errors.toStdString();
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// The addon's settings of a format: `legacy` N for the presets, every setting for custom ones.
QStringList addonPragmas(const CipherSettings& s, const QString& key) {
    // The order matters: the cipher is chosen first, its parameters follow, and the key comes last
    // because it puts them to use. A parameter added after the key would come too late.
    QStringList p{QStringLiteral("cipher='sqlcipher'")};
    // The addon numbers the algorithms: SHA-1 is 0, SHA-256 is 1 and what remains, SHA-512, is 2.
    const auto algorithm = [](CipherAlgorithm a) {
        return QString::number(a == CipherAlgorithm::Sha1     ? 0
                               : a == CipherAlgorithm::Sha256 ? 1
                                                              : 2);
    };
    if (const std::optional<CipherPreset> preset = s.matchingPreset()) {
        // Both SQLCipher 2 presets end up as 2 here; the byte order of the page number in the HMAC
        // is set apart below.
        const int legacy = *preset == CipherPreset::SqlCipher4   ? 4
                           : *preset == CipherPreset::SqlCipher3 ? 3
                           : *preset == CipherPreset::SqlCipher1 ? 1
                                                                 : 2;
        p << QStringLiteral("legacy=%1").arg(legacy);
        if (*preset == CipherPreset::SqlCipher2BigEndian)
            p << QStringLiteral("hmac_pgno=2");
    } else {
        // SQLCipher 4's layout (the addon's legacy=0 is a format of its own), each setting
        // given.
        p << QStringLiteral("legacy=4") << QStringLiteral("legacy_page_size=%1").arg(s.pageSize)
          << QStringLiteral("kdf_iter=%1").arg(s.kdfIterations) << QStringLiteral("fast_kdf_iter=2")
          << QStringLiteral("hmac_use=%1").arg(s.hmacAlgorithm ? 1 : 0)
          << QStringLiteral("hmac_pgno=1") << QStringLiteral("hmac_salt_mask=0x3a")
          << QStringLiteral("kdf_algorithm=") + algorithm(s.kdfAlgorithm);
        // With no HMAC there is no algorithm to name, and hmac_use=0 above has already switched it
        // off.
        if (s.hmacAlgorithm)
            p << QStringLiteral("hmac_algorithm=") + algorithm(*s.hmacAlgorithm);
    }
    // A raw key (x'…') is written in double quotes.
    p << (key.startsWith(QLatin1String("x'")) ? QStringLiteral("key=\"%1\"").arg(key)
                                              : QStringLiteral("key='%1'").arg(key));
    return p;
}

// Matches no preset, so it takes the long branch of addonPragmas and cannot be found from a
// password alone. Three iterations keep the key derivation quick.
CipherSettings customSettings() {
    CipherSettings s;
    s.pageSize = 8192;
    s.kdfIterations = 3;
    s.kdfAlgorithm = CipherAlgorithm::Sha256;
    s.hmacAlgorithm = CipherAlgorithm::Sha256;
    return s;
}

// Some tests split this text at semicolons into its two statements, so no semicolon may appear
// inside a literal.
const QString kFill =
    QStringLiteral("CREATE TABLE t(n INTEGER PRIMARY KEY, s TEXT);"
                   "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) "
                   "INSERT INTO t SELECT x, printf('row %05d', x) FROM c;");
// The numbers 1 to 3000 add up to 3000 * 3001 / 2 = 4501500. The bar is how both the script and
// the shell separate cells.
const QString kCountAndSum = QStringLiteral("3000|4501500");

// Gives the first cell, or an empty string when there are no rows, which then fails the caller's
// comparison.
QString scalar(Connection& db, const QString& sql) {
    const ResultSet rows = db.fetch(sql);
    return rows.rowCount() > 0 ? rows.text(0, 0) : QString();
}

// Opens `file` with `password` (and `settings` tried first) as the program does.
void openFile(Connection& db, const QString& file, const QString& password,
              const std::optional<CipherSettings>& settings = std::nullopt) {
    // Password and settings have to be in place before open(). An empty password is for a plain
    // file, and without settings the format of an existing file is found from the password. For a
    // new file the settings decide what is written.
    db.setDatabase(file);
    db.setPassword(password);
    db.setPreferredCipherSettings(settings);
    db.open();
}

// The five presets and one format that matches none of them, so both branches of addonPragmas are
// used.
const CipherSettings kFormats[] = {CipherSettings::preset(CipherPreset::SqlCipher4),
                                   CipherSettings::preset(CipherPreset::SqlCipher3),
                                   CipherSettings::preset(CipherPreset::SqlCipher2),
                                   CipherSettings::preset(CipherPreset::SqlCipher2BigEndian),
                                   CipherSettings::preset(CipherPreset::SqlCipher1),
                                   customSettings()};

} // namespace

TEST(CipherInterop, FilesThisProgramWritesInEveryFormatOpenInTheAddonAndTheShell) {
    const TempDir dir;
    int i = 0;
    for (const CipherSettings& s : kFormats) {
        SCOPED_TRACE(s.toText().toStdString());
        const QString file = dir.file(QStringLiteral("ours-%1.db").arg(i++));
        {
            // The scope ends the connection before another process opens the file.
            Connection db;
            openFile(db, file, QStringLiteral("pw"), s);
            runSql(db, kFill);
        }
        // The expected text is one line for each statement: the count and sum, then the result of
        // the integrity check.
        EXPECT_EQ(runNode(file, addonPragmas(s, QStringLiteral("pw")),
                          {QStringLiteral("SELECT count(*), sum(n) FROM t"),
                           QStringLiteral("PRAGMA integrity_check")}),
                  kCountAndSum + QStringLiteral("\nok"));
        // The shell is SQLCipher 3.4.1 and gets nothing but the key, so it can read just the
        // format that is its default.
        if (s == CipherSettings::preset(CipherPreset::SqlCipher3)) {
            EXPECT_EQ(runShell(file, QStringLiteral("PRAGMA key='pw';\nSELECT count(*), sum(n) "
                                                    "FROM t;\nPRAGMA integrity_check;\n")),
                      kCountAndSum + QStringLiteral("\nok"));
        }
    }
}

TEST(CipherInterop, FilesTheAddonAndTheShellWriteOpenHereByTheirPassword) {
    const TempDir dir;
    int i = 0;
    for (const CipherSettings& s : kFormats) {
        SCOPED_TRACE(s.toText().toStdString());
        const QString file = dir.file(QStringLiteral("theirs-%1.db").arg(i++));
        // The addon's prepare() takes one statement at a time, so the fill is split into its
        // CREATE and its INSERT.
        QStringList sql = kFill.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        runNode(file, addonPragmas(s, QStringLiteral("pw")), sql);
        Connection db;
        // The presets are found from the password alone; custom settings are given.
        openFile(db, file, QStringLiteral("pw"),
                 s.matchingPreset() ? std::nullopt : std::optional(s));
        // Checks the format itself, not merely that the file could be read.
        EXPECT_EQ(db.cipherSettings(), s);
        // scalar returns a single cell, so the query joins the two numbers with a bar to match the
        // text the other programs print.
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) || '|' || sum(n) FROM t")),
                  kCountAndSum);
        EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }
    const QString shellFile = dir.file(QStringLiteral("shell.db"));
    runShell(shellFile, QStringLiteral("PRAGMA key='pw';\n") + kFill);
    Connection db;
    openFile(db, shellFile, QStringLiteral("pw"));
    // The shell was given just a key, so its default format is what has to be detected here.
    EXPECT_EQ(db.cipherSettings(), CipherSettings::preset(CipherPreset::SqlCipher3));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) || '|' || sum(n) FROM t")), kCountAndSum);
}

TEST(CipherInterop, EncryptChangeSettingsRekeyAndDecryptWriteFilesTheOthersRead) {
    const TempDir dir;
    const QString file = dir.file(QStringLiteral("k.db"));
    // Written without a password, so the test starts from a plain file.
    runSql(file, kFill);
    Connection db;
    openFile(db, file, {});
    changeConnectionPassword(db, QStringLiteral("first")); // 加密: SQLCipher 4
    // db stays open while the addon reads, here and in the steps below, so each change must be
    // complete in the file and leave no lock that keeps other processes out.
    EXPECT_EQ(runNode(file,
                      addonPragmas(CipherSettings::preset(CipherPreset::SqlCipher4),
                                   QStringLiteral("first")),
                      {QStringLiteral("SELECT count(*), sum(n) FROM t")}),
              kCountAndSum);
    // Changes the format and keeps the password: the shell still opens the file with 'first',
    // which it could not do in the version 4 format.
    changeConnectionCipherSettings(db, CipherSettings::preset(CipherPreset::SqlCipher3));
    EXPECT_EQ(
        runShell(file, QStringLiteral("PRAGMA key='first';\nSELECT count(*), sum(n) FROM t;\n")),
        kCountAndSum);
    changeConnectionPassword(db, QStringLiteral("second")); // 修改密码 keeps the format
    EXPECT_EQ(db.cipherSettings(), CipherSettings::preset(CipherPreset::SqlCipher3));
    EXPECT_EQ(
        runShell(file, QStringLiteral("PRAGMA key='second';\nSELECT count(*), sum(n) FROM t;\n"
                                      "PRAGMA integrity_check;\n")),
        kCountAndSum + QStringLiteral("\nok"));
    changeConnectionPassword(db, QString()); // 解密
    db.close();
    // No password is passed, so the rows can be read just because the file is plain again.
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT count(*) || '|' || sum(n) FROM t")),
              QStringList{kCountAndSum});
}

TEST(CipherInterop, AWriterKilledMidTransactionOnEitherSideLeavesAFileTheOtherRecovers) {
    const TempDir dir;
    const CipherSettings v3 = CipherSettings::preset(CipherPreset::SqlCipher3);
    const CipherSettings v4 = CipherSettings::preset(CipherPreset::SqlCipher4);
    // A committed transaction, not checkpointed in WAL mode, then one under way whose pages spill
    // (a small cache) when the writer dies.
    const QString committed = QStringLiteral("INSERT INTO t VALUES (100000, 'committed')");
    // Changes each of the 3001 rows, far more than a cache of five pages holds, so changed pages
    // reach the disk before any commit.
    const QString underWay = QStringLiteral("UPDATE t SET s = s || ' changed'");
    // 3000 filled rows and the committed one make 3001, and no row may end in ' changed'. A lost
    // commit would give 3000, and an update that survived would give a sum above 0.
    const QString expected = QStringLiteral("3001|0\nok");
    const QStringList check{QStringLiteral("SELECT count(*), sum(s LIKE '% changed') FROM t"),
                            QStringLiteral("PRAGMA integrity_check")};
    // The modes recover in opposite ways: with DELETE the old pages are played back from the
    // journal, with WAL the frames that have no commit are ignored.
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        const QString journal = QStringLiteral("PRAGMA journal_mode = ") + QLatin1String(mode);
        // This program dies; the shell (SQLCipher 3) and, in WAL mode, the addon (SQLCipher 4)
        // recover. (The addon's rollback journal sums the clear pages where SQLCipher sums the
        // encrypted ones: it does not take SQLCipher's, and this program takes both.)
        for (const CipherSettings& s : {v3, v4}) {
            if (s == v4 && QLatin1String(mode) == QLatin1String("DELETE"))
                continue;
            // The page size keeps the names apart: 1024 for version 3 and 4096 for version 4.
            const QString file =
                dir.file(QStringLiteral("ours-%1-%2.db").arg(QLatin1String(mode)).arg(s.pageSize));
            {
                Connection db;
                openFile(db, file, QStringLiteral("pw"), s);
                // WAL mode is stored in the file, so the child's connection below gets it without
                // asking. It is set before the fill so that the tables are written in that mode
                // too.
                db.execute(journal);
                runSql(db, kFill);
            }
            inKilledChild([&] {
                Connection db;
                openFile(db, file, QStringLiteral("pw"), s);
                // Without the small cache the update could stay in memory, and the kill would
                // leave nothing to undo.
                db.execute(QStringLiteral("PRAGMA cache_size = 5"));
                // Runs before BEGIN and so commits by itself; it must survive the kill.
                db.execute(committed);
                db.execute(QStringLiteral("BEGIN"));
                db.execute(underWay);
                // Has to happen while db is still in scope, since closing it would roll the update
                // back and tidy up the journal.
                dieNow();
            });
            // Both readers get the same two checks and print them in the same form, so one
            // expected text serves for both.
            const QString recovered =
                s == v3
                    ? runShell(file, QStringLiteral("PRAGMA key='pw';\n") +
                                         check.join(QStringLiteral(";\n")) + QStringLiteral(";\n"))
                    : runNode(file, addonPragmas(s, QStringLiteral("pw")), check);
            EXPECT_EQ(recovered, expected) << s.label().toStdString();
        }
        // The shell and the addon die; this program recovers.
        const QString shellFile = dir.file(QStringLiteral("shell-%1.db").arg(QLatin1String(mode)));
        runShell(shellFile, QStringLiteral("PRAGMA key='pw';\n") + journal + ";\n" + kFill);
        // The key comes first, as the file cannot be read before it. Switching off automatic
        // checkpoints keeps the committed row in the WAL, so recovery has to fetch it from there.
        // The last line runs in a child of the shell, so $PPID is the sqlcipher process itself,
        // which dies with the transaction open.
        runShell(shellFile, QStringLiteral("PRAGMA key='pw';\nPRAGMA cache_size = 5;\n"
                                           "PRAGMA wal_autocheckpoint = 0;\n") +
                                committed + ";\nBEGIN;\n" + underWay +
                                ";\n.system kill -9 $PPID\n");
        const QString addonFile = dir.file(QStringLiteral("addon-%1.db").arg(QLatin1String(mode)));
        QStringList fill = kFill.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // The journal mode is set ahead of the CREATE, so the whole fill is written in it.
        fill.prepend(journal);
        runNode(addonFile, addonPragmas(v4, QStringLiteral("pw")), fill);
        QStringList pragmas = addonPragmas(v4, QStringLiteral("pw"));
        // Both settings last for one connection, so the run that gets killed must set them itself.
        // They follow the key, which addonPragmas puts last.
        pragmas << QStringLiteral("cache_size = 5") << QStringLiteral("wal_autocheckpoint = 0");
        runNode(addonFile, pragmas, {committed, QStringLiteral("BEGIN"), underWay}, true);
        for (const QString& file : {shellFile, addonFile}) {
            // Looked at before opening, because recovery may remove these files. If neither were
            // there, the writer would have left nothing to recover and the checks below would
            // prove little.
            EXPECT_TRUE(QFile::exists(file + QStringLiteral("-journal")) ||
                        QFile::exists(file + QStringLiteral("-wal")));
            Connection db;
            // No settings are given, so the format must be found from the password while the file
            // still awaits recovery.
            openFile(db, file, QStringLiteral("pw"));
            // Two single cells are joined with a line break to give the same shape as the other
            // programs' output.
            EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) || '|' || sum(s LIKE '% changed') "
                                                "FROM t")) +
                          QLatin1Char('\n') + scalar(db, check[1]),
                      expected)
                << file.toStdString();
        }
    }
}

TEST(CipherInterop, RawKeysOfSixtyFourAndNinetySixHexDigitsMeanWhatTheyMeanToTheAddon) {
    const TempDir dir;
    // 64 digits 'a' are 32 key bytes of 0xaa. The second form adds 32 digits 'c', a salt of 16
    // bytes of 0xcc.
    const QString key = QStringLiteral("x'%1'").arg(QString(64, QLatin1Char('a')));
    const QString keyAndSalt =
        QStringLiteral("x'%1%2'").arg(QString(64, QLatin1Char('a')), QString(32, QLatin1Char('c')));
    const CipherSettings v4 = CipherSettings::preset(CipherPreset::SqlCipher4);
    // Numbers the files of both directions and goes up once a round, when the second name is made,
    // so the key with a salt writes ours-1.db, which is read after the loop.
    int i = 0;
    for (const QString& raw : {key, keyAndSalt}) {
        SCOPED_TRACE(raw.toStdString());
        // Written by the addon, read here.
        const QString theirs = dir.file(QStringLiteral("theirs-%1.db").arg(i));
        runNode(theirs, addonPragmas(v4, raw), kFill.split(QLatin1Char(';'), Qt::SkipEmptyParts));
        Connection db;
        // The raw key goes in where a password would, and the format is still detected without
        // help.
        openFile(db, theirs, raw);
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) || '|' || sum(n) FROM t")),
                  kCountAndSum);
        // Written here, read by the addon.
        const QString ours = dir.file(QStringLiteral("ours-%1.db").arg(i++));
        {
            Connection mine;
            // The file is new, so there is nothing to detect and v4 fixes the format that the
            // addon is told to expect.
            openFile(mine, ours, raw, v4);
            runSql(mine, kFill);
        }
        EXPECT_EQ(runNode(ours, addonPragmas(v4, raw),
                          {QStringLiteral("SELECT count(*), sum(n) FROM t")}),
                  kCountAndSum);
    }
    // The salt of a key written with one is the file's first 16 bytes.
    QFile written(dir.file(QStringLiteral("ours-1.db")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Each pair of 'c' digits is one byte 0xcc, so a salt taken from the key shows up unchanged,
    // whereas a random one would not match.
    EXPECT_EQ(written.read(16), QByteArray(16, '\xcc'));
}
