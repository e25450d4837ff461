// The field dialog, the length dialog and the new-table designer, driven through the prompts.
#include "support/DialogScripts.h"
#include "support/WindowFixture.h"
#include "tabledef/AddField.h"
#include "tabledef/AddTable.h"
#include "tabledef/SetSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

using Script = std::function<void(QDialog&)>;

using Field = FieldEntry;

// The five data cells of a designer grid row, joined by "|".
QString rowText(const FieldGrid& g, int row) {
    QStringList cells;
    for (int c = 1; c < FieldGrid::ColCount; ++c)
        cells << g.cell(c, row);
    return cells.join(QLatin1Char('|'));
}

// The field dialog's controls as one text: name|type|default|primary|notnull.
QString controlsText(const TAddFieldForm& d) {
    return QStringList{d.FiledNameEdit->text(), d.FieldTypeCom->currentText(),
                       d.DefaultValueEdit->text(),
                       d.IsPrimary->isChecked() ? QStringLiteral("P") : QStringLiteral("-"),
                       d.NotNull->isChecked() ? QStringLiteral("N") : QStringLiteral("-")}
        .join(QLatin1Char('|'));
}

} // namespace

class TableDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theFieldDialogStartsEmptyAndConfirmsANullableColumn();
    void theFieldDialogRefusesAnEmptyNameThenAnEmptyType();
    void onlyTheExactTypeVarcharAsksForALength();
    void theLengthDialogRefusesAnythingButAWholeNumberAndStaysOpen();
    void cancellingTheLengthKeepsTheNameTypedButNothingElse();
    void theFieldDialogShowsItsLastConfirmedValuesAgain();
    void enterAndEscTriggerNothingAndTheCloseBoxCancels();
    void theDesignerKeepsItsRowCountAcrossShowings();
    void theDesignerRefusesAnExactDuplicateName();
    void modifyingTheBlankRowFillsItAndTheNextAddReplacesIt();
    void modifyingPrefillsTheDialogAndAnUnchangedConfirmKeepsTheRow();
    void createComposesTheStatementOrExplainsWhyNot();
    void cancelKeepsThePreviousStatement();
    void theDesignerOffersThePrimaryKeyBoxAgain();
};

void TableDialogsTest::theFieldDialogStartsEmptyAndConfirmsANullableColumn() {
    WindowFixture f;
    TAddFieldForm& d = *f.windows->AddFieldForm;
    QCOMPARE(d.windowTitle(), QStringLiteral("添加字段"));
    QCOMPARE(d.AddField->text(), QStringLiteral("添加字段"));
    QStringList items;
    for (int i = 0; i < d.FieldTypeCom->count(); ++i)
        items << d.FieldTypeCom->itemText(i);
    QCOMPARE(items, (QStringList{"BLOB", "BOOLEAN", "DATE", "float", "integer", "NUMERIC",
                                 "NVARCHAR", "real", "TEXT", "TIME", "TIMESTAMP", "VARCHAR"}));
    QString shown;
    bool boxesEnabled = false;
    f.prompts.answerDialog([&](QDialog&) {
        shown = controlsText(d);
        boxesEnabled = d.IsPrimary->isEnabled() && d.NotNull->isEnabled();
        d.FiledNameEdit->setText(QStringLiteral("id"));
        d.FieldTypeCom->setEditText(QStringLiteral("integer"));
        WindowFixture::click(d.AddField);
    });
    QCOMPARE(f.prompts.execDialog(d), int(QDialog::Accepted));
    QCOMPARE(shown, QStringLiteral("|||-|-"));
    QVERIFY(boxesEnabled);
    QCOMPARE(d.ResultName, QStringLiteral("id"));
    QCOMPARE(d.ResultType, QStringLiteral("integer"));
    QCOMPARE(d.ResultDefault, QString());
    QVERIFY(!d.ResultPrimary);
    QVERIFY(d.ResultNullable);
    QVERIFY(f.prompts.messages().isEmpty());
}

