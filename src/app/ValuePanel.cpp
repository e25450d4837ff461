#include "app/ValuePanel.h"

#include "app/Controls.h"
#include "app/LongOperation.h"
#include "connection/AppError.h"
#include "connection/SqliteText.h"
#include "grid/CellEditorFit.h"
#include "grid/CellRoles.h"
#include "rows/CellKind.h"
#include "rows/JsonText.h"
#include "rows/RowWindow.h"
#include "rows/ValueText.h"
#include "ui/ErrorGuard.h"
#include "ui/Prompts.h"
#include "ui/PluralCount.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The largest picture shown, in pixels a side (a larger one is scaled down while it is read).
constexpr int kPictureSide = 240;
// Pictures of more pixels are not decoded: their header alone is read and their size shown.
constexpr qint64 kMaxPicturePixels = 25'000'000;
// Files are read in pieces of this size, so that a read never asks for more than it gets.
constexpr qint64 kReadPiece = 1 << 20;

bool sameValue(const CellValue& a, const CellValue& b) {
    // A large value shared with the row it was read from is the same without reading it through.
    return a.type == b.type && a.integer == b.integer && a.real == b.real &&
           (a.bytes.isSharedWith(b.bytes) || a.bytes == b.bytes);
}

QModelIndex cellIndex(const QAbstractItemView* grid, std::int64_t row, int column) {
    const QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model || row < 0 || column < 0)
        return {};
    if (const auto* windowed = qobject_cast<const WindowedTableModel*>(model)) {
        const int viewRow = windowed->viewRow(row);
        return viewRow >= 0 ? model->index(viewRow, column) : QModelIndex();
    }
    // A plain model holds every row, counted in int.
    return row < model->rowCount() ? model->index(static_cast<int>(row), column) : QModelIndex();
}

std::int64_t sourceRow(const QAbstractItemView* grid, const QModelIndex& index) {
    if (const auto* windowed = qobject_cast<const WindowedTableModel*>(grid->model()))
        return windowed->sourceRow(index.row());
    return index.row();
}

QString typeText(const CellValue& v) {
    switch (v.type) {
    case CellValue::Type::Null:
        return QStringLiteral("NULL");
    case CellValue::Type::Integer:
        return QCoreApplication::translate("ValuePanel", "整数");
    case CellValue::Type::Real:
        return QCoreApplication::translate("ValuePanel", "实数");
    case CellValue::Type::Text:
        return QCoreApplication::translate("ValuePanel", "文本，%1")
            .arg(byteSizeText(v.bytes.size()));
    case CellValue::Type::Blob:
        return QCoreApplication::translate("ValuePanel", "BLOB，%1")
            .arg(byteSizeText(v.bytes.size()));
    }
    return {};
}

struct Picture {
    QImage image;          // scaled down to at most kPictureSide pixels a side
    QSize size;            // as stored
    bool tooLarge = false; // more than kMaxPicturePixels: not decoded
};

Picture readPicture(const QByteArray& bytes, const QString& format) {
    QByteArray data = QByteArray::fromRawData(bytes.constData(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format.toLatin1());
    Picture picture;
    picture.size = reader.size(); // from the header only
    if (!picture.size.isValid())
        return picture;
    if (qint64{picture.size.width()} * picture.size.height() > kMaxPicturePixels) {
        picture.tooLarge = true;
        return picture;
    }
    if (picture.size.width() > kPictureSide || picture.size.height() > kPictureSide)
        reader.setScaledSize(picture.size.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio));
    picture.image = reader.read();
    return picture;
}

// Whether bytes read as text as the panel reads them (UTF-8, or GB18030 without an error), checked
// in pieces without decoding them whole: a file of a gigabyte is not made a text of two.
bool readsAsText(QByteArrayView bytes) {
    if (bytes.isValidUtf8())
        return true;
    QStringDecoder decoder("GB18030");
    if (!decoder.isValid())
        return false;
    for (qsizetype at = 0; at < bytes.size() && !decoder.hasError(); at += kReadPiece)
        decoder.decode(bytes.sliced(at, std::min<qsizetype>(kReadPiece, bytes.size() - at)));
    // A character cut at the end is an error: a line feed never continues one.
    decoder.decode(QByteArrayView("\n", 1));
    return !decoder.hasError();
}

} // namespace

