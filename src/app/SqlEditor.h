#pragma once

#include "script/ScriptSplit.h"
#include "script/SqlCompletion.h"

#include <QPlainTextEdit>

#include <functional>
#include <vector>

class QCompleter;
class QStringListModel;

// The query tab's SQL editor: highlighted SQL, line numbers in a margin, the statement under the
// cursor shaded, Ctrl+/ comments or uncomments the lines of the selection, and completion in the
// standard popup (Ctrl+Space, and after a dot).
class SqlEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SqlEditor(QWidget* parent = nullptr);

    // How statements end (SQLite's sqlite3_complete), for shading the current one.
    void setCompleteCheck(CompleteCheck check);
    // What the open database holds, read when the popup opens.
    void setSchemaSource(std::function<CompletionSchema()> source);

    // The statements of the text (cached until the text changes).
    const std::vector<ScriptStatement>& statements();
    // The statement under the cursor: its index in statements(), -1 when none.
    int currentStatement();
    // Opens the completion popup for the word at the cursor (Ctrl+Space does it).
    void complete();
    QCompleter* completer() const { return m_completer; }
    // Comments out the lines of the selection (or the cursor's line) with "-- ", or uncomments
    // them when every one of them is a comment already.
    void toggleLineComments();
    // The width of the line-number margin.
    int lineNumberWidth() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LineNumberArea;
    void paintLineNumbers(QPaintEvent* event);
    void shadeCurrentStatement();
    void insertCompletion(const QString& word);

    QWidget* m_lineNumbers = nullptr;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_words = nullptr;
    CompleteCheck m_complete;
    std::function<CompletionSchema()> m_schema;
    std::vector<ScriptStatement> m_statements;
    bool m_statementsValid = false;
    qsizetype m_completionStart = 0;
};