void TableDialogsTest::theFieldDialogRefusesAnEmptyNameThenAnEmptyType() {
    WindowFixture f;
    TAddFieldForm& d = *f.windows->AddFieldForm;
    bool openAfterName = false;
    bool openAfterType = false;
    f.prompts.answerDialog([&](QDialog&) {
        d.FieldTypeCom->setEditText(QStringLiteral("integer"));
        WindowFixture::click(d.AddField);
        openAfterName = d.isVisible();
        d.FiledNameEdit->setText(QStringLiteral("  "));
        d.FieldTypeCom->setEditText(QString());
        WindowFixture::click(d.AddField);
        openAfterType = d.isVisible();
    });
    QCOMPARE(f.prompts.execDialog(d), int(QDialog::Rejected));
    QCOMPARE(f.prompts.messages(), (QStringList{"Filed is Null!", "Type is Null!"}));
    QVERIFY(openAfterName && openAfterType);
    QCOMPARE(d.ResultName, QString());
    // A name of blanks only is accepted as it stands.
    f.prompts.answerDialog(confirmField({QStringLiteral("  "), QStringLiteral("int")}));
    QCOMPARE(f.prompts.execDialog(d), int(QDialog::Accepted));
    QCOMPARE(d.ResultName, QStringLiteral("  "));
}

void TableDialogsTest::onlyTheExactTypeVarcharAsksForALength() {
    const QStringList notExact{"varchar",     " VARCHAR", "VARCHAR ",
                               "VARCHAR(10)", "NVARCHAR", "varchar(5)"};
    for (const QString& type : notExact) {
        WindowFixture f;
        TAddFieldForm& d = *f.windows->AddFieldForm;
        f.prompts.answerDialog(confirmField({QStringLiteral("c"), type}));
        QCOMPARE(f.prompts.execDialog(d), int(QDialog::Accepted));
        QCOMPARE(d.ResultType, type);
        QCOMPARE(f.prompts.calls.size(), 1); // the field dialog alone
    }
    WindowFixture f;
    TAddFieldForm& d = *f.windows->AddFieldForm;
    f.prompts.answerDialog(confirmField({QStringLiteral("c"), QStringLiteral("VARCHAR")}));
    f.prompts.answerDialog(confirmLength(QStringLiteral("20")));
    QCOMPARE(f.prompts.execDialog(d), int(QDialog::Accepted));
    QCOMPARE(d.ResultType, QStringLiteral("VARCHAR(20)"));
    QCOMPARE(f.prompts.calls.at(1).caption, QStringLiteral("设置长度"));
    // The length dialog shows the length typed last time; a length with blanks around it is
    // taken as typed.
    QString shownLength;
    f.prompts.answerDialog(confirmField({QStringLiteral("c"), QStringLiteral("VARCHAR")}));
    f.prompts.answerDialog([&](QDialog&) {
        shownLength = f.windows->SetFieldFrm->Edit1->text();
        f.windows->SetFieldFrm->Edit1->setText(QStringLiteral(" 8 "));
        WindowFixture::click(f.windows->SetFieldFrm->Button1);
    });
    QCOMPARE(f.prompts.execDialog(d), int(QDialog::Accepted));
    QCOMPARE(shownLength, QStringLiteral("20"));
    QCOMPARE(d.ResultType, QStringLiteral("VARCHAR( 8 )"));
}

void TableDialogsTest::theLengthDialogRefusesAnythingButAWholeNumberAndStaysOpen() {
    WindowFixture f;
    TAddFieldForm& d = *f.windows->AddFieldForm;
    TSetFieldFrm& len = *f.windows->SetFieldFrm;
    const QStringList refused{"", "abc", "0", "-3", "$14", "0x14", "2147483648", "1.5"};
    QList<bool> stayedOpen;
    f.prompts.answerDialog(confirmField({QStringLiteral("c"), QStringLiteral("VARCHAR")}));
    f.prompts.answerDialog([&](QDialog&) {
        for (const QString& text : refused) {
            len.Edit1->setText(text);
            WindowFixture::click(len.Button1);
            stayedOpen << len.isVisible();
        }
        len.Edit1->setText(QStringLiteral("2147483647"));
        WindowFixture::click(len.Button1);
    });
    QCOMPARE(f.prompts.execDialog(d), int(QDialog::Accepted));
    QStringList expected;
    for (const QString& text : refused)
        expected << QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value.");
    QCOMPARE(f.prompts.errors(), expected);
    QCOMPARE(stayedOpen, QList<bool>(refused.size(), true));
    QCOMPARE(d.ResultType, QStringLiteral("VARCHAR(2147483647)"));
}

