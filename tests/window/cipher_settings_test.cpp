// The encryption settings as the user meets them: 文件 / 以加密设置打开… with the dialog
// CipherSettings, the settings remembered with a recent file, and 管理 / 加密设置…, checked
// against files that SQLCipher, its shell and the Node.js addon better-sqlite3-multiple-ciphers
// wrote or read.
#include "app/CipherSettingsDialog.h"
#include "app/RecentFileList.h"
#include "cipher/FileFormat.h"
#include "connection/Connection.h"
#include "support/DialogScripts.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

namespace {

// What an independent reader printed, or why it could not run.
struct ReaderOutput {
    // True when the process ended within the time limit, on its own, with exit code 0.
    bool ran = false;
    QString output;
    QString errors;
};

// Shared end of both readers: waits up to 60 seconds, then collects both streams as UTF-8.
// Trimming drops the final line break, so a shell that prints "500|125250", "ok" and a newline
// compares equal to "500|125250\nok".
ReaderOutput finish(QProcess& process) {
    ReaderOutput out;
    // The order matters: waitForFinished is false on a timeout or a failed start, and the exit
    // code means something only after a normal exit.
    out.ran = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
              process.exitCode() == 0;
    out.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    out.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return out;
}

// The sqlcipher shell (SQLCipher 3.4.1) on `file`, reading `script` from its input.
ReaderOutput sqlcipherShell(const QString& file, const QString& script) {
    QProcess shell;
    shell.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
    // UTF-8, because the script may carry a password with non-ASCII characters. QProcess buffers
    // the text until the shell takes it.
    shell.write(script.toUtf8());
    // The shell reads until its input ends. With the channel left open it would wait for more, and
    // finish would run into its time limit.
    shell.closeWriteChannel();
    return finish(shell);
}

// The addon on `file`: runs `pragmas`, then `sql`; prints each reading statement's rows (cells
// joined by "|", rows by ","), a line each.
ReaderOutput cipherAddon(const QString& file, const QStringList& pragmas, const QStringList& sql) {
    static const char script[] = R"js(
const Database = require('better-sqlite3-multiple-ciphers');
const db = new Database(process.env.FILE);
const out = [];
for (const p of JSON.parse(process.env.PRAGMAS)) db.pragma(p);
for (const s of JSON.parse(process.env.SQL)) {
  const st = db.prepare(s);
  if (st.reader) out.push(st.raw().all().map(r => r.join('|')).join(','));
  else st.run();
}
process.stdout.write(out.join('\n'));
)js";
    // A JSON array keeps the items apart whatever commas, quotes or line breaks they hold, as the
    // SQL here does.
    const auto json = [](const QStringList& list) {
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
    };
    // Starts from the inherited environment so that node is still found through PATH; NODE_PATH
    // then lets require find the addon's module directory.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NODE_PATH"), QStringLiteral(WORKBENCH_NPM_MODULES));
    env.insert(QStringLiteral("FILE"), file);
    env.insert(QStringLiteral("PRAGMAS"), json(pragmas));
    env.insert(QStringLiteral("SQL"), json(sql));
    QProcess node;
    node.setProcessEnvironment(env);
    // The script is one argument passed without a shell, so its quotes and line breaks arrive
    // unchanged.
    node.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromLatin1(script)});
    return finish(node);
}

