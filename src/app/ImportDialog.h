#pragma once

#include "import/CsvImportJob.h"

#include <QDialog>
#include <QStringList>

class Prompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The dialog of "CSV 文件…": how the chosen file is read (header line, separator, quote,
// encoding, empty fields), a live preview of its first 100 rows, the table the rows go to (the
// file's base name at first; a table that exists takes the rows at its end, any other name is
// created) and, for a new table, each column's name and type (guessed from the first 10,000 rows,
// changeable). "导入" closes it with OK when the choices hold together. The controls are public
// so that window tests script them.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // `tables`: the tables of the open database.
    ImportDialog(Prompts& prompts, QString fileName, QStringList tables, QWidget* parent = nullptr);

    QLineEdit* ImportTableName = nullptr;
    QCheckBox* ImportHeader = nullptr;
    QComboBox* ImportSeparator = nullptr; // 自动, 逗号, 分号, 制表符, 竖线
    QComboBox* ImportQuote = nullptr;     // 双引号, 单引号, 无
    QComboBox* ImportEncoding = nullptr;  // 自动, UTF-8, GB18030
    QCheckBox* ImportEmptyAsNull = nullptr;
    QTableWidget* ImportPreview = nullptr;
    // For a new table: a row per column, its name (editable) and its type (a combo box, as the
    // cell widget of column 1).
    QTableWidget* ImportColumns = nullptr;
    QLabel* ImportNote = nullptr; // new table or append, or why the file cannot be read
    // Why the last import with these choices failed (hidden until one has).
    QLabel* ImportFailure = nullptr;
    QPushButton* ImportOk = nullptr;
    QPushButton* ImportCancel = nullptr;

    // The choices as the import takes them.
    CsvImportOptions options() const;
    // The table name as typed, blanks trimmed.
    QString tableName() const;
    // Whether the rows go to a table that exists.
    bool appends() const;
    // The target: the existing table, or a new one with the columns as the grid shows them.
    CsvImportTarget target() const;
    // Shows why an import with the dialog's choices failed, the choices kept for another try.
    void showFailure(const QString& message);
    // The preview and the columns as last read from the file.
    const CsvSample& sample() const { return m_sample; }

private:
    // Reads the file's start again with the current choices and fills the preview and columns.
    void reread();
    void showTarget();
    void confirm();

    Prompts& m_prompts;
    QString m_fileName;
    QStringList m_tables;
    CsvSample m_sample;
};