void TableDialogsTest::cancellingTheLengthKeepsTheNameTypedButNothingElse() {
    WindowFixture f;
    TAddFieldForm& d = *f.windows->AddFieldForm;
    f.prompts.answerDialog(confirmField(
        {QStringLiteral("a"), QStringLiteral("TEXT"), QStringLiteral("x"), true, true}));
    QCOMPARE(f.prompts.execDialog(d), int(QDialog::Accepted));

    bool fieldOpenAfterCancel = false;
    f.prompts.answerDialog([&](QDialog& dlg) {
        confirmField({QStringLiteral("b"), QStringLiteral("VARCHAR"), QStringLiteral("y")})(dlg);
        fieldOpenAfterCancel = d.isVisible();
        WindowFixture::click(d.Cancel);
    });
    f.prompts.answerDialog(
        [](QDialog& dlg) { WindowFixture::click(dynamic_cast<TSetFieldFrm&>(dlg).Button2); });
    QCOMPARE(f.prompts.execDialog(d), int(QDialog::Rejected));
    QVERIFY(fieldOpenAfterCancel);

    QString shown;
    f.prompts.answerDialog([&](QDialog&) { shown = controlsText(d); });
    f.prompts.execDialog(d);
    QCOMPARE(shown, QStringLiteral("b|TEXT|x|P|N"));
}

void TableDialogsTest::theFieldDialogShowsItsLastConfirmedValuesAgain() {
    WindowFixture f;
    TAddFieldForm& d = *f.windows->AddFieldForm;
    f.prompts.answerDialog(confirmField(
        {QStringLiteral("qty"), QStringLiteral("integer"), QStringLiteral("0"), false, true}));
    f.prompts.execDialog(d);
    QVERIFY(!d.ResultNullable);
    QString shown;
    f.prompts.answerDialog([&](QDialog&) { shown = controlsText(d); });
    QCOMPARE(f.prompts.execDialog(d), int(QDialog::Rejected));
    QCOMPARE(shown, QStringLiteral("qty|integer|0|-|N"));
    // A type that is not in the list is shown unchanged.
    d.ResultType = QStringLiteral("VARCHAR(20)");
    f.prompts.answerDialog([&](QDialog&) {
        shown = d.FieldTypeCom->currentText();
        WindowFixture::click(d.AddField);
    });
    QCOMPARE(f.prompts.execDialog(d), int(QDialog::Accepted));
    QCOMPARE(shown, QStringLiteral("VARCHAR(20)"));
    QCOMPARE(d.ResultType, QStringLiteral("VARCHAR(20)"));
    QCOMPARE(f.prompts.calls.size(), 3); // no length dialog
}

void TableDialogsTest::enterAndEscTriggerNothingAndTheCloseBoxCancels() {
    WindowFixture f;
    QList<QDialog*> dialogs{f.windows->AddFieldForm.get(), f.windows->SetFieldFrm.get(),
                            f.windows->AddTableForm.get()};
    for (QDialog* dlg : dialogs) {
        bool openAfterKeys = false;
        f.prompts.answerDialog([&](QDialog& d) {
            d.setResult(QDialog::Accepted);
            for (QPushButton* b : d.findChildren<QPushButton*>())
                QVERIFY(!b->isDefault() && !b->autoDefault());
            QTest::keyClick(&d, Qt::Key_Escape);
            QTest::keyClick(&d, Qt::Key_Return);
            QTest::keyClick(&d, Qt::Key_Enter);
            if (QWidget* focus = d.focusWidget()) {
                QTest::keyClick(focus, Qt::Key_Return);
                QTest::keyClick(focus, Qt::Key_Escape);
            }
            openAfterKeys = d.isVisible();
            d.close();
        });
        QCOMPARE(f.prompts.execDialog(*dlg), int(QDialog::Rejected));
        QVERIFY2(openAfterKeys, qPrintable(dlg->objectName()));
        QVERIFY(f.prompts.messages().isEmpty());
    }
}

