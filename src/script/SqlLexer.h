#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// A lexer for SQLite's SQL, enough to colour text, classify statements and find names: it never
// rejects anything, and a token left open at the end of a text (a block comment, a string, a
// quoted name) is carried into the next text through LexState, so a text can be lexed line by
// line.
enum class SqlTokenKind {
    Space,
    Comment,    // -- ... or /* ... */
    Keyword,    // a word SQLite reserves (SELECT, FROM, ...), any letter case
    Word,       // any other bare word: a name or a function
    QuotedName, // "...", [...] or `...`
    String,     // '...'
    Blob,       // x'...'
    Number,
    Parameter, // ?, ?NNN, :name, @name, $name
    Semicolon,
    Punct, // operators, commas, parentheses, dots
};

struct SqlToken {
    SqlTokenKind kind;
    qsizetype start;
    qsizetype length;
};

// What is open at the end of a text: nothing, or a token that continues into the next one.
enum class LexState { Normal, BlockComment, String, DoubleQuoted, Bracketed, Backquoted };

// Reads the tokens of a text one at a time, as far as the reader needs (lexSql() reads them all).
// The text must outlive the reader.
class SqlTokenReader {
public:
    // Whether bare words are told apart as keywords (Keyword) or all read as Word: a reader that
    // only looks at the words' text is spared the lookup.
    enum class Keywords { Marked, Unmarked };
    explicit SqlTokenReader(QStringView text, LexState state = LexState::Normal,
                            Keywords keywords = Keywords::Marked);
    // Puts the next token into `token`; false at the text's end.
    bool next(SqlToken& token);
    // What is open at the end of what has been read.
    LexState state() const { return m_state; }

private:
    QStringView m_text;
    qsizetype m_i = 0;
    LexState m_state;
    bool m_carried = false; // whether the token carried over from the previous text was read
    bool m_ended = false;
    bool m_markKeywords = true;
};

// Splits `text` into tokens, starting in `state` and leaving in it what is open at the end.
std::vector<SqlToken> lexSql(QStringView text, LexState& state);
// Splits a whole text.
std::vector<SqlToken> lexSql(QStringView text);

// Whether `word` is one of SQLite's keywords (any letter case).
bool isSqlKeyword(QStringView word);
// SQLite's keywords and its built-in functions, upper and lower case respectively.
const QStringList& sqlKeywords();
const QStringList& sqlFunctions();

// The name a word or quoted-name token stands for: quotes removed, doubled quotes undone.
QString tokenName(QStringView text, const SqlToken& token);