// The addon's settings for SQLCipher 4's layout with other page size, key derivation, HMAC and
// plaintext header.
QStringList addonCustomPragmas(const CipherSettings& s, const QString& password) {
    // Numbers by which the addon knows the hash algorithms: 0 for SHA1, 1 for SHA256, 2 for the
    // remaining one, SHA512.
    const auto algorithm = [](CipherAlgorithm a) {
        return QString::number(a == CipherAlgorithm::Sha1     ? 0
                               : a == CipherAlgorithm::Sha256 ? 1
                                                              : 2);
    };
    // The cipher and its layout version come before the values that depart from that layout. For
    // custom(8192, 3, Sha256, Sha256) the list holds legacy_page_size=8192, kdf_iter=3,
    // hmac_use=1, kdf_algorithm=1 and plaintext_header_size=0, followed by hmac_algorithm=1 and
    // the key.
    QStringList p{QStringLiteral("cipher='sqlcipher'"),
                  QStringLiteral("legacy=4"),
                  QStringLiteral("legacy_page_size=%1").arg(s.pageSize),
                  QStringLiteral("kdf_iter=%1").arg(s.kdfIterations),
                  QStringLiteral("fast_kdf_iter=2"),
                  QStringLiteral("hmac_use=%1").arg(s.hmacAlgorithm ? 1 : 0),
                  QStringLiteral("hmac_pgno=1"),
                  QStringLiteral("hmac_salt_mask=0x3a"),
                  QStringLiteral("kdf_algorithm=") + algorithm(s.kdfAlgorithm),
                  QStringLiteral("plaintext_header_size=%1").arg(s.plaintextHeaderSize)};
    // Settings without an HMAC have no algorithm to name: hmac_use=0 above says it all, and the
    // optional must not be dereferenced.
    if (s.hmacAlgorithm)
        p << QStringLiteral("hmac_algorithm=") + algorithm(*s.hmacAlgorithm);
    // With a plaintext header the first bytes of the file are readable text and leave no room for
    // the salt, so a reader has to be told it. It is empty when the addon is about to create the
    // file and picks the salt itself.
    if (!s.plaintextHeaderSalt.isEmpty())
        p << QStringLiteral("cipher_salt='%1'").arg(QLatin1String(s.plaintextHeaderSalt.toHex()));
    // The key goes last, since it is derived with the settings before it. The password is placed
    // between single quotes as it is, so it must not contain one.
    p << QStringLiteral("key='%1'").arg(password);
    return p;
}

// Builds settings field by field; whatever is not set here, the salt among it, keeps its default.
// A std::nullopt for hmac means no HMAC, and header 0 means no plaintext header.
CipherSettings custom(int pageSize, int iterations, CipherAlgorithm kdf,
                      std::optional<CipherAlgorithm> hmac, int header = 0) {
    CipherSettings s;
    s.pageSize = pageSize;
    s.kdfIterations = iterations;
    s.kdfAlgorithm = kdf;
    s.hmacAlgorithm = hmac;
    s.plaintextHeaderSize = header;
    return s;
}

// Two statements that fill t with n from 1 to 500: the recursion adds x + 1 while x < 500, so 499
// yields the last row. addonFile splits this text at semicolons, so none may appear inside a
// statement.
const QString kFill =
    QStringLiteral("CREATE TABLE t(n INTEGER PRIMARY KEY, s TEXT);"
                   "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500) "
                   "INSERT INTO t SELECT x, printf('row %03d', x) FROM c;");
const QString kCount = QStringLiteral("SELECT count(*), sum(n) FROM t");
// The result of kCount on an intact table: 500 rows whose n add up to 500 * 501 / 2 = 125250,
// cells joined by "|" as both readers and the grid helper give them.
const QString kCounted = QStringLiteral("500|125250");

// A file with table t written by the addon in custom `settings`; a plaintext header's salt, which
// the addon chooses, is put into `settings`.
QString addonFile(const QString& file, CipherSettings& settings, const QString& password) {
    // The addon prepares one statement at a time, hence the split; skipping empty parts drops the
    // piece after the last semicolon.
    QStringList sql = kFill.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (settings.plaintextHeaderSize > 0)
        sql << QStringLiteral("PRAGMA cipher_salt");
    const ReaderOutput out = cipherAddon(file, addonCustomPragmas(settings, password), sql);
    // Turns the printed hex digits into bytes. The caller's settings are changed through the
    // reference, so that it can open the file with the salt it was written with.
    if (settings.plaintextHeaderSize > 0)
        settings.plaintextHeaderSalt = QByteArray::fromHex(out.output.toLatin1());
    return out.ran ? QString() : out.errors;
}

// A file with table t written by the program's codec in `settings`.
void codecFile(const QString& file, const CipherSettings& settings, const QString& password) {
    // The connection is local, so it is destroyed before the caller opens the same file in the
    // window. Password and settings are set before open, so the first write already uses them.
    Connection db;
    db.setDatabase(file);
    db.setPassword(password);
    db.setPreferredCipherSettings(settings);
    db.open();
    runSql(db, kFill);
}

// 文件 / 以加密设置打开… on `file`, with `settings` chosen and `password` typed.
void openWithSettings(WindowFixture& f, const QString& file, const CipherSettings& settings,
                      const QString& password) {
    // The answers are queued before the trigger, in the order in which the command asks: file,
    // settings, password.
    f.prompts.answerFile(file);
    f.prompts.answerDialog(chooseCipherSettings(settings));
    f.prompts.answerPassword(password);
    f.trigger("OpenWithCipherSettings");
}