ValuePanel::ValuePanel(Prompts& prompts, QWidget* parent) : QWidget(parent), m_prompts(prompts) {
    setObjectName(QStringLiteral("ValuePanelContents"));
    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &ValuePanel::refresh);
    m_filler.setSingleShot(true);
    connect(&m_filler, &QTimer::timeout, this, &ValuePanel::fillText);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 4);
    auto* left = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("ValueInfo"));
    m_info->setTextFormat(Qt::PlainText);
    m_encoding = new QLabel(this);
    m_encoding->setObjectName(QStringLiteral("ValueEncoding"));
    m_encoding->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    top->addWidget(m_info, 1);
    top->addWidget(m_encoding);
    left->addLayout(top);

    auto* noticeRow = new QHBoxLayout;
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("ValueNotice"));
    m_notice->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    m_showAllButton = makeButton("ValueShowAll", tr("全部显示"), this);
    noticeRow->addWidget(m_notice, 1);
    noticeRow->addWidget(m_showAllButton);
    left->addLayout(noticeRow);

    m_pages = new QStackedWidget(this);
    m_text = new QPlainTextEdit(m_pages);
    m_text->setObjectName(QStringLiteral("ValueText"));
    auto* blobPage = new QWidget(m_pages);
    auto* blobRow = new QHBoxLayout(blobPage);
    blobRow->setContentsMargins(0, 0, 0, 0);
    auto* pictureArea = new QScrollArea(blobPage);
    pictureArea->setObjectName(QStringLiteral("ValuePictureArea"));
    m_pictureArea = pictureArea;
    m_picture = new QLabel(pictureArea);
    m_picture->setObjectName(QStringLiteral("ValuePicture"));
    m_picture->setAlignment(Qt::AlignCenter);
    pictureArea->setWidget(m_picture);
    pictureArea->setWidgetResizable(true);
    m_hex = new QPlainTextEdit(blobPage);
    m_hex->setObjectName(QStringLiteral("ValueHex"));
    m_hex->setReadOnly(true);
    m_hex->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_hex->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pictureArea->setMaximumWidth(kPictureSide + 20);
    blobRow->addWidget(pictureArea);
    blobRow->addWidget(m_hex, 1);
    m_pages->addWidget(m_text);
    m_pages->addWidget(blobPage);
    // The JSON tree beside the text box, shown only for a JSON value.
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(m_pages);
    m_jsonPane = new QWidget(split);
    auto* jsonLayout = new QVBoxLayout(m_jsonPane);
    jsonLayout->setContentsMargins(0, 0, 0, 0);
    m_json = new QTreeWidget(m_jsonPane);
    m_json->setObjectName(QStringLiteral("ValueJson"));
    m_json->setHeaderLabels({tr("名称"), tr("值"), tr("类型")});
    m_json->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_json->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_json->setColumnWidth(0, 140);
    m_json->setColumnWidth(1, 160);
    m_jsonCompact = new QCheckBox(tr("应用时写为紧凑 JSON"), m_jsonPane);
    m_jsonCompact->setObjectName(QStringLiteral("ValueJsonCompact"));
    m_jsonCompact->setToolTip(
        tr("选中：去掉空白后写回（成员顺序和数字不变）；不选：按文本框中的原样写回"));
    m_jsonCompact->setChecked(true);
    jsonLayout->addWidget(m_json, 1);
    jsonLayout->addWidget(m_jsonCompact);
    split->addWidget(m_jsonPane);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    m_jsonPane->setMinimumWidth(200);
    m_jsonPane->hide();
    left->addWidget(split, 1);
    m_jsonReparse.setSingleShot(true);
    m_jsonReparse.setInterval(300);
    connect(&m_jsonReparse, &QTimer::timeout, this, &ValuePanel::reparseJson);
    connect(m_json, &QTreeWidget::itemChanged, this, &ValuePanel::jsonItemEdited);
    // A double click edits a member's name or a value in place, where the cell can be written.
    connect(
        m_json, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
            if (!isTextEditable() || !(item->flags() & Qt::ItemIsEditable))
                return;
            const bool member = item->parent() && item->parent()->data(0, Qt::UserRole).toInt() ==
                                                      static_cast<int>(JsonNode::Kind::Object);
            const bool scalar = !item->data(1, Qt::UserRole).toBool();
            if ((column == 1 && scalar) || (column == 0 && member))
                m_json->editItem(item, column);
        });
    outer->addLayout(left, 1);

    auto* buttons = new QVBoxLayout;
    m_apply = makeButton("ValueApply", tr("应用"), this);
    m_apply->setToolTip(tr("把文本放入单元格 (Ctrl+Enter)；离开该行或按提交时写入数据库"));
    m_setNull = makeButton("ValueSetNull", tr("设为 NULL"), this);
    m_load = makeButton("ValueLoad", tr("载入文件…"), this);
    m_save = makeButton("ValueSave", tr("保存到文件…"), this);
    for (QPushButton* b : {m_apply, m_setNull, m_load, m_save})
        buttons->addWidget(b);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    auto guard = [this](void (ValuePanel::*handler)()) {
        return [this, handler] { guarded(this, m_prompts, [=, this] { (this->*handler)(); }); };
    };
    connect(m_apply, &QPushButton::clicked, this, guard(&ValuePanel::applyText));
    connect(m_setNull, &QPushButton::clicked, this, guard(&ValuePanel::setNull));
    connect(m_load, &QPushButton::clicked, this, guard(&ValuePanel::loadFile));
    connect(m_save, &QPushButton::clicked, this, guard(&ValuePanel::saveFile));
    connect(m_showAllButton, &QPushButton::clicked, this, guard(&ValuePanel::showAll));
    connect(m_text, &QPlainTextEdit::textChanged, this, &ValuePanel::updateControls);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_jsonShown && !m_syncingJson && !m_filler.isActive())
            m_jsonReparse.start();
    });
    auto* applyKey = new QAction(m_text);
    applyKey->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    applyKey->setShortcutContext(Qt::WidgetShortcut);
    m_text->addAction(applyKey);
    connect(applyKey, &QAction::triggered, this, guard(&ValuePanel::applyText));
    showValue();
}

