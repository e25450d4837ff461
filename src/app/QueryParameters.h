#pragma once

#include "script/StatementParameters.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <map>

class QLabel;
class QPushButton;
class QTableWidget;

// What the user typed for a parameter: its type and its text, offered again the next time.
struct TypedParameter {
    ParameterType type = ParameterType::Text;
    QString text;
};

// The parameters dialog (QueryParameters): one row a parameter in the grid QueryParameterValues,
// its columns 参数 (the name, read-only), 类型 (文本 / 整数 / 实数 / NULL / 十六进制 blob, 文本 at
// first) and 值. QueryParametersOk takes the values when each reads as its type; otherwise the
// dialog stays and says which does not (QueryParametersError).
class QueryParametersDialog : public QDialog {
    Q_OBJECT
public:
    // Asks for `names`, each offered as `last` holds it (when it does).
    QueryParametersDialog(const QStringList& names, const std::map<QString, TypedParameter>& last,
                          QWidget* parent = nullptr);

    // After acceptance: the values by name, and what was typed (to offer again).
    const std::map<QString, CellValue>& values() const { return m_values; }
    std::map<QString, TypedParameter> typed() const;

private:
    void accept() override;

    QStringList m_names;
    QTableWidget* m_grid = nullptr;
    QLabel* m_error = nullptr;
    std::map<QString, CellValue> m_values;
};