// What the query tab shows for `sql`, its rows joined by ",".
QString queried(WindowFixture& f, const QString& sql) {
    f.runQuery(sql);
    return WindowFixture::shownRows(f.grid("DBGrid2")).join(QLatin1Char(','));
}

// Every value of the user's settings, as text.
QString storedSettings() {
    // Writes each entry as key=value. toStringList turns a single string into a list of one, so
    // lists and plain values are handled alike, and a search of the result covers both.
    const QSettings s(QSettings::UserScope, QStringLiteral("SqliteWorkbench"),
                      QStringLiteral("SqliteWorkbench"));
    QStringList values;
    for (const QString& key : s.allKeys())
        values << key + QLatin1Char('=') + s.value(key).toStringList().join(QLatin1Char('\n'));
    return values.join(QLatin1Char('\n'));
}

// SHA-256 over the whole file, so a change to any byte shows. A file that cannot be opened gives
// an empty array.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

} // namespace

// Lets CipherSettings travel in a test data column and through QFETCH. It has to stand at global
// scope, outside the unnamed namespace, and before the first use as a column.
Q_DECLARE_METATYPE(CipherSettings)

class CipherSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls a slot ending in _data to build the table for the slot of the same name, then
    // runs that one once per row. The names must therefore match exactly.
    void aPresetShowsItsSettingsLockedUntilCustom_data();
    void aPresetShowsItsSettingsLockedUntilCustom();
    void customSettingsNeedWhatTheFormatNeedsBeforeOk();
    void eachPresetAndCustomSettingsOpenAFileWrittenElsewhere_data();
    void eachPresetAndCustomSettingsOpenAFileWrittenElsewhere();
    void theSettingsThatOpenedAFileAreTriedFirstNextTime();
    void changingTheSettingsRewritesTheFileForOtherReadersAndKeepsThePassword();
};

void CipherSettingsTest::aPresetShowsItsSettingsLockedUntilCustom_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QStringList>("fields"); // page size, iterations, KDF, HMAC, header
    QTest::newRow("4") << QStringLiteral("SQLCipher 4")
                       << QStringList{"4096", "256000", "SHA512", "SHA512", "0"};
    QTest::newRow("3") << QStringLiteral("SQLCipher 3")
                       << QStringList{"1024", "64000", "SHA1", "SHA1", "0"};
    // Differs from SQLCipher 3 in the iteration count alone, 4000 against 64000.
    QTest::newRow("2") << QStringLiteral("SQLCipher 2")
                       << QStringList{"1024", "4000", "SHA1", "SHA1", "0"};
    // Differs from SQLCipher 2 in the HMAC alone: 无 is the item for none.
    QTest::newRow("1") << QStringLiteral("SQLCipher 1")
                       << QStringList{"1024", "4000", "SHA1", "无", "0"};
}

