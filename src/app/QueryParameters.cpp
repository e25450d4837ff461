/*
 * Asks for a type and a value for each named parameter, in a table with one row per name. The
 * constructor fills the rows, offering what `last` holds for a name. On OK, accept() reads the
 * table back through typed(), converts each entry with parameterValue() and closes the dialog only
 * when all of them convert. Rows follow the order of m_names, which ties a row to its parameter in
 * both directions.
 */
#include "app/QueryParameters.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum ParameterColumn { NameColumn = 0, TypeColumn = 1, ValueColumn = 2 };

// The position in this array is also the index in the type box, so typeNames() must list its
// labels in the same order: index 2 is Real here and its label there.
const ParameterType kTypes[] = {ParameterType::Text, ParameterType::Integer, ParameterType::Real,
                                ParameterType::Null, ParameterType::HexBlob};

QStringList typeNames() {
    return {QueryParametersDialog::tr("文本"), QueryParametersDialog::tr("整数"),
            QueryParametersDialog::tr("实数"), QStringLiteral("NULL"),
            QueryParametersDialog::tr("十六进制 blob")};
}

} // namespace

QueryParametersDialog::QueryParametersDialog(const QStringList& names,
                                             const std::map<QString, TypedParameter>& last,
                                             QWidget* parent)
    : QDialog(parent), m_names(names) {
    setObjectName(QStringLiteral("QueryParameters"));
    setWindowTitle(tr("语句的参数"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(tr("语句中有参数。填写它们的值（按类型绑定，不会拼进语句）："), this));
    m_grid = new QTableWidget(static_cast<int>(names.size()), 3, this);
    m_grid->setObjectName(QStringLiteral("QueryParameterValues"));
    m_grid->setHorizontalHeaderLabels({tr("参数"), tr("类型"), tr("值")});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(NameColumn, 120);
    m_grid->setColumnWidth(TypeColumn, 130);
    for (int r = 0; r < static_cast<int>(names.size()); ++r) {
        auto* name = new QTableWidgetItem(names[r]);
        // Without the editable flag the name can't be changed; typed() takes names from m_names,
        // not from these cells.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_grid->setItem(r, NameColumn, name);
        auto* type = new QComboBox(m_grid);
        type->setObjectName(QStringLiteral("QueryParameterType"));
        type->addItems(typeNames());
        const auto found = last.find(names[r]);
        // A name not seen before gets a default TypedParameter, whose type and text then fill the
        // row.
        const TypedParameter offered = found == last.end() ? TypedParameter{} : found->second;
        type->setCurrentIndex(static_cast<int>(
            std::find(std::begin(kTypes), std::end(kTypes), offered.type) - std::begin(kTypes)));
        m_grid->setCellWidget(r, TypeColumn, type);
        m_grid->setItem(r, ValueColumn, new QTableWidgetItem(offered.text));
    }
    layout->addWidget(m_grid, 1);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("QueryParametersError"));
    m_error->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    layout->addWidget(m_error);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("QueryParametersOk"));
    ok->setText(tr("执行"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    // OK goes through this class's accept(), which can refuse to close; Cancel goes straight to
    // QDialog and converts nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QueryParametersDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Each parameter adds 30 pixels: 3 names give a height of 250, and from 12 names on it stays
    // at 520 and the table scrolls.
    resize(520, std::min(520, 160 + 30 * static_cast<int>(names.size())));
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentCell(0, ValueColumn);
}

std::map<QString, TypedParameter> QueryParametersDialog::typed() const {
    std::map<QString, TypedParameter> out;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        const auto* type = qobject_cast<const QComboBox*>(m_grid->cellWidget(r, TypeColumn));
        // A box with no selection reports -1, which is raised to 0 and so read as Text.
        out[m_names[r]] = {kTypes[std::max(0, type->currentIndex())],
                           m_grid->item(r, ValueColumn)->text()};
    }
    return out;
}

// typed() reads the table's items, not an open cell editor, so the focus is moved to the table
// first to make the editor hand over its text.
void QueryParametersDialog::accept() {
    // A value typed into a cell and not committed yet counts.
    if (QWidget* editor = m_grid->focusWidget(); editor && editor != m_grid)
        m_grid->setFocus();
    // An earlier OK that stopped at a bad value may have left some values here.
    m_values.clear();
    // The map runs in name order, so the first error shown may not be that of the topmost row;
    // indexOf() below finds the row again.
    for (const auto& [name, parameter] : typed()) {
        QString why;
        std::optional<CellValue> value = parameterValue(parameter.type, parameter.text, &why);
        if (!value) {
            m_error->setText(tr("参数 %1：%2").arg(name, why));
            m_error->show();
            m_grid->setCurrentCell(static_cast<int>(m_names.indexOf(name)), ValueColumn);
            // Returning before QDialog::accept() keeps the dialog open with the cursor on the
            // value to correct.
            return;
        }
        m_values[name] = std::move(*value);
    }
    QDialog::accept();
}
