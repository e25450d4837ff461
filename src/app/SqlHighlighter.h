#pragma once

#include <QSyntaxHighlighter>

// Colours SQL in a text document: keywords, strings, quoted and bracketed names, numbers,
// comments and parameters. A comment, string or name that spans lines is carried from one line to
// the next.
class SqlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SqlHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};
