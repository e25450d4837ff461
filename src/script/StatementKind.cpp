#include "script/StatementKind.h"

#include "script/SqlLexer.h"

#include <vector>

namespace {

// The tokens of a text that mean something (no blanks, no comments).
std::vector<SqlToken> meaningful(QStringView text) {
    std::vector<SqlToken> out;
    for (const SqlToken& t : lexSql(text))
        if (t.kind != SqlTokenKind::Space && t.kind != SqlTokenKind::Comment)
            out.push_back(t);
    return out;
}

// Words of the tokens, upper case for keywords and bare words, as written for quoted names.
struct Words {
    QStringView text;
    std::vector<SqlToken> tokens;
    QString upper(size_t i) const {
        if (i >= tokens.size())
            return {};
        const SqlToken& t = tokens[i];
        if (t.kind == SqlTokenKind::Keyword || t.kind == SqlTokenKind::Word)
            return text.mid(t.start, t.length).toString().toUpper();
        if (t.kind == SqlTokenKind::Punct || t.kind == SqlTokenKind::Semicolon)
            return text.mid(t.start, t.length).toString();
        return {};
    }
    bool isName(size_t i) const {
        return i < tokens.size() &&
               (tokens[i].kind == SqlTokenKind::Word || tokens[i].kind == SqlTokenKind::Keyword ||
                tokens[i].kind == SqlTokenKind::QuotedName);
    }
    QString name(size_t i) const { return tokenName(text, tokens[i]); }
};

// The pragma a PRAGMA statement names, lower case, with the index just past it; the schema
// prefix ("main.") skipped.
QString pragmaName(const Words& w, size_t& at) {
    size_t i = 1;
    if (w.isName(i) && w.upper(i + 1) == QLatin1String(".") && w.isName(i + 2))
        i += 2;
    if (!w.isName(i))
        return {};
    at = i + 1;
    return w.name(i).toLower();
}

bool isSchemaTable(const QString& name) {
    const QString n = name.toLower();
    return n == QLatin1String("sqlite_master") || n == QLatin1String("sqlite_schema") ||
           n == QLatin1String("sqlite_temp_master") || n == QLatin1String("sqlite_temp_schema");
}

// The table an INSERT, REPLACE, UPDATE or DELETE starting at token `i` writes (with its schema
// prefix skipped); empty when it is none of them.
QString writtenTable(const Words& w, size_t i) {
    const QString verb = w.upper(i);
    size_t at = i + 1;
    if (verb == QLatin1String("INSERT") || verb == QLatin1String("REPLACE")) {
        while (at < w.tokens.size() && w.upper(at) != QLatin1String("INTO"))
            ++at;
        ++at;
    } else if (verb == QLatin1String("UPDATE")) {
        if (w.upper(at) == QLatin1String("OR"))
            at += 2;
    } else if (verb == QLatin1String("DELETE")) {
        if (w.upper(at) == QLatin1String("FROM"))
            ++at;
    } else {
        return {};
    }
    if (w.isName(at) && w.upper(at + 1) == QLatin1String(".") && w.isName(at + 2))
        at += 2;
    return w.isName(at) ? w.name(at) : QString();
}

} // namespace

StatementKind classifyStatement(const QString& statement) {
    StatementKind kind;
    const Words w{statement, meaningful(statement)};
    const QString first = w.upper(0);
    if (first == QLatin1String("BEGIN") || first == QLatin1String("COMMIT") ||
        first == QLatin1String("END") || first == QLatin1String("ROLLBACK") ||
        first == QLatin1String("SAVEPOINT") || first == QLatin1String("RELEASE"))
        kind.transactionControl = true;
    else if (first == QLatin1String("VACUUM") || first == QLatin1String("ATTACH") ||
             first == QLatin1String("DETACH"))
        kind.outsideTransaction = true;
    else if (first == QLatin1String("EXPLAIN") || first == QLatin1String("SELECT") ||
             first == QLatin1String("VALUES"))
        kind.reads = true;

    if (first == QLatin1String("PRAGMA")) {
        size_t after = 0;
        const QString pragma = pragmaName(w, after);
        const bool sets =
            w.upper(after) == QLatin1String("=") || w.upper(after) == QLatin1String("(");
        if (pragma == QLatin1String("journal_mode") && sets)
            kind.outsideTransaction = true;
        if (pragma == QLatin1String("writable_schema") && sets)
            kind.danger = QStringLiteral(
                "PRAGMA writable_schema 让语句可以直接改写数据库的架构表 sqlite_master："
                "改错一处，这个数据库文件就可能再也打不开。");
        kind.reads = !sets;
    }
    // The statement that writes: the first verb at the top level (after a WITH clause).
    int depth = 0;
    for (size_t i = 0; i < w.tokens.size() && kind.danger.isEmpty(); ++i) {
        const QString word = w.upper(i);
        if (word == QLatin1String("("))
            ++depth;
        else if (word == QLatin1String(")"))
            --depth;
        else if (depth == 0 && isSchemaTable(writtenTable(w, i)))
            kind.danger = QStringLiteral(
                "这条语句直接改写数据库的架构表 sqlite_master：改错一处，这个数据库文件就可能再也"
                "打不开。");
        // Only the first words decide: a trigger's body or a SELECT's subquery do not.
        if (depth == 0 && i > 0 && first != QLatin1String("WITH"))
            break;
    }
    if (first == QLatin1String("WITH")) {
        // WITH ... SELECT reads; WITH ... INSERT/UPDATE/DELETE writes.
        int d = 0;
        kind.reads = true;
        for (size_t i = 1; i < w.tokens.size(); ++i) {
            const QString word = w.upper(i);
            d += word == QLatin1String("(") ? 1 : word == QLatin1String(")") ? -1 : 0;
            if (d == 0 && (word == QLatin1String("INSERT") || word == QLatin1String("UPDATE") ||
                           word == QLatin1String("DELETE") || word == QLatin1String("REPLACE")))
                kind.reads = false;
        }
    }
    return kind;
}

bool setsKey(const QString& text) {
    const std::vector<SqlToken> tokens = meaningful(text);
    const Words w{text, tokens};
    for (size_t i = 0; i < tokens.size(); ++i) {
        const QString word = w.upper(i);
        if (word == QLatin1String("PRAGMA")) {
            Words rest{text,
                       std::vector<SqlToken>(tokens.begin() + static_cast<long>(i), tokens.end())};
            size_t after = 0;
            const QString pragma = pragmaName(rest, after);
            if (pragma == QLatin1String("key") || pragma == QLatin1String("rekey") ||
                pragma == QLatin1String("hexkey") || pragma == QLatin1String("hexrekey") ||
                pragma == QLatin1String("textkey") || pragma == QLatin1String("textrekey"))
                return true;
        } else if (word == QLatin1String("ATTACH")) {
            for (size_t j = i + 1; j < tokens.size() && w.upper(j) != QLatin1String(";"); ++j)
                if (w.upper(j) == QLatin1String("KEY"))
                    return true;
        }
    }
    return false;
}
