#include "script/QueryHistory.h"

#include "script/StatementKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

QueryHistory::QueryHistory(QString file) : m_file(std::move(file)) {}

QString QueryHistory::defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/query-history.json");
}

void QueryHistory::load() {
    m_entries.clear();
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonArray items = QJsonDocument::fromJson(f.readAll()).array();
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        HistoryEntry e{
            QDateTime::fromString(o.value(QLatin1String("when")).toString(), Qt::ISODateWithMs),
            o.value(QLatin1String("database")).toString(),
            o.value(QLatin1String("outcome")).toString(),
            o.value(QLatin1String("text")).toString()};
        // A key written by hand into the file is not shown either.
        if (!e.text.isEmpty() && !setsKey(e.text))
            m_entries.push_back(std::move(e));
        if (static_cast<int>(m_entries.size()) == kMaxEntries)
            break;
    }
}

bool QueryHistory::add(HistoryEntry entry) {
    if (entry.text.trimmed().isEmpty() || entry.text.size() > kMaxTextLength || setsKey(entry.text))
        return false;
    m_entries.insert(m_entries.begin(), std::move(entry));
    if (static_cast<int>(m_entries.size()) > kMaxEntries)
        m_entries.resize(kMaxEntries);
    return save();
}

std::vector<int> QueryHistory::search(const QString& needle) const {
    std::vector<int> out;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const HistoryEntry& e = m_entries[i];
        if (needle.isEmpty() || e.text.contains(needle, Qt::CaseInsensitive) ||
            e.database.contains(needle, Qt::CaseInsensitive) ||
            e.outcome.contains(needle, Qt::CaseInsensitive))
            out.push_back(static_cast<int>(i));
    }
    return out;
}

bool QueryHistory::save() const {
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QJsonArray items;
    for (const HistoryEntry& e : m_entries) {
        if (e.onDisk)
            items.append(QJsonObject{{QLatin1String("when"), e.when.toString(Qt::ISODateWithMs)},
                                     {QLatin1String("database"), e.database},
                                     {QLatin1String("outcome"), e.outcome},
                                     {QLatin1String("text"), e.text}});
    }
    // Written beside the file and renamed over it, so that a reader never finds half a history,
    // but not forced to the disk: the window waits for this after every statement, and a sync
    // can take a second while the disk is busy; a history may lose its last entries in a crash.
    QTemporaryFile f(m_file + QStringLiteral(".XXXXXX"));
    f.setAutoRemove(true);
    if (!f.open())
        return false;
    const QByteArray json = QJsonDocument(items).toJson(QJsonDocument::Compact);
    if (f.write(json) != json.size() || !f.flush())
        return false;
    f.close();
    if (std::rename(QFile::encodeName(f.fileName()).constData(),
                    QFile::encodeName(m_file).constData()) != 0)
        return false;
    f.setAutoRemove(false); // it is the history now
    return true;
}