void ValuePanel::followGrid(QAbstractItemView* grid) {
    grid->installEventFilter(this);
    auto follow = [this, grid] {
        if (m_grid == grid)
            scheduleRefresh();
    };
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, grid] { showGrid(grid); });
    QAbstractItemModel* model = grid->model();
    connect(model, &QAbstractItemModel::modelReset, this, follow);
    connect(model, &QAbstractItemModel::headerDataChanged, this, follow);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [grid, follow](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                const QModelIndex current = grid->currentIndex();
                if (current.isValid() && current.row() >= topLeft.row() &&
                    current.row() <= bottomRight.row())
                    follow();
            });
    if (!m_grid)
        showGrid(grid);
}

void ValuePanel::showGrid(QAbstractItemView* grid) {
    m_grid = grid;
    scheduleRefresh();
}

bool ValuePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (auto* grid = qobject_cast<QAbstractItemView*>(watched))
            showGrid(grid);
    return QWidget::eventFilter(watched, event);
}

void ValuePanel::scheduleRefresh() {
    m_refresh.start(0);
}

QModelIndex ValuePanel::shownIndex() const {
    return cellIndex(m_grid, m_row, m_column);
}

bool ValuePanel::isWritable() const {
    const QModelIndex index = shownIndex();
    return index.isValid() && index.data(CellRole::Writable).toBool();
}

bool ValuePanel::isTextEditable() const {
    return isWritable() && m_pages->currentWidget() == m_text && !m_textCut &&
           !m_filler.isActive() && m_faithful;
}

bool ValuePanel::hasPendingText() const {
    // Typing marks the document as modified (showing a value clears the mark).
    return isTextEditable() && m_text->document()->isModified();
}

void ValuePanel::refresh() {
    const QModelIndex current = m_grid ? m_grid->currentIndex() : QModelIndex();
    std::int64_t row = -1;
    int column = -1;
    CellValue value;
    if (current.isValid()) {
        row = sourceRow(m_grid, current);
        column = current.column();
        value = current.data(CellRole::Value).value<CellValue>();
    }
    const bool sameCell = row == m_row && column == m_column;
    const bool whole = std::exchange(m_wholeNext, false);
    if (sameCell && sameValue(value, m_value)) {
        if (whole && m_textCut) {
            m_showAll = true;
            showValue();
            return;
        }
        updateControls(); // what may be done with it can have changed
        return;
    }
    m_row = row;
    m_column = column;
    m_value = std::move(value);
    if (!sameCell)
        m_showAll = whole;
    showValue();
}

