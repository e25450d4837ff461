#pragma once

#include "script/ScriptSplit.h"

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The lines of the query tab's log (QueryLog): one per statement of a script with its outcome,
// notes on how the script ran, and query plans. A failed statement's line is marked.
class QueryLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Note, Done, Failed, Plan };
    struct Line {
        Kind kind = Kind::Note;
        QString text;
        qsizetype position = -1; // where its statement begins in the editor (-1: none)
        // A statement of the script that ran to its end, when `text` is left empty: its index
        // in the script's statements, the rows it changed and its time. Its text is made only
        // when it is shown, so that a script of many statements costs little to log.
        int statement = -1;
        std::int64_t changes = 0;
        std::int64_t nanoseconds = 0;
    };
    // Data roles beside the display text.
    enum Role { PositionRole = Qt::UserRole, FailedRole };

    explicit QueryLogModel(QObject* parent = nullptr);
    // Empties the log (and lets go of the statements of the last script).
    void clear();
    // The statements that the lines of a script's statements refer to.
    void setStatements(std::shared_ptr<const std::vector<ScriptStatement>> statements);
    void append(std::vector<Line> lines);
    void append(Line line) { append(std::vector<Line>{std::move(line)}); }
    const Line& line(int row) const { return m_lines[static_cast<size_t>(row)]; }
    // The text of a line as it is shown.
    QString text(int row) const;

    // "第 <line> 行：<its first line>", shortened to 80 characters.
    static QString statementLabel(const ScriptStatement& s);
    // A statement's time in milliseconds, as the log shows it.
    static QString millis(std::int64_t nanoseconds);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Line> m_lines;
    std::shared_ptr<const std::vector<ScriptStatement>> m_statements;
};
