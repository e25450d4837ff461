#include "tabledef/AddField.h"

#include "connection/AppError.h"
#include "schema/FieldGrid.h"
#include "tabledef/SetSize.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {
QLabel* makeLabel(const char* name, const QString& text, int x, int y, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}
} // namespace

TAddFieldForm::TAddFieldForm(Prompts& prompts, QWidget* parent) : PlainDialog(prompts, parent) {
    setObjectName(QStringLiteral("AddFieldForm"));
    setWindowTitle(tr("添加字段"));
    setFixedSize(254, 204);
    move(711, 302); // first placed here, then where the user leaves it

    FieldName = makeLabel("FieldName", tr("字段名"), 23, 22, this);
    FieldType = makeLabel("FieldType", tr("字段类别"), 23, 53, this);
    DefaultValue = makeLabel("DefaultValue", tr("默认值"), 23, 82, this);

    FiledNameEdit = new QLineEdit(this);
    FiledNameEdit->setObjectName(QStringLiteral("FiledNameEdit"));
    FiledNameEdit->setGeometry(88, 20, 145, 21);

    FieldTypeCom = new QComboBox(this);
    FieldTypeCom->setObjectName(QStringLiteral("FieldTypeCom"));
    FieldTypeCom->setGeometry(88, 51, 145, 21);
    FieldTypeCom->setEditable(true);
    // The typed text is taken as it stands: no completion that could change its letter case, and
    // nothing typed is added to the list.
    FieldTypeCom->setCompleter(nullptr);
    FieldTypeCom->setInsertPolicy(QComboBox::NoInsert);
    FieldTypeCom->addItems(
        {QStringLiteral("BLOB"), QStringLiteral("BOOLEAN"), QStringLiteral("DATE"),
         QStringLiteral("float"), QStringLiteral("integer"), QStringLiteral("NUMERIC"),
         QStringLiteral("NVARCHAR"), QStringLiteral("real"), QStringLiteral("TEXT"),
         QStringLiteral("TIME"), QStringLiteral("TIMESTAMP"), QStringLiteral("VARCHAR")});
    FieldTypeCom->setCurrentIndex(-1);
    FieldTypeCom->setEditText(QString());

    DefaultValueEdit = new QLineEdit(this);
    DefaultValueEdit->setObjectName(QStringLiteral("DefaultValueEdit"));
    DefaultValueEdit->setGeometry(88, 80, 145, 21);

    IsPrimary = new QCheckBox(tr("主键"), this);
    IsPrimary->setObjectName(QStringLiteral("IsPrimary"));
    IsPrimary->setGeometry(48, 120, 70, 17);
    NotNull = new QCheckBox(tr("Not NULL"), this);
    NotNull->setObjectName(QStringLiteral("NotNull"));
    NotNull->setGeometry(144, 120, 90, 17);

    AddField =
        addButton("AddField", tr("添加字段"), {48, 160, 75, 25}, [this] { AddFieldClick(); });
    Cancel = addButton("Cancel", tr("取消"), {144, 160, 75, 25}, [this] { CancelClick(); });

    setTabOrder(FiledNameEdit, FieldTypeCom);
    setTabOrder(FieldTypeCom, DefaultValueEdit);
    setTabOrder(DefaultValueEdit, IsPrimary);
    setTabOrder(IsPrimary, NotNull);
    setTabOrder(NotNull, AddField);
    setTabOrder(AddField, Cancel);
}

void TAddFieldForm::setCaptions(const QString& caption) {
    setWindowTitle(caption);
    AddField->setText(caption);
}

void TAddFieldForm::showEvent(QShowEvent* event) {
    PlainDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TAddFieldForm::FormShow() {
    FiledNameEdit->setText(ResultName);
    FieldTypeCom->setEditText(ResultType);
    DefaultValueEdit->setText(ResultDefault);
    IsPrimary->setChecked(ResultPrimary);
    NotNull->setChecked(!ResultNullable);
    FiledNameEdit->setFocus();
}

void TAddFieldForm::AddFieldClick() {
    if (FiledNameEdit->text().isEmpty()) {
        m_prompts.message(this, tr("Filed is Null!"));
        return;
    }
    const QString type = FieldTypeCom->currentText();
    if (type.isEmpty()) {
        m_prompts.message(this, tr("Type is Null!"));
        return;
    }
    ResultName = FiledNameEdit->text();
    if (type == QLatin1String("VARCHAR")) {
        if (!SetFieldFrm)
            throw AppError(tr("长度对话框不可用"));
        if (m_prompts.execDialog(*SetFieldFrm) != QDialog::Accepted)
            return;
        ResultType = type + QLatin1Char('(') + SetFieldFrm->lengthText() + QLatin1Char(')');
    } else {
        ResultType = type;
    }
    ResultDefault = DefaultValueEdit->text();
    ResultPrimary = IsPrimary->isChecked();
    ResultNullable = !NotNull->isChecked();
    accept();
}

void TAddFieldForm::CancelClick() {
    reject();
}

void TAddFieldForm::writeResults(FieldGrid& grid, int row) const {
    writeFieldRow(grid, row, ResultName, ResultType, ResultDefault, ResultPrimary, !ResultNullable);
}
