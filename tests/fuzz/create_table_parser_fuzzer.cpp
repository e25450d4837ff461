// Feeds arbitrary text to the splitter of stored CREATE TABLE texts. Checks that a split joins
// back to the same text, and that deleting or changing a column gives a text that splits again
// with one column less or the same columns.
#include "columns/CreateTableText.h"
#include "columns/TableRebuild.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
void check(bool condition) {
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString sql =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<CreateTableText> table = splitCreateTable(sql);
    if (!table)
        return 0;
    check(table->text() == sql);
    const int columns = table->columnCount();
    for (const TableElement& e : table->elements) {
        if (!e.column)
            continue;
        const QString& name = e.column->name;
        check(table->findColumn(name) >= 0);

        const std::optional<CreateTableText> without =
            splitCreateTable(createSqlWithoutColumn(*table, name));
        check(without.has_value() && without->columnCount() == columns - 1);

        const ColumnValues shown{name, e.column->typeText, QString(), false};
        const ColumnValues wanted{QStringLiteral("n\"(,"), QStringLiteral("int"),
                                  QStringLiteral("1"), true};
        const std::optional<CreateTableText> changed =
            splitCreateTable(createSqlWithColumnChanged(*table, name, {shown, wanted}));
        check(changed.has_value() && changed->columnCount() == columns);
        check(createSqlWithColumnChanged(*table, name, {shown, shown}) == sql);
        break; // one column per input keeps each run short
    }
    return 0;
}
