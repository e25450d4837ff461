#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

// One text the user ran in the query tab.
struct HistoryEntry {
    QDateTime when;
    QString database; // the database's file name (without its folder)
    QString outcome;  // the outcome line it ended with
    QString text;
    // Written to the history's file; an entry that is not (a text run on an encrypted database,
    // unless the user asked to keep those) lives only as long as the program runs.
    bool onDisk = true;
};

// The texts the user ran, newest first, kept in one JSON file across runs. At most kMaxEntries
// entries are kept (the oldest go); a text that sets or changes a key (setsKey()) and a text
// longer than kMaxTextLength are never recorded. Entries not onDisk are kept in memory only.
class QueryHistory {
public:
    static constexpr int kMaxEntries = 1000;
    static constexpr qsizetype kMaxTextLength = 200000;

    // The history kept in `file`; load() reads it.
    explicit QueryHistory(QString file);
    // The file in the user's data folder (QStandardPaths::AppDataLocation).
    static QString defaultFile();

    // Reads the file; a missing or unreadable file gives an empty history. Never throws.
    void load();
    // Records `entry` as the newest and writes the file. Returns false when the text is not
    // recorded (a key, too long, blank) or the file cannot be written.
    bool add(HistoryEntry entry);
    const std::vector<HistoryEntry>& entries() const { return m_entries; }
    // The entries whose text, database or outcome contains `needle` (any letter case), newest
    // first; every entry for an empty needle. Indexes into entries().
    std::vector<int> search(const QString& needle) const;

private:
    bool save() const;
    QString m_file;
    std::vector<HistoryEntry> m_entries;
};