void TableDialogsTest::theDesignerKeepsItsRowCountAcrossShowings() {
    WindowFixture f;
    TAddTableForm& t = *f.windows->AddTableForm;
    FieldGrid& g = t.DesignerGrid;
    QCOMPARE(t.windowTitle(), QStringLiteral("添加新表"));
    QCOMPARE(g.gridRowCount(), 2);
    QCOMPARE(rowText(g, 0), QStringLiteral("Name|Type|default value|primary key|Not Null"));
    f.prompts.answerDialog([&](QDialog&) {
        t.EditTName->setText(QStringLiteral("t"));
        for (const char* name : {"a", "b", "c"}) {
            f.prompts.answerDialog(confirmField({QString::fromUtf8(name), QStringLiteral("int")}));
            WindowFixture::click(t.AddFiled);
        }
        WindowFixture::click(t.CancelCreate);
    });
    QCOMPARE(f.prompts.execDialog(t), int(QDialog::Rejected));
    QCOMPARE(g.gridRowCount(), 5);
    QCOMPARE(t.DesignedFieldCount, 3);
    QCOMPARE(f.windows->AddFieldForm->windowTitle(), QStringLiteral("添加字段"));
    QCOMPARE(f.windows->AddFieldForm->AddField->text(), QStringLiteral("添加字段"));
    QCOMPARE(rowText(g, 3), QStringLiteral("c|int||No|No"));
    QVERIFY(g.isBlankRow(4));

    int rowsOnShow = 0;
    bool blankOnShow = true;
    QString nameOnShow = QStringLiteral("?");
    f.prompts.answerDialog([&](QDialog&) {
        rowsOnShow = g.gridRowCount();
        for (int r = 1; r < g.gridRowCount(); ++r)
            blankOnShow = blankOnShow && g.isBlankRow(r);
        nameOnShow = t.EditTName->text();
        f.prompts.answerDialog(confirmField({QStringLiteral("x"), QStringLiteral("int")}));
        WindowFixture::click(t.AddFiled);
    });
    f.prompts.execDialog(t);
    QCOMPARE(rowsOnShow, 5);
    QVERIFY(blankOnShow);
    QCOMPARE(nameOnShow, QString());
    QCOMPARE(rowText(g, 0), QStringLiteral("Name|Type|default value|primary key|Not Null"));
    QCOMPARE(g.gridRowCount(), 6);
    QCOMPARE(rowText(g, 1), QStringLiteral("x|int||No|No"));
    QCOMPARE(t.DesignedFieldCount, 1);
}

void TableDialogsTest::theDesignerRefusesAnExactDuplicateName() {
    WindowFixture f;
    TAddTableForm& t = *f.windows->AddTableForm;
    f.prompts.answerDialog([&](QDialog&) {
        for (const char* name : {"id", "ID", "Name", "id"}) {
            f.prompts.answerDialog(confirmField({QString::fromUtf8(name), QStringLiteral("int")}));
            WindowFixture::click(t.AddFiled);
        }
    });
    f.prompts.execDialog(t);
    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("该字段名已存在!")});
    QCOMPARE(t.DesignedFieldCount, 3);
    QCOMPARE(t.DesignerGrid.gridRowCount(), 5);
    QCOMPARE(t.DesignerGrid.cell(1, 3), QStringLiteral("Name"));
    // Cancelling the field dialog adds nothing.
    f.prompts.answerDialog([&](QDialog&) {
        f.prompts.answerDialog(
            [&](QDialog&) { WindowFixture::click(f.windows->AddFieldForm->Cancel); });
        WindowFixture::click(t.AddFiled);
    });
    f.prompts.execDialog(t);
    QCOMPARE(t.DesignerGrid.gridRowCount(), 5);
    QCOMPARE(t.DesignedFieldCount, 0);
}

