#include "app/ImportDialog.h"

#include "connection/AppError.h"
#include "rows/ValueText.h"
#include "ui/ErrorGuard.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The separators of the list, in its order (0: found from the file).
constexpr char kSeparators[] = {0, ',', ';', '\t', '|'};
constexpr char kQuotes[] = {'"', '\'', 0};
constexpr CsvEncoding kEncodings[] = {CsvEncoding::Auto, CsvEncoding::Utf8, CsvEncoding::Gb18030};

// A field as the preview shows it: its start only, marked "…", when it is longer.
QString fieldText(const CsvRecord& record, size_t i) {
    const std::string_view text = record.text(i);
    QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (record.fields[i].cut)
        shown += QChar(0x2026);
    return shown;
}

// The encoding that a byte order mark chose over the list's choice, or nothing.
QString markedEncodingName(CsvEncoding encoding) {
    switch (encoding) {
    case CsvEncoding::Utf16Le:
        return QStringLiteral("UTF-16LE");
    case CsvEncoding::Utf16Be:
        return QStringLiteral("UTF-16BE");
    default:
        return {};
    }
}

} // namespace

ImportDialog::ImportDialog(Prompts& prompts, QString fileName, QStringList tables, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_fileName(std::move(fileName)),
      m_tables(std::move(tables)) {
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(tr("导入 CSV 文件 %1").arg(QFileInfo(m_fileName).fileName()));
    resize(720, 560);

    ImportTableName = new QLineEdit(QFileInfo(m_fileName).completeBaseName(), this);
    ImportTableName->setObjectName(QStringLiteral("ImportTableName"));
    ImportHeader = new QCheckBox(tr("第一行是列名"), this);
    ImportHeader->setObjectName(QStringLiteral("ImportHeader"));
    ImportHeader->setChecked(true);
    ImportSeparator = new QComboBox(this);
    ImportSeparator->setObjectName(QStringLiteral("ImportSeparator"));
    ImportSeparator->addItems({tr("自动"), tr("逗号"), tr("分号"), tr("制表符"), tr("竖线")});
    ImportQuote = new QComboBox(this);
    ImportQuote->setObjectName(QStringLiteral("ImportQuote"));
    ImportQuote->addItems({tr("双引号 \""), tr("单引号 '"), tr("无")});
    ImportEncoding = new QComboBox(this);
    ImportEncoding->setObjectName(QStringLiteral("ImportEncoding"));
    ImportEncoding->addItems({tr("自动"), QStringLiteral("UTF-8"), QStringLiteral("GB18030")});
    ImportEmptyAsNull = new QCheckBox(tr("空字段作为 NULL"), this);
    ImportEmptyAsNull->setObjectName(QStringLiteral("ImportEmptyAsNull"));
    ImportEmptyAsNull->setChecked(true);
    ImportNote = new QLabel(this);
    ImportNote->setObjectName(QStringLiteral("ImportNote"));
    ImportNote->setWordWrap(true);
    ImportFailure = new QLabel(this);
    ImportFailure->setObjectName(QStringLiteral("ImportFailure"));
    ImportFailure->setWordWrap(true);
    ImportFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ImportFailure->setStyleSheet(QStringLiteral("color: #b00020;"));
    ImportFailure->hide();

    ImportPreview = new QTableWidget(this);
    ImportPreview->setObjectName(QStringLiteral("ImportPreview"));
    ImportPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ImportColumns = new QTableWidget(0, 2, this);
    ImportColumns->setObjectName(QStringLiteral("ImportColumns"));
    ImportColumns->setHorizontalHeaderLabels({tr("列名"), tr("类型")});
    ImportColumns->horizontalHeader()->setStretchLastSection(true);
    ImportColumns->setMaximumWidth(280);

    auto* buttons = new QDialogButtonBox(this);
    ImportOk = buttons->addButton(tr("导入"), QDialogButtonBox::AcceptRole);
    ImportOk->setObjectName(QStringLiteral("ImportOk"));
    ImportCancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    ImportCancel->setObjectName(QStringLiteral("ImportCancel"));
    connect(ImportOk, &QPushButton::clicked, this, &ImportDialog::confirm);
    connect(ImportCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(tr("表名："), ImportTableName);
    form->addRow(tr("分隔符："), ImportSeparator);
    form->addRow(tr("引号："), ImportQuote);
    form->addRow(tr("编码："), ImportEncoding);
    auto* checks = new QHBoxLayout;
    checks->addWidget(ImportHeader);
    checks->addWidget(ImportEmptyAsNull);
    checks->addStretch();
    form->addRow(checks);
    auto* grids = new QHBoxLayout;
    grids->addWidget(ImportPreview, 1);
    grids->addWidget(ImportColumns);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(ImportNote);
    outer->addWidget(ImportFailure);
    outer->addLayout(grids, 1);
    outer->addWidget(buttons);

    for (QComboBox* box : {ImportSeparator, ImportQuote, ImportEncoding})
        connect(box, &QComboBox::currentIndexChanged, this, &ImportDialog::reread);
    connect(ImportHeader, &QCheckBox::toggled, this, &ImportDialog::reread);
    connect(ImportTableName, &QLineEdit::textChanged, this, &ImportDialog::showTarget);
    reread();
}

CsvImportOptions ImportDialog::options() const {
    CsvImportOptions o;
    o.format.separator = kSeparators[qBound(0, ImportSeparator->currentIndex(), 4)];
    o.format.quote = kQuotes[qBound(0, ImportQuote->currentIndex(), 2)];
    o.format.encoding = kEncodings[qBound(0, ImportEncoding->currentIndex(), 2)];
    o.header = ImportHeader->isChecked();
    o.emptyAsNull = ImportEmptyAsNull->isChecked();
    return o;
}

QString ImportDialog::tableName() const {
    return ImportTableName->text().trimmed();
}

bool ImportDialog::appends() const {
    return m_tables.contains(tableName(), Qt::CaseInsensitive);
}

CsvImportTarget ImportDialog::target() const {
    CsvImportTarget t{tableName(), !appends(), {}};
    if (!t.create) {
        // The table as SQLite spells it.
        for (const QString& name : m_tables)
            if (name.compare(t.table, Qt::CaseInsensitive) == 0)
                t.table = name;
        return t;
    }
    for (int r = 0; r < ImportColumns->rowCount(); ++r) {
        const auto* type = qobject_cast<QComboBox*>(ImportColumns->cellWidget(r, 1));
        t.columns.append({ImportColumns->item(r, 0)->text().trimmed(),
                          type ? type->currentText().trimmed() : QString()});
    }
    return t;
}

void ImportDialog::reread() {
    m_sample = {};
    try {
        m_sample = sampleCsvFile(m_fileName, options());
    } catch (const AppError& e) {
        m_sample.error = e.message();
    }
    ImportPreview->clear();
    ImportPreview->setColumnCount(int(m_sample.names.size()));
    ImportPreview->setHorizontalHeaderLabels(m_sample.names);
    ImportPreview->setRowCount(int(m_sample.rows.size()));
    for (int r = 0; r < int(m_sample.rows.size()); ++r) {
        const CsvRecord& record = m_sample.rows[size_t(r)];
        for (size_t c = 0; c < record.fields.size() && c < size_t(m_sample.names.size()); ++c)
            ImportPreview->setItem(r, int(c), new QTableWidgetItem(fieldText(record, c)));
    }
    ImportColumns->setRowCount(int(m_sample.names.size()));
    for (int r = 0; r < int(m_sample.names.size()); ++r) {
        ImportColumns->setItem(r, 0, new QTableWidgetItem(m_sample.names[r]));
        auto* type = new QComboBox(ImportColumns);
        type->setEditable(true);
        type->addItems({QStringLiteral("INTEGER"), QStringLiteral("REAL"), QStringLiteral("TEXT")});
        type->setCurrentText(typeName(m_sample.types[size_t(r)]));
        ImportColumns->setCellWidget(r, 1, type);
    }
    showTarget();
}

void ImportDialog::showTarget() {
    const bool append = appends();
    ImportColumns->setVisible(!append);
    QString note = tableName().isEmpty() ? tr("请输入表名")
                   : append              ? tr("数据将追加到已有的表 %1").arg(tableName())
                                         : tr("将新建表 %1").arg(tableName());
    const QString marked = markedEncodingName(m_sample.format.encoding);
    if (!marked.isEmpty())
        note += QLatin1Char('\n') +
                tr("文件开头的字节顺序标记表明它是 %1 编码，按 %1 读取").arg(marked);
    if (m_sample.prefixOnly)
        note += QLatin1Char('\n') +
                tr("预览只读取了文件开头的 %1").arg(shortByteSize(kCsvPreviewBytes));
    if (!m_sample.error.isEmpty())
        note += QLatin1Char('\n') + m_sample.error;
    ImportNote->setText(note);
}

void ImportDialog::confirm() {
    guarded(this, m_prompts, [this] {
        if (tableName().isEmpty())
            throw AppError(tr("请输入表名"));
        if (!appends()) {
            if (ImportColumns->rowCount() == 0)
                throw AppError(tr("文件中没有可导入的列"));
            QStringList names;
            for (const CsvImportTarget::Column& c : target().columns) {
                if (c.name.isEmpty())
                    throw AppError(tr("列名不能为空"));
                if (!isPlainTypeName(c.type))
                    throw AppError(tr("列 %1 的类型 %2 无效").arg(c.name, c.type));
                if (names.contains(c.name, Qt::CaseInsensitive))
                    throw AppError(tr("列名 %1 重复").arg(c.name));
                names << c.name;
            }
        }
        accept();
    });
}

void ImportDialog::showFailure(const QString& message) {
    ImportFailure->setText(message);
    ImportFailure->setVisible(!message.isEmpty());
}
