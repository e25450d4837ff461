#pragma once

#include "tabledef/PlainDialog.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TSetFieldFrm;
class FieldGrid;

// The field dialog: edits one column's name, type text, default text, primary key mark and NOT
// NULL mark. Callers set the captions (setCaptions), may write the result fields, show the dialog
// through Prompts::execDialog and read the result fields after OK. Everything (results, control
// texts, captions, enabled states) stays from one showing to the next.
class TAddFieldForm : public PlainDialog {
    Q_OBJECT
public:
    explicit TAddFieldForm(Prompts& prompts, QWidget* parent = nullptr);

    // Result fields.
    QString ResultName;
    QString ResultType;    // as it goes into SQL, for example integer or VARCHAR(20)
    QString ResultDefault; // empty: no default
    bool ResultPrimary = false;
    bool ResultNullable = true; // false: NOT NULL

    // The length dialog shown for the type "VARCHAR"; wired once at start-up.
    TSetFieldFrm* SetFieldFrm = nullptr;

    // Controls.
    QLabel* FieldName = nullptr;
    QLabel* FieldType = nullptr;
    QLabel* DefaultValue = nullptr;
    QLineEdit* FiledNameEdit = nullptr;
    QComboBox* FieldTypeCom = nullptr;
    QLineEdit* DefaultValueEdit = nullptr;
    QCheckBox* IsPrimary = nullptr;
    QCheckBox* NotNull = nullptr;
    QPushButton* AddField = nullptr; // the confirm button
    QPushButton* Cancel = nullptr;

    // Writes cells 1 to 5 of data row `row` of a field grid from the result fields.
    void writeResults(FieldGrid& grid, int row) const;

    // Sets the window caption and the confirm button's caption, both to `caption`.
    void setCaptions(const QString& caption);

    // Fills the controls from the result fields (on every showing).
    void FormShow();
    // Confirm: validates ("Filed is Null!", "Type is Null!"), asks the length for the type
    // "VARCHAR", stores the result fields and closes with OK.
    void AddFieldClick();
    // Closes with Cancel; no result field changes.
    void CancelClick();

protected:
    void showEvent(QShowEvent* event) override;
};