void TableDialogsTest::modifyingTheBlankRowFillsItAndTheNextAddReplacesIt() {
    WindowFixture f;
    TAddTableForm& t = *f.windows->AddTableForm;
    FieldGrid& g = t.DesignerGrid;
    QString afterModify;
    f.prompts.answerDialog([&](QDialog&) {
        f.prompts.answerDialog(confirmField({QStringLiteral("a"), QStringLiteral("int")}));
        WindowFixture::click(t.AddFiled);
        // Select a cell of the blank row 2 as the user would, then modify it.
        t.StringGrid1->setCurrentIndex(g.index(1, 3));
        f.prompts.answerDialog(confirmField({QStringLiteral("m"), QStringLiteral("TEXT")}));
        WindowFixture::click(t.ModifyField);
        afterModify = QStringLiteral("%1 %2 %3 ")
                          .arg(g.currentRow())
                          .arg(t.DesignedFieldCount)
                          .arg(g.gridRowCount()) +
                      rowText(g, 2);
        f.prompts.answerDialog(confirmField({QStringLiteral("b"), QStringLiteral("real")}));
        WindowFixture::click(t.AddFiled);
    });
    f.prompts.execDialog(t);
    QCOMPARE(afterModify, QStringLiteral("2 1 3 m|TEXT||No|No"));
    QCOMPARE(f.windows->AddFieldForm->windowTitle(), QStringLiteral("添加字段"));
    QCOMPARE(rowText(g, 2), QStringLiteral("b|real||No|No"));
    QCOMPARE(t.DesignedFieldCount, 2);
    QCOMPARE(g.gridRowCount(), 4);
    QVERIFY(g.isBlankRow(3));
    QVERIFY(f.prompts.messages().isEmpty());
}

void TableDialogsTest::modifyingPrefillsTheDialogAndAnUnchangedConfirmKeepsTheRow() {
    WindowFixture f;
    TAddTableForm& t = *f.windows->AddTableForm;
    TAddFieldForm& d = *f.windows->AddFieldForm;
    FieldGrid& g = t.DesignerGrid;
    QString shown;
    f.prompts.answerDialog([&](QDialog&) {
        f.prompts.answerDialog(confirmField({QStringLiteral("a"), QStringLiteral("int")}));
        WindowFixture::click(t.AddFiled);
        f.prompts.answerDialog(confirmField({QStringLiteral("b"), QStringLiteral("VARCHAR")}));
        f.prompts.answerDialog(confirmLength(QStringLiteral("20")));
        WindowFixture::click(t.AddFiled);
        f.prompts.answerDialog(confirmField(
            {QStringLiteral("c"), QStringLiteral("int"), QStringLiteral("5"), true, true}));
        WindowFixture::click(t.AddFiled);
        t.StringGrid1->setCurrentIndex(g.index(1, 0));
        f.prompts.answerDialog([&](QDialog&) {
            shown = controlsText(d) + QLatin1Char(' ') + d.windowTitle() + QLatin1Char('/') +
                    d.AddField->text();
            WindowFixture::click(d.AddField);
        });
        WindowFixture::click(t.ModifyField);
        // Modify the key row unchanged, then rename row 1 to the name of row 3 (accepted).
        t.StringGrid1->setCurrentIndex(g.index(2, 4));
        f.prompts.answerDialog([&](QDialog&) { WindowFixture::click(d.AddField); });
        WindowFixture::click(t.ModifyField);
        t.StringGrid1->setCurrentIndex(g.index(0, 0));
        f.prompts.answerDialog(confirmField({QStringLiteral("c"), QStringLiteral("int")}));
        WindowFixture::click(t.ModifyField);
    });
    f.prompts.execDialog(t);
    QCOMPARE(shown, QStringLiteral("b|VARCHAR(20)||-|- 修改字段/修改字段"));
    QCOMPARE(rowText(g, 2), QStringLiteral("b|VARCHAR(20)||No|No"));
    QCOMPARE(rowText(g, 3), QStringLiteral("c|int|5|Yes|Yes"));
    QCOMPARE(rowText(g, 1), QStringLiteral("c|int||No|No"));
    QCOMPARE(f.prompts.calls.size(), 8); // the designer, six field dialogs, one length dialog
    QVERIFY(f.prompts.messages().isEmpty());
}