// The dialog starts from settings that match no preset (2048, 9, SHA256, no HMAC), so 自定义 must
// come up first, and choosing a preset has to replace those values with its own.
void CipherSettingsTest::aPresetShowsItsSettingsLockedUntilCustom() {
    QFETCH(QString, preset);
    QFETCH(QStringList, fields);
    CipherSettingsDialog d(custom(2048, 9, CipherAlgorithm::Sha256, std::nullopt));
    QStringList items;
    for (int i = 0; i < d.presetBox->count(); ++i)
        items << d.presetBox->itemText(i);
    // The order counts too: a later test picks index 0 and expects SQLCipher 4.
    QCOMPARE(items, (QStringList{"SQLCipher 4", "SQLCipher 3", "SQLCipher 2", "SQLCipher 1",
                                 QStringLiteral("自定义")}));
    QCOMPARE(d.presetBox->currentText(), QStringLiteral("自定义"));
    QCOMPARE(d.hmacAlgorithmBox->currentText(), QStringLiteral("无"));

    d.presetBox->setCurrentIndex(d.presetBox->findText(preset));
    // Reads the controls anew at each call, in the column order of the data table. cleanText
    // leaves out any prefix or suffix of a spin box.
    const auto shown = [&d] {
        return QStringList{d.pageSizeBox->currentText(), d.kdfIterBox->cleanText(),
                           d.kdfAlgorithmBox->currentText(), d.hmacAlgorithmBox->currentText(),
                           d.plaintextHeaderBox->cleanText()};
    };
    QCOMPARE(shown(), fields);
    QWidget* locked[] = {d.pageSizeBox,        d.kdfIterBox, d.kdfAlgorithmBox, d.hmacAlgorithmBox,
                         d.plaintextHeaderBox, d.saltEdit,   d.saltRandomButton};
    for (QWidget* w : locked)
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // A preset is complete by itself, so there is nothing left to correct before OK.
    QVERIFY(d.okButton->isEnabled());
    QCOMPARE(d.settings().label(), preset);

    // 自定义 unlocks the fields, starting from the preset's values.
    d.presetBox->setCurrentIndex(d.presetBox->findText(QStringLiteral("自定义")));
    QCOMPARE(shown(), fields);
    // The salt controls are left out because the header is 0 in every row, and without a plaintext
    // header they stay disabled even under 自定义. The casts give the list one element type.
    for (QWidget* w :
         {static_cast<QWidget*>(d.pageSizeBox), static_cast<QWidget*>(d.kdfIterBox),
          static_cast<QWidget*>(d.kdfAlgorithmBox), static_cast<QWidget*>(d.hmacAlgorithmBox),
          static_cast<QWidget*>(d.plaintextHeaderBox)})
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    // One step off the preset is enough to lose its name: for SQLCipher 4, 256000 becomes 256001
    // and the label changes to 自定义.
    d.kdfIterBox->setValue(d.kdfIterBox->value() + 1);
    QCOMPARE(d.settings().label(), QStringLiteral("自定义"));
    QCOMPARE(d.settings().kdfIterations, fields[1].toInt() + 1);
}

