#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Where the cursor stands for completion: the word being typed, and the name before a dot when
// the word follows one ("t." or "t.co").
struct CompletionPlace {
    QString prefix;      // the letters typed so far (may be empty)
    qsizetype start = 0; // where the prefix begins in the text
    QString qualifier;   // the table (or its alias) before the dot; empty when there is no dot
};

// The completion place at `cursor` of `text`.
CompletionPlace completionPlace(const QString& text, qsizetype cursor);

// What the open database holds, for completion: its table and view names, and a table's (or a
// view's) columns.
struct CompletionSchema {
    QStringList tables;
    std::function<QStringList(const QString& table)> columnsOf;
};

// The words to offer at `place` of `text`, sorted case-insensitively, without duplicates. After a
// dot: the columns of the table (or the table an alias names in the text). Otherwise: keywords,
// functions, the table and view names, and the columns of every table the text names.
QStringList completionWords(const QString& text, const CompletionPlace& place,
                            const CompletionSchema& schema);
