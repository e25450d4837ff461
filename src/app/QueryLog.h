#pragma once

#include <QAbstractListModel>
#include <QString>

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
    };
    // Data roles beside the display text.
    enum Role { PositionRole = Qt::UserRole, FailedRole };

    explicit QueryLogModel(QObject* parent = nullptr);
    void clear();
    void append(std::vector<Line> lines);
    void append(Line line) { append(std::vector<Line>{std::move(line)}); }
    const Line& line(int row) const { return m_lines[static_cast<size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Line> m_lines;
};
