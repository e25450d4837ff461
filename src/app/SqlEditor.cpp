#include "app/SqlEditor.h"

#include "app/SqlHighlighter.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

namespace {
// Longer texts are not shaded: splitting them at every move of the cursor would cost too much.
constexpr qsizetype kShadeUpTo = 200000;
} // namespace

// The margin that shows line numbers.
class LineNumberArea : public QWidget {
public:
    explicit LineNumberArea(SqlEditor* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return {m_editor->lineNumberWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->paintLineNumbers(event); }

private:
    SqlEditor* m_editor;
};

SqlEditor::SqlEditor(QWidget* parent) : QPlainTextEdit(parent) {
    new SqlHighlighter(document());
    setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lineNumbers = new LineNumberArea(this);
    setViewportMargins(lineNumberWidth(), 0, 0, 0);
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(lineNumberWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy)
            m_lineNumbers->scroll(0, dy);
        else
            m_lineNumbers->update(0, rect.y(), m_lineNumbers->width(), rect.height());
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] { m_statementsValid = false; });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &SqlEditor::shadeCurrentStatement);

    m_words = new QStringListModel(this);
    m_completer = new QCompleter(m_words, this);
    m_completer->setObjectName(QStringLiteral("SqlCompleter"));
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            &SqlEditor::insertCompletion);
}

void SqlEditor::setCompleteCheck(CompleteCheck check) {
    m_complete = std::move(check);
    m_statementsValid = false;
}

void SqlEditor::setSchemaSource(std::function<CompletionSchema()> source) {
    m_schema = std::move(source);
}

const std::vector<ScriptStatement>& SqlEditor::statements() {
    if (!m_statementsValid) {
        m_statements = m_complete ? splitStatements(toPlainText(), m_complete)
                                  : std::vector<ScriptStatement>{};
        m_statementsValid = true;
    }
    return m_statements;
}

int SqlEditor::currentStatement() {
    return statementAt(statements(), textCursor().position());
}

void SqlEditor::shadeCurrentStatement() {
    QList<QTextEdit::ExtraSelection> shades;
    if (document()->characterCount() <= kShadeUpTo) {
        const int i = currentStatement();
        if (i >= 0 && statements().size() > 1) {
            const ScriptStatement& s = statements()[static_cast<size_t>(i)];
            QTextEdit::ExtraSelection shade;
            shade.format.setBackground(QColor(0xee, 0xf3, 0xfb));
            shade.format.setProperty(QTextFormat::FullWidthSelection, true);
            // Whole lines from the statement's first to its last.
            QTextCursor c(document());
            c.setPosition(static_cast<int>(s.start));
            c.movePosition(QTextCursor::StartOfBlock);
            c.setPosition(static_cast<int>(s.start + s.text.size()), QTextCursor::KeepAnchor);
            shade.cursor = c;
            shades << shade;
        }
    }
    setExtraSelections(shades);
}

int SqlEditor::lineNumberWidth() const {
    const auto digits = static_cast<int>(QString::number(std::max(1, blockCount())).size());
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(2, digits);
}

void SqlEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    m_lineNumbers->setGeometry(QRect(r.left(), r.top(), lineNumberWidth(), r.height()));
}

void SqlEditor::paintLineNumbers(QPaintEvent* event) {
    QPainter p(m_lineNumbers);
    p.fillRect(event->rect(), QColor(0xf4, 0xf4, 0xf4));
    p.setPen(QColor(0x99, 0x99, 0x99));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible())
            p.drawText(0, top, m_lineNumbers->width() - 4, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
        top += height;
        block = block.next();
    }
}

void SqlEditor::toggleLineComments() {
    QTextCursor c = textCursor();
    const int first = document()->findBlock(c.selectionStart()).blockNumber();
    int last = document()->findBlock(c.selectionEnd()).blockNumber();
    // A selection ending at the start of a line does not take that line.
    if (last > first && c.hasSelection() &&
        document()->findBlock(c.selectionEnd()).position() == c.selectionEnd())
        --last;
    bool allCommented = true;
    for (int b = first; b <= last; ++b) {
        const QString t = document()->findBlockByNumber(b).text().trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1String("--")))
            allCommented = false;
    }
    c.beginEditBlock();
    for (int b = first; b <= last; ++b) {
        const QTextBlock block = document()->findBlockByNumber(b);
        const QString t = block.text();
        QTextCursor at(block);
        if (allCommented) {
            const qsizetype dash = t.indexOf(QLatin1String("--"));
            if (dash < 0)
                continue;
            const bool blank = t.mid(dash + 2, 1) == QLatin1String(" ");
            at.setPosition(block.position() + static_cast<int>(dash));
            at.setPosition(block.position() + static_cast<int>(dash + (blank ? 3 : 2)),
                           QTextCursor::KeepAnchor);
            at.removeSelectedText();
        } else if (!t.trimmed().isEmpty() || first == last) {
            at.insertText(QStringLiteral("-- "));
        }
    }
    c.endEditBlock();
}

void SqlEditor::complete() {
    const QString text = toPlainText();
    const CompletionPlace place = completionPlace(text, textCursor().position());
    const CompletionSchema schema = m_schema ? m_schema() : CompletionSchema{};
    m_words->setStringList(completionWords(text, place, schema));
    m_completionStart = place.start;
    m_completer->setCompletionPrefix(place.prefix);
    if (m_completer->completionCount() == 0) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    QRect r = cursorRect();
    r.setWidth(m_completer->popup()->sizeHintForColumn(0) +
               m_completer->popup()->verticalScrollBar()->sizeHint().width() + 8);
    m_completer->complete(r);
}

void SqlEditor::insertCompletion(const QString& word) {
    QTextCursor c = textCursor();
    c.setPosition(static_cast<int>(m_completionStart));
    c.setPosition(textCursor().position(), QTextCursor::KeepAnchor);
    c.insertText(word);
    setTextCursor(c);
}

void SqlEditor::keyPressEvent(QKeyEvent* event) {
    const bool popupShown = m_completer->popup()->isVisible();
    if (popupShown) {
        // The popup takes these keys.
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore();
            return;
        default:
            break;
        }
    }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ControlModifier) {
        complete();
        return;
    }
    if (event->key() == Qt::Key_Slash && (event->modifiers() & Qt::ControlModifier)) {
        toggleLineComments();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    if (event->text() == QLatin1String(".")) {
        complete();
        return;
    }
    if (popupShown) {
        const QString text = toPlainText();
        const CompletionPlace place = completionPlace(text, textCursor().position());
        if (place.start != m_completionStart ||
            (event->text().isEmpty() && place.prefix.isEmpty())) {
            m_completer->popup()->hide();
            return;
        }
        m_completer->setCompletionPrefix(place.prefix);
        if (m_completer->completionCount() == 0)
            m_completer->popup()->hide();
        else
            m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    }
}