void TableDialogsTest::createComposesTheStatementOrExplainsWhyNot() {
    WindowFixture f;
    TAddTableForm& t = *f.windows->AddTableForm;
    bool openAfterRefusals = false;
    f.prompts.answerDialog([&](QDialog&) {
        WindowFixture::click(t.CreateTable);
        t.EditTName->setText(QStringLiteral("books"));
        WindowFixture::click(t.CreateTable);
        openAfterRefusals = t.isVisible();
        f.prompts.answerDialog(
            confirmField({QStringLiteral("id"), QStringLiteral("integer"), QString(), true, true}));
        WindowFixture::click(t.AddFiled);
        f.prompts.answerDialog(
            confirmField({QStringLiteral("memo"), QStringLiteral("TEXT"), QStringLiteral("it's")}));
        WindowFixture::click(t.AddFiled);
        WindowFixture::click(t.CreateTable);
    });
    QCOMPARE(f.prompts.execDialog(t), int(QDialog::Accepted));
    QVERIFY(openAfterRefusals);
    QCOMPARE(f.prompts.messages(), (QStringList{"表名不能为空", "Error:no field!"}));
    QCOMPARE(t.CreateSql,
             QStringLiteral("create table books([id] integer Not Null Primary key ,[memo] TEXT "
                            "default 'it''s')"));
    QCOMPARE(t.NewTableName, QStringLiteral("books"));
}

void TableDialogsTest::cancelKeepsThePreviousStatement() {
    WindowFixture f;
    TAddTableForm& t = *f.windows->AddTableForm;
    f.prompts.answerDialog([&](QDialog&) {
        t.EditTName->setText(QStringLiteral("t1"));
        f.prompts.answerDialog(confirmField({QStringLiteral("a"), QStringLiteral("int")}));
        WindowFixture::click(t.AddFiled);
        WindowFixture::click(t.CreateTable);
    });
    QCOMPARE(f.prompts.execDialog(t), int(QDialog::Accepted));
    for (int closeBox = 0; closeBox < 2; ++closeBox) {
        f.prompts.answerDialog([&](QDialog&) {
            t.EditTName->setText(QStringLiteral("t2"));
            f.prompts.answerDialog(confirmField({QStringLiteral("b"), QStringLiteral("int")}));
            WindowFixture::click(t.AddFiled);
            if (closeBox)
                t.close();
            else
                WindowFixture::click(t.CancelCreate);
        });
        QCOMPARE(f.prompts.execDialog(t), int(QDialog::Rejected));
        QCOMPARE(t.CreateSql, QStringLiteral("create table t1([a] int)"));
        QCOMPARE(t.NewTableName, QStringLiteral("t1"));
    }
}

void TableDialogsTest::theDesignerOffersThePrimaryKeyBoxAgain() {
    WindowFixture f;
    TAddTableForm& t = *f.windows->AddTableForm;
    TAddFieldForm& d = *f.windows->AddFieldForm;
    QList<bool> enabledOnShow;
    f.prompts.answerDialog([&](QDialog&) {
        for (QPushButton* command : {t.AddFiled, t.ModifyField}) {
            d.IsPrimary->setEnabled(false); // as the main window's modify-column command leaves it
            f.prompts.answerDialog([&](QDialog&) {
                enabledOnShow << d.IsPrimary->isEnabled();
                WindowFixture::click(d.Cancel);
            });
            WindowFixture::click(command);
        }
    });
    f.prompts.execDialog(t);
    QCOMPARE(enabledOnShow, (QList<bool>{true, true}));
}

QTEST_MAIN(TableDialogsTest)
#include "table_dialogs_test.moc"