// Walks one dialog through a chain of valid and invalid states. Each step builds on the values the
// previous one left, so reordering steps changes what is tested.
void CipherSettingsTest::customSettingsNeedWhatTheFormatNeedsBeforeOk() {
    CipherSettingsDialog d(CipherSettings::preset(CipherPreset::SqlCipher4));
    d.presetBox->setCurrentIndex(d.presetBox->findText(QStringLiteral("自定义")));
    QVERIFY(d.okButton->isEnabled());
    // isHidden instead of isVisible: the dialog is not shown here, so isVisible would be false
    // whatever the label's own state.
    QVERIFY(d.problemLabel->isHidden());
    QVERIFY(!d.saltEdit->isEnabled());

    // A plaintext header needs the file's salt: 16 bytes, typed as 32 hex digits.
    d.plaintextHeaderBox->setValue(32);
    QVERIFY(d.saltEdit->isEnabled());
    QVERIFY(!d.okButton->isEnabled());
    QVERIFY(!d.problemLabel->isHidden());
    QVERIFY(d.problemLabel->text().contains(QStringLiteral("盐")));
    // 30 hex digits and two other letters: the letters are refused, which leaves 15 bytes, one
    // short of a salt.
    WindowFixture::typeText(d.saltEdit, QStringLiteral("00112233445566778899aabbccddeeXY"));
    QCOMPARE(d.saltEdit->text(), QStringLiteral("00112233445566778899aabbccddee")); // hex only
    QVERIFY(!d.okButton->isEnabled());
    // Typing adds to the text: 30 + 2 digits make the 32 that stand for 16 bytes.
    WindowFixture::typeText(d.saltEdit, QStringLiteral("ff"));
    QVERIFY(d.okButton->isEnabled());
    QCOMPARE(d.settings().plaintextHeaderSalt,
             QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    QVERIFY(d.problemLabel->isHidden());

    // A header that is not a multiple of 16 bytes.
    d.plaintextHeaderBox->setValue(40);
    // 40 is 2 * 16 + 8 and is refused; 48 is 3 * 16 and passes. The salt typed before stays, so
    // the header size alone decides.
    QVERIFY(!d.okButton->isEnabled());
    d.plaintextHeaderBox->setValue(48);
    QVERIFY(d.okButton->isEnabled());

    // A 512-byte page leaves SQLite too little room beside an HMAC; without one it is enough.
    d.pageSizeBox->setCurrentIndex(d.pageSizeBox->findText(QStringLiteral("512")));
    // SQLite needs 480 usable bytes in a page. SQLCipher reserves 80 for the IV and a SHA512 HMAC,
    // which leaves 512 - 80 = 432. With the IV alone, 16 bytes, 496 remain and the page is
    // accepted.
    QVERIFY(!d.okButton->isEnabled());
    QVERIFY(d.problemLabel->text().contains(QStringLiteral("480")));
    d.hmacAlgorithmBox->setCurrentIndex(d.hmacAlgorithmBox->findText(QStringLiteral("无")));
    QVERIFY(d.okButton->isEnabled());
    d.hmacAlgorithmBox->setCurrentIndex(0);
    d.pageSizeBox->setCurrentIndex(d.pageSizeBox->findText(QStringLiteral("4096")));
    QVERIFY(d.okButton->isEnabled());

    // A salt chosen at random, for a file to be written.
    d.saltEdit->clear();
    // The header is still 48, so an empty salt blocks OK again.
    QVERIFY(!d.okButton->isEnabled());
    WindowFixture::click(d.saltRandomButton);
    QCOMPARE(d.saltEdit->text().size(), 32);
    QVERIFY(d.okButton->isEnabled());
    // Two draws of 16 random bytes practically cannot be equal, so the same text would mean that
    // the button does not draw anew.
    const QString first = d.saltEdit->text();
    WindowFixture::click(d.saltRandomButton);
    QVERIFY(d.saltEdit->text() != first);

    // A preset takes no salt of its own.
    d.presetBox->setCurrentIndex(0);
    // Compares the whole value, so the salt and header entered under 自定义 must be gone from the
    // result.
    QCOMPARE(d.settings(), CipherSettings::preset(CipherPreset::SqlCipher4));

    // SQLCipher 2 as a big-endian machine wrote it has no item of its own: it shows as 自定义
    // and keeps its byte order, which no field shows.
    const CipherSettings bigEndian = CipherSettings::preset(CipherPreset::SqlCipher2BigEndian);
    CipherSettingsDialog other(bigEndian);
    QCOMPARE(other.presetBox->currentText(), QStringLiteral("自定义"));
    QCOMPARE(other.settings(), bigEndian);
    other.presetBox->setCurrentIndex(other.presetBox->findText(QStringLiteral("SQLCipher 2")));
    // Choosing the preset by name replaces the hidden byte order as well; otherwise the result
    // would still be the big-endian variant.
    QCOMPARE(other.settings(), CipherSettings::preset(CipherPreset::SqlCipher2));
}

void CipherSettingsTest::eachPresetAndCustomSettingsOpenAFileWrittenElsewhere_data() {
    QTest::addColumn<QString>("source"); // a sample file of SQLCipher's, "addon" or "codec"
    QTest::addColumn<CipherSettings>("settings");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    const QString samples = QStringLiteral(WORKBENCH_VECTORS_DIR "/");
    // Expected results pair the row count with the smallest a. The 1.1.8 sample holds fewer rows
    // than the others, 75709 against 78536.
    const QString sampleSql = QStringLiteral("SELECT count(*), min(a) FROM t1");
    QTest::newRow("SQLCipher 4") << samples + QStringLiteral("sqlcipher-4.0-testkey.db")
                                 << CipherSettings::preset(CipherPreset::SqlCipher4) << sampleSql
                                 << QStringLiteral("78536|1");
    QTest::newRow("SQLCipher 3") << samples + QStringLiteral("sqlcipher-3.0-testkey.db")
                                 << CipherSettings::preset(CipherPreset::SqlCipher3) << sampleSql
                                 << QStringLiteral("78536|1");
    QTest::newRow("SQLCipher 2") << samples + QStringLiteral("sqlcipher-2.0-le-testkey.db")
                                 << CipherSettings::preset(CipherPreset::SqlCipher2) << sampleSql
                                 << QStringLiteral("78536|1");
    QTest::newRow("SQLCipher 1") << samples + QStringLiteral("sqlcipher-1.1.8-testkey.db")
                                 << CipherSettings::preset(CipherPreset::SqlCipher1) << sampleSql
                                 << QStringLiteral("75709|1");
    QTest::newRow("custom, by the addon")
        << QStringLiteral("addon")
        << custom(8192, 3, CipherAlgorithm::Sha256, CipherAlgorithm::Sha256) << kCount << kCounted;
    // The salt is still empty in this row; addonFile fills it in during the run.
    QTest::newRow("custom with a plaintext header, by the addon")
        << QStringLiteral("addon")
        << custom(4096, 5, CipherAlgorithm::Sha512, CipherAlgorithm::Sha512, 32) << kCount
        << kCounted;
    QTest::newRow("custom without HMAC, by the codec")
        << QStringLiteral("codec") << custom(2048, 7, CipherAlgorithm::Sha1, std::nullopt) << kCount
        << kCounted;
}

// Whatever the source, the test ends up with one file in its own directory and the settings that
// fit it. settings is this run's own copy, so addonFile may add the salt, and the comparisons
// below then include it.
void CipherSettingsTest::eachPresetAndCustomSettingsOpenAFileWrittenElsewhere() {
    QFETCH(QString, source);
    QFETCH(CipherSettings, settings);
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("opened.db"));
    QString password = QStringLiteral("testkey");
    if (source == QLatin1String("addon")) {
        QCOMPARE(addonFile(file, settings, password), QString());
    } else if (source == QLatin1String("codec")) {
        codecFile(file, settings, password);
    } else {
        QVERIFY(QFile::copy(source, file)); // the samples are never written
        // A copy takes over the permissions of its source, which may be read-only, so the owner's
        // write access is set explicitly.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }

    openWithSettings(f, file, settings, password);
    QVERIFY(f.prompts.errors().isEmpty());
    QVERIFY(f.prompts.allAnswered());
    // Call 0 is the file prompt, 1 the settings dialog, 2 the password prompt.
    QCOMPARE(f.prompts.calls.at(1).text, QStringLiteral("CipherSettings"));
    QCOMPARE(f.prompts.calls.at(2).caption, QStringLiteral("密码:")); // as the open command asks
    // Opening alone would not show which settings worked, since the defaults are tried as well;
    // the connection has to report the chosen ones.
    QCOMPARE(f.main().connection().cipherSettings(), settings);
    QCOMPARE(queried(f, sql), expected);
    QCOMPARE(RecentFileList::cipherSettings(file), settings);
}

// Takes one file through failure with the defaults, failure with wrong settings, success, a
// restart and a rewrite in another format. Every step depends on what the earlier ones left among
// the remembered settings.
void CipherSettingsTest::theSettingsThatOpenedAFileAreTriedFirstNextTime() {
    WindowFixture f;
    const QString file = f.dir.file(QStringLiteral("custom.db"));
    // No preset fits: each of them has its own iteration count, and none pairs a SHA256 key
    // derivation with a SHA512 HMAC.
    CipherSettings settings = custom(1024, 11, CipherAlgorithm::Sha256, CipherAlgorithm::Sha512);
    QCOMPARE(addonFile(file, settings, QStringLiteral("Pw-5521")), QString());

    // None of the defaults opens it: the message points to the command that does.
    f.openDatabase(file, QStringLiteral("Pw-5521"));
    // The password is right, yet the message is the one for a wrong password: a key derived with
    // unfitting settings fails in the same way.
    QCOMPARE(f.prompts.errors(), QStringList{fileFormatMessage(FileKind::WrongPassword)});
    // Put together from the live menu and action texts, so the message must follow if either is
    // renamed.
    const QString command =
        f.menu("q1")->title() + QStringLiteral(" / ") + f.action("OpenWithCipherSettings")->text();
    QVERIFY2(f.prompts.errors().first().contains(command), qPrintable(command));
    QVERIFY(!f.main().connection().isConnected());

    // Settings that do not fit it are named in the message.
    f.prompts.clear();
    CipherSettings other = settings;
    // 12 iterations instead of 11 derive an entirely different key, so being off by one is enough
    // to fail.
    other.kdfIterations = 12;
    openWithSettings(f, file, other, QStringLiteral("Pw-5521"));
    QCOMPARE(f.prompts.errors(),
             QStringList{QStringLiteral("无法用所选的加密设置（自定义）或 SQLCipher 4、3、2、1 "
                                        "的默认设置打开该文件：密码错误，或者加密设置与该文件不"
                                        "符，或者该文件不是数据库!")});
    QVERIFY(!f.main().connection().isConnected());

    f.prompts.clear();
    openWithSettings(f, file, settings, QStringLiteral("Pw-5521"));
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(f.main().tableNameList(), QStringList{QStringLiteral("t")});
    f.trigger("N8");

    // A restart: the open command, and the recent entry, open it by the password alone.
    f.windows.reset();
    // The old windows are destroyed first, so the new ones can know the settings only from what
    // was stored. References taken from f.main() before this point no longer hold, which is why
    // this test calls it afresh each time.
    f.windows = std::make_unique<AppWindows>(f.prompts);
    f.prompts.clear();
    f.openDatabase(file, QStringLiteral("Pw-5521"));
    QVERIFY(f.prompts.errors().isEmpty());
    // The defaults failed on this file above, so a password alone can succeed only with the
    // remembered settings.
    QCOMPARE(f.main().connection().cipherSettings(), settings);
    QCOMPARE(queried(f, kCount), kCounted);
    f.trigger("N8");
    // Only a password is queued: the recent entry supplies the file and the settings.
    f.prompts.answerPassword(QStringLiteral("Pw-5521"));
    WindowFixture::trigger(f.menu("RecentFiles")->actions().first());
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(f.main().tableNameList(), QStringList{QStringLiteral("t")});
    // The dialog starts from them too.
    f.prompts.answerFile(file);
    // The script only looks and does not press OK. The cast to a reference throws if another kind
    // of dialog appears.
    f.prompts.answerDialog([&settings](QDialog& d) {
        QCOMPARE(dynamic_cast<CipherSettingsDialog&>(d).settings(), settings);
    });
    f.trigger("OpenWithCipherSettings");
    QVERIFY(f.prompts.allAnswered());
    QVERIFY(f.main().connection().isConnected()); // cancelled: the file stays open

    // Only the settings are kept: never the password or a key.
    const QString stored = storedSettings();
    // Finding the settings first proves that the search reaches the stored entries; without that,
    // not finding the password would say little.
    QVERIFY2(stored.contains(settings.toText()), qPrintable(stored));
    QVERIFY(!stored.contains(QStringLiteral("Pw-5521")));

    // Settings that no longer open the file (another program wrote it anew, in SQLCipher 3)
    // give way to the defaults, and those that opened it are remembered instead.
    f.trigger("N8");
    // The file must be gone, or the addon would open the old one with a key that does not fit
    // instead of creating a new one.
    QVERIFY(QFile::remove(file));
    QStringList fill = kFill.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const ReaderOutput rewritten =
        cipherAddon(file,
                    {QStringLiteral("cipher='sqlcipher'"), QStringLiteral("legacy=3"),
                     QStringLiteral("key='Pw-5521'")},
                    fill);
    QVERIFY2(rewritten.ran, qPrintable(rewritten.errors));
    f.openDatabase(file, QStringLiteral("Pw-5521"));
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(f.main().connection().cipherSettings(),
             CipherSettings::preset(CipherPreset::SqlCipher3));
    QCOMPARE(RecentFileList::cipherSettings(file),
             CipherSettings::preset(CipherPreset::SqlCipher3));
}

// One file goes from plain to SQLCipher 4, then 3, then custom settings under one password. After
// each of the last two changes an independent program reads it, so the program's own codec is not
// the only witness.
void CipherSettingsTest::changingTheSettingsRewritesTheFileForOtherReadersAndKeepsThePassword() {
    WindowFixture f;
    // This reference stays good because the test does not replace f.windows.
    TMainF& w = f.main();
    const QString file = f.dir.file(QStringLiteral("shared.sqb"));
    runSql(file, kFill);
    f.openDatabase(file);

    // A plain file has no settings to change.
    f.prompts.clear();
    f.trigger("ChangeCipherSettings");
    QCOMPARE(f.prompts.messages(),
             QStringList{QStringLiteral("该数据库没有密码，无法修改加密设置!")});
    QVERIFY(f.prompts.unexpected.isEmpty()); // no dialog

    // The password has non-ASCII characters, so the window, the shell and the addon must agree on
    // its encoding for the later reads to succeed.
    f.prompts.answerPassword(QStringLiteral("共享-1"));
    f.prompts.answerPassword(QStringLiteral("共享-1"));
    f.trigger("N9");
    QCOMPARE(w.statusText(), QStringLiteral("数据库已加密（SQLCipher 4）"));
    // Keeps a table open across the changes, for the check further down that its dataset is open
    // again.
    f.selectTable(QStringLiteral("t"));

    // Cancel changes nothing; the dialog shows the file's settings.
    const QByteArray before = fileHash(file);
    f.prompts.answerDialog([](QDialog& d) {
        QCOMPARE(dynamic_cast<CipherSettingsDialog&>(d).presetBox->currentText(),
                 QStringLiteral("SQLCipher 4"));
    });
    f.trigger("ChangeCipherSettings");
    QCOMPARE(fileHash(file), before);

    // SQLCipher 3, for an old reader: the sqlcipher shell reads it with the same password.
    f.prompts.answerDialog(chooseCipherSettings(CipherSettings::preset(CipherPreset::SqlCipher3)));
    f.trigger("ChangeCipherSettings");
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(w.statusText(), QStringLiteral("加密设置已修改（SQLCipher 3）"));
    // No password was queued for the change: the connection keeps the one it has.
    QVERIFY(w.connection().passwordEquals(QStringLiteral("共享-1")));
    QCOMPARE(w.connection().cipherSettings(), CipherSettings::preset(CipherPreset::SqlCipher3));
    QVERIFY(w.tableDataset().isOpen()); // the table shown is shown again
    // The shell is given the key but no settings, so it reads the file only if SQLCipher 3's own
    // defaults apply. The integrity check then visits the whole database, not just the counted
    // table.
    const ReaderOutput shell = sqlcipherShell(
        file, QStringLiteral("PRAGMA key='共享-1';\n%1;\nPRAGMA integrity_check;\n").arg(kCount));
    QVERIFY2(shell.ran && shell.errors.isEmpty(), qPrintable(shell.errors));
    QCOMPARE(shell.output, kCounted + QStringLiteral("\nok"));
    QCOMPARE(RecentFileList::cipherSettings(file),
             CipherSettings::preset(CipherPreset::SqlCipher3));

    // Custom settings with a plaintext header and a salt chosen at random, for the addon.
    CipherSettings chosen;
    // The salt is random, so the test learns it from the dialog: settings are read into chosen
    // before OK is clicked. chosen is captured by reference and has to outlive the trigger below.
    f.prompts.answerDialog([&chosen](QDialog& dialog) {
        auto& d = dynamic_cast<CipherSettingsDialog&>(dialog);
        // Must come first, since a preset locks the fields. 自定义 starts from SQLCipher 3's values,
        // so the HMAC, which is not touched here, stays SHA1.
        d.presetBox->setCurrentIndex(d.presetBox->findText(QStringLiteral("自定义")));
        d.pageSizeBox->setCurrentIndex(d.pageSizeBox->findText(QStringLiteral("4096")));
        d.kdfIterBox->setValue(20);
        d.kdfAlgorithmBox->setCurrentIndex(d.kdfAlgorithmBox->findText(QStringLiteral("SHA256")));
        d.plaintextHeaderBox->setValue(32);
        // Before OK, which stays disabled while a header of 32 has no salt.
        WindowFixture::click(d.saltRandomButton);
        chosen = d.settings();
        WindowFixture::click(d.okButton);
    });
    f.trigger("ChangeCipherSettings");
    QVERIFY(f.prompts.errors().isEmpty());
    QCOMPARE(w.statusText(), QStringLiteral("加密设置已修改（自定义）"));
    QCOMPARE(w.connection().cipherSettings(), chosen);
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The length is given because the last of the 16 bytes is a zero, which a QByteArray made from
    // the bare literal would drop.
    QCOMPARE(raw.read(16), QByteArray("SQLite format 3\0", 16)); // the header in the clear
    raw.close();
    // chosen carries the salt, so the addon gets it through cipher_salt; the clear header it would
    // otherwise be read from does not contain it.
    const ReaderOutput addon =
        cipherAddon(file, addonCustomPragmas(chosen, QStringLiteral("共享-1")),
                    {kCount, QStringLiteral("PRAGMA integrity_check")});
    QVERIFY2(addon.ran, qPrintable(addon.errors));
    QCOMPARE(addon.output, kCounted + QStringLiteral("\nok"));
    QVERIFY(f.prompts.unexpected.isEmpty());
}

// Creates the application object the widgets need and runs the slots. The moc file is included
// after it because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(CipherSettingsTest)
#include "cipher_settings_test.moc"