void ValuePanel::showValue() {
    m_filler.stop();
    hideJson();
    m_textCut = false;
    m_encoding->clear();
    m_notice->clear();
    const QModelIndex index = shownIndex();
    if (!index.isValid()) {
        m_info->setText(tr("没有当前单元格"));
        m_pages->setCurrentWidget(m_text);
        m_text->setPlaceholderText(QString());
        showBoxText(QString());
        return;
    }
    const QString title = m_grid->model()->headerData(index.column(), Qt::Horizontal).toString();
    m_info->setText(
        tr("%1（第 %2 行）：%3").arg(title, formatCount(m_row + 1), typeText(m_value)));
    if (m_value.type == CellValue::Type::Blob) {
        showBlob();
    } else {
        m_pages->setCurrentWidget(m_text);
        // A NULL shows as a grey NULL in the empty box; an empty text as the empty box.
        m_text->setPlaceholderText(m_value.type == CellValue::Type::Null ? nullCellText()
                                                                         : QString());
        if (m_value.type == CellValue::Type::Text)
            showText(m_value.bytes);
        else
            showBoxText(valueText(m_value));
        return;
    }
    updateControls();
}

void ValuePanel::showText(QByteArrayView bytes) {
    bool cut = false;
    const ReadableText readable =
        m_showAll ? readableText(bytes) : readablePrefix(bytes, kTextShown, &cut);
    m_textCut = cut;
    if (readable.encoding == TextEncoding::Gb18030)
        m_encoding->setText(tr("GB18030 编码，修改后以 UTF-8 保存"));
    else if (readable.encoding == TextEncoding::Invalid)
        m_encoding->setText(tr("含有不能读作文字的字节（显示为 �），修改后以 UTF-8 保存"));
    if (!cut && readable.encoding != TextEncoding::Invalid)
        if (const std::optional<QString> indented = showJson(readable.text)) {
            showBoxText(*indented);
            return;
        }
    showBoxText(readable.text);
}

