#include "support/DialogScripts.h"

#include "support/WindowFixture.h"

#include "tabledef/AddField.h"
#include "tabledef/SetSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

DialogScript confirmField(const FieldEntry& entry) {
    return [entry](QDialog& d) {
        auto& dlg = dynamic_cast<TAddFieldForm&>(d);
        dlg.FiledNameEdit->setText(entry.name);
        dlg.FieldTypeCom->setEditText(entry.type);
        dlg.DefaultValueEdit->setText(entry.def);
        dlg.IsPrimary->setChecked(entry.primary);
        dlg.NotNull->setChecked(entry.notNull);
        WindowFixture::click(dlg.AddField);
    };
}

DialogScript confirmLength(const QString& text) {
    return [text](QDialog& d) {
        auto& dlg = dynamic_cast<TSetFieldFrm&>(d);
        dlg.Edit1->setText(text);
        WindowFixture::click(dlg.Button1);
    };
}