void ValuePanel::showBoxText(const QString& text) {
    m_shownText = text;
    // The text box keeps lines, not their ends: lines that all end in CR LF are shown with LF
    // and written with CR LF again.
    const qsizetype cr = text.count(QLatin1Char('\r'));
    m_crlf =
        cr > 0 && text.count(QLatin1String("\r\n")) == cr && text.count(QLatin1Char('\n')) == cr;
    m_boxText = m_crlf ? QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")) : text;
    m_filled = 0;
    // A line of many thousands of characters is wrapped anywhere: wrapped at words, a long word
    // takes time that grows with its square at every key.
    m_text->setWordWrapMode(longestLineLength(m_boxText) > kCellEditorLineChars
                                ? QTextOption::WrapAnywhere
                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->document()->setUndoRedoEnabled(false);
    m_text->clear();
    fillText();
}

void ValuePanel::fillText() {
    // A long text goes into the box in parts, between the window's events: a text of many
    // megabytes never stops the window for long.
    const qsizetype left = m_boxText.size() - m_filled;
    qsizetype n = std::min(kFillChars, left);
    if (n < left && m_boxText[m_filled + n - 1].isHighSurrogate())
        --n; // not inside a character
    if (n > 0) {
        QTextCursor end(m_text->document());
        end.movePosition(QTextCursor::End);
        end.insertText(m_boxText.sliced(m_filled, n));
        m_filled += n;
    }
    if (m_filled < m_boxText.size()) {
        m_notice->setText(tr("正在显示全部文本…%1%").arg(m_filled * 100 / m_boxText.size()));
        m_filler.start(0);
        updateControls();
        return;
    }
    m_text->document()->setUndoRedoEnabled(true);
    m_text->document()->setModified(false);
    // A text the box does not keep as it is (a lone CR, a line separator) is only shown.
    m_faithful = m_text->toPlainText() == m_boxText;
    if (m_textCut)
        m_notice->setText(tr("只显示了前 %1（共 %2）；编辑前请先全部显示")
                              .arg(shortByteSize(kTextShown), shortByteSize(m_value.bytes.size())));
    else if (!m_faithful)
        m_notice->setText(
            tr("文本含有文本框不能原样保留的换行符，只能查看；修改请保存到文件，改好后载入"));
    else
        m_notice->clear();
    updateControls();
}

void ValuePanel::showBlob() {
    m_pages->setCurrentWidget(m_hex->parentWidget());
    m_shownText.clear();
    m_boxText.clear();
    m_text->clear();
    m_hex->setPlainText(hexDump(m_value.bytes, kHexShown));
    if (m_value.bytes.size() > kHexShown)
        m_notice->setText(tr("十六进制只显示了前 %1（共 %2）")
                              .arg(shortByteSize(kHexShown), shortByteSize(m_value.bytes.size())));
    m_picture->clear();
    const QString format = pictureFormat(m_value.bytes);
    const Picture picture = format.isEmpty() ? Picture() : readPicture(m_value.bytes, format);
    m_pictureArea->setVisible(!picture.image.isNull());
    if (picture.tooLarge) {
        m_info->setText(m_info->text() + tr("，%1 图片 %2×%3 像素")
                                             .arg(format)
                                             .arg(picture.size.width())
                                             .arg(picture.size.height()));
        m_notice->setText(tr("图片有 %1×%2 像素，超过了显示的上限 %3 万像素；未显示")
                              .arg(picture.size.width())
                              .arg(picture.size.height())
                              .arg(kMaxPicturePixels / 10000));
    }
    if (picture.image.isNull())
        return;
    m_picture->setPixmap(QPixmap::fromImage(picture.image));
    m_pictureArea->setMinimumWidth(picture.image.width() + 20);
    m_info->setText(m_info->text() + tr("，%1 图片 %2×%3 像素")
                                         .arg(format)
                                         .arg(picture.size.width())
                                         .arg(picture.size.height()));
}

void ValuePanel::updateControls() {
    const QModelIndex index = shownIndex();
    const bool writable = isWritable();
    m_text->setReadOnly(!isTextEditable());
    m_showAllButton->setVisible(m_textCut && !m_filler.isActive());
    m_notice->setVisible(!m_notice->text().isEmpty());
    m_encoding->setVisible(!m_encoding->text().isEmpty());
    m_apply->setEnabled(hasPendingText());
    m_setNull->setEnabled(writable && m_value.type != CellValue::Type::Null);
    m_load->setEnabled(writable);
    m_save->setEnabled(index.isValid() && m_value.type != CellValue::Type::Null);
    if (index.isValid() && index.data(CellRole::Changed).toBool())
        m_info->setToolTip(tr("已修改，离开该行或按提交时写入数据库"));
    else
        m_info->setToolTip(QString());
}

void ValuePanel::applyText() {
    if (!hasPendingText())
        return;
    const QModelIndex index = shownIndex();
    QString text = m_text->toPlainText();
    if (m_crlf)
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (m_jsonShown && m_jsonCompact->isChecked())
        if (const std::optional<JsonNode> tree = parseJson(text))
            text = writeJson(*tree, false);
    // Typed back as it was: the value stays as stored.
    if (text == m_shownText || (m_jsonShown && text == m_jsonStored)) {
        m_text->document()->setModified(false);
        updateControls();
        return;
    }
    const auto kind = static_cast<CellKind>(index.data(CellRole::Kind).toInt());
    QAbstractItemModel* model = m_grid->model();
    // A cell the grid edits takes the text as typed into the grid; a placeholder cell as text.
    const bool set = isEditableKind(kind)
                         ? model->setData(index, text, Qt::EditRole)
                         : model->setData(index, QVariant::fromValue(CellValue::fromText(text)),
                                          CellRole::Value);
    if (set) {
        m_shownText = text;
        m_text->document()->setModified(false);
    }
    scheduleRefresh(); // the cell shows what it now holds
    updateControls();
}

void ValuePanel::editWhole(QAbstractItemView* grid) {
    m_grid = grid;
    m_refresh.stop();
    m_wholeNext = true;
    refresh();
    m_text->setFocus();
}

void ValuePanel::setNull() {
    const QModelIndex index = shownIndex();
    if (!isWritable())
        return;
    m_grid->model()->setData(index, QVariant::fromValue(CellValue::null()), CellRole::Value);
    scheduleRefresh();
}

void ValuePanel::loadFile() {
    if (!isWritable())
        return;
    const std::optional<QString> name = m_prompts.openAnyFileName(this, tr("载入文件到单元格"));
    if (!name)
        return;
    // A device or a pipe (/dev/zero, a FIFO) has no end to wait for: only regular files load.
    if (!QFileInfo(*name).isFile())
        throw AppError(tr("%1 不是普通文件，不能载入").arg(*name));
    QFile file(*name);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(tr("无法读取文件 %1：%2").arg(*name, file.errorString()));
    if (file.size() > kMaxFileBytes)
        throw AppError(tr("文件 %1 有 %2，超过了一个值的上限 %3")
                           .arg(*name, byteSizeText(file.size()), shortByteSize(kMaxFileBytes)));
    // Read in pieces up to the cap, whatever size() said: a file that grows meanwhile stops there.
    // Room for the size and one piece more: the last (empty) read never moves the bytes.
    QByteArray bytes;
    bytes.reserve(file.size() + kReadPiece);
    while (true) {
        const qint64 want = std::min(kReadPiece, kMaxFileBytes + 1 - bytes.size());
        const qsizetype at = bytes.size();
        bytes.resize(at + want);
        const qint64 got = file.read(bytes.data() + at, want);
        if (got < 0)
            throw AppError(tr("无法读取文件 %1：%2").arg(*name, file.errorString()));
        bytes.resize(at + got);
        if (bytes.size() > kMaxFileBytes)
            throw AppError(
                tr("文件 %1 超过了一个值的上限 %2").arg(*name, shortByteSize(kMaxFileBytes)));
        if (got == 0)
            break;
    }
    // A text column takes a file that reads as text (UTF-8, or GB18030 as the panel reads it) as
    // text; anything else is set as a blob. Either way the bytes are the file's.
    const QModelIndex index = shownIndex();
    const auto kind = static_cast<CellKind>(index.data(CellRole::Kind).toInt());
    const bool textColumn =
        kind == CellKind::Text || kind == CellKind::WideText || kind == CellKind::Memo;
    CellValue value = textColumn && readsAsText(bytes)
                          ? CellValue{CellValue::Type::Text, 0, 0, std::move(bytes)}
                          : CellValue::fromBlob(std::move(bytes));
    m_grid->model()->setData(index, QVariant::fromValue(value), CellRole::Value);
    scheduleRefresh();
}

void ValuePanel::saveFile() {
    if (!shownIndex().isValid() || m_value.type == CellValue::Type::Null)
        return;
    const QString title = m_grid->model()->headerData(m_column, Qt::Horizontal).toString();
    QString suffix = pictureFormat(m_value.bytes).toLower();
    if (suffix == QLatin1String("jpeg"))
        suffix = QStringLiteral("jpg");
    if (suffix.isEmpty())
        suffix =
            m_value.type == CellValue::Type::Blob ? QStringLiteral("bin") : QStringLiteral("txt");
    const std::optional<QString> name =
        m_prompts.saveFileName(this, tr("保存值到文件"), tr("文件(*.%1)|*.%1").arg(suffix),
                               title + QLatin1Char('.') + suffix);
    if (!name)
        return;
    // Text and blobs as their stored bytes (a GB18030 text stays GB18030); numbers as digits.
    const QByteArray bytes =
        m_value.type == CellValue::Type::Text || m_value.type == CellValue::Type::Blob
            ? m_value.bytes
            : valueText(m_value).toUtf8();
    QSaveFile file(*name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(tr("无法写入文件 %1：%2").arg(*name, file.errorString()));
}

void ValuePanel::showAll() {
    if (!m_textCut)
        return;
    m_showAll = true;
    showValue();
}

namespace {

QString jsonKindText(JsonNode::Kind kind) {
    switch (kind) {
    case JsonNode::Kind::Null:
        return QStringLiteral("null");
    case JsonNode::Kind::False:
    case JsonNode::Kind::True:
        return QCoreApplication::translate("ValuePanel", "布尔");
    case JsonNode::Kind::Number:
        return QCoreApplication::translate("ValuePanel", "数字");
    case JsonNode::Kind::String:
        return QCoreApplication::translate("ValuePanel", "字符串");
    case JsonNode::Kind::Array:
        return QCoreApplication::translate("ValuePanel", "数组");
    case JsonNode::Kind::Object:
        return QCoreApplication::translate("ValuePanel", "对象");
    }
    return {};
}

// The value column of a node: a scalar's text (a string without its quotes), a container's size.
QString jsonValueText(const JsonNode& node) {
    const int size = pluralCount(static_cast<std::int64_t>(node.children.size()));
    switch (node.kind) {
    case JsonNode::Kind::Array:
        return QCoreApplication::translate("ValuePanel", "[%1 项]", nullptr, size)
            .arg(node.children.size());
    case JsonNode::Kind::Object:
        return QCoreApplication::translate("ValuePanel", "{%1 个成员}", nullptr, size)
            .arg(node.children.size());
    case JsonNode::Kind::String:
    case JsonNode::Kind::Number:
        return node.value;
    default:
        return writeJson(node, false);
    }
}

// Column 0 holds the node's kind, column 1 whether it is a container (UserRole).
void fillJsonItem(QTreeWidgetItem* item, const JsonNode& node, bool editable) {
    item->setData(0, Qt::UserRole, static_cast<int>(node.kind));
    item->setData(1, Qt::UserRole, node.isContainer());
    item->setText(1, jsonValueText(node));
    item->setText(2, jsonKindText(node.kind));
    if (editable)
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    for (size_t i = 0; i < node.children.size(); ++i) {
        const JsonNode& child = node.children[i];
        auto* childItem = new QTreeWidgetItem(item);
        childItem->setText(0, node.kind == JsonNode::Kind::Object ? child.name
                                                                  : QStringLiteral("[%1]").arg(i));
        fillJsonItem(childItem, child, editable);
    }
}

// The node an item of the tree stands for, its children read from the items below it.
JsonNode jsonNodeOf(const QTreeWidgetItem* item) {
    const auto kind = static_cast<JsonNode::Kind>(item->data(0, Qt::UserRole).toInt());
    JsonNode node;
    if (!item->data(1, Qt::UserRole).toBool()) {
        node = jsonScalar(kind, item->text(1));
    } else {
        node.kind = kind;
        for (int i = 0; i < item->childCount(); ++i)
            node.children.push_back(jsonNodeOf(item->child(i)));
    }
    if (item->parent() &&
        item->parent()->data(0, Qt::UserRole).toInt() == static_cast<int>(JsonNode::Kind::Object))
        node.name = item->text(0);
    return node;
}

} // namespace

void ValuePanel::fillJsonTree(const JsonNode& tree) {
    m_syncingJson = true;
    m_json->clear();
    auto* root = new QTreeWidgetItem(m_json);
    root->setText(0, tree.kind == JsonNode::Kind::Object ? tr("（对象）") : tr("（数组）"));
    fillJsonItem(root, tree, isWritable());
    m_json->expandToDepth(1);
    m_syncingJson = false;
}

std::optional<QString> ValuePanel::showJson(const QString& text) {
    if (text.size() > kJsonShown)
        return std::nullopt;
    const QStringView trimmed = QStringView(text).trimmed();
    if (!trimmed.startsWith(u'{') && !trimmed.startsWith(u'['))
        return std::nullopt;
    const std::optional<JsonNode> tree = parseJson(text);
    if (!tree)
        return std::nullopt;
    fillJsonTree(*tree);
    m_jsonShown = true;
    m_jsonStored = text;
    if (m_jsonPane->isHidden()) {
        m_jsonPane->show();
        // The splitter gives a pane it shows again no room of its own: two fifths for the tree.
        if (auto* split = qobject_cast<QSplitter*>(m_jsonPane->parentWidget())) {
            const int width = split->width();
            split->setSizes({width * 3 / 5, width * 2 / 5});
        }
    }
    return writeJson(*tree, true);
}

void ValuePanel::hideJson() {
    m_jsonReparse.stop();
    m_jsonShown = false;
    m_jsonStored.clear();
    m_jsonPane->hide();
    m_syncingJson = true;
    m_json->clear();
    m_syncingJson = false;
}

void ValuePanel::reparseJson() {
    if (!m_jsonShown)
        return;
    const std::optional<JsonNode> tree = parseJson(m_text->toPlainText());
    m_json->setEnabled(tree.has_value()); // a text that no longer reads as JSON greys the tree
    if (!tree || !tree->isContainer())
        return;
    fillJsonTree(*tree);
}

void ValuePanel::jsonItemEdited(QTreeWidgetItem* item, int column) {
    if (m_syncingJson || !m_jsonShown || !isTextEditable())
        return;
    m_syncingJson = true;
    if (column == 1 && !item->data(1, Qt::UserRole).toBool()) {
        // The typed value takes the kind it reads as.
        const JsonNode scalar = jsonScalar(
            static_cast<JsonNode::Kind>(item->data(0, Qt::UserRole).toInt()), item->text(1));
        item->setData(0, Qt::UserRole, static_cast<int>(scalar.kind));
        item->setText(2, jsonKindText(scalar.kind));
    }
    const QTreeWidgetItem* root = m_json->topLevelItem(0);
    m_text->setPlainText(writeJson(jsonNodeOf(root), true));
    m_text->document()->setModified(true);
    m_syncingJson = false;
    updateControls();
}
