#pragma once

#include "connection/ResultSet.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>

class Prompts;
class QAbstractItemView;
class QLabel;
class QPlainTextEdit;
class QEvent;
class QPushButton;
class QStackedWidget;
class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;
struct JsonNode;

// The value panel: the whole value of the current cell of a grid (the data grid or the query
// grid, whichever has the focus or was current last). NULL shows as a grey NULL in an empty text
// box, an empty text as an empty one; text whole, read as UTF-8 (or GB18030 where that reads
// cleanly, marked as such); a number as digits; a blob as its size, a hex dump and, for a PNG,
// JPEG, GIF or BMP picture, the picture.
//
// A long value shows a bounded part first (kTextShown bytes of text, kHexShown bytes of a blob)
// and says so; "全部显示" shows a whole text. A text with a line too long for word wrapping in
// time (kCellEditorLineChars) is wrapped anywhere. The panel holds the value as the grid gives it
// (a large one shared with the row, not copied), read when the cell or its value changes, never
// while painting.
//
// On a grid whose model lets the cell be written (CellRole::Writable: the data grid) the panel
// edits the value: "应用" (or Ctrl+Return) hands the text to the cell as typing does (a cell shown
// as a placeholder takes it as text exactly), "设为 NULL" sets NULL, "载入文件…" sets the file's
// bytes (as text in a text column when they read as text, else as a blob), "保存到文件…" writes
// the value's bytes (in either grid). What it sets goes into the row's
// edit buffer and is written when the row is posted. A text not applied yet is applied when the
// grid asks for it (commitPendingInput()) and dropped when another cell is shown.
//
// A text that reads as a JSON object or array (of at most kJsonShown characters) shows indented
// in the text box and, beside it, as a tree of its members (ValueJson) that collapses by level.
// On the data grid a member's name or value is edited in the tree by a double click; the box
// then shows the edited JSON. "应用" writes what the box holds, compact (no blanks, the members
// in their order, numbers as written) while ValueJsonCompact is checked, as typed when it is not
// or when the text no longer reads as JSON.
class ValuePanel : public QWidget {
    Q_OBJECT
public:
    // Bytes of a text shown before "全部显示", bytes of a blob shown as hex.
    static constexpr qsizetype kTextShown = 64 * 1024;
    static constexpr qsizetype kHexShown = 16 * 1024;
    // Files larger than this are not loaded (SQLite's own limit of a value is about 1 GB).
    static constexpr qint64 kMaxFileBytes = 1000 * 1000 * 1000;
    // Characters put into the text box at once; a longer text fills in between events.
    static constexpr qsizetype kFillChars = 256 * 1024;
    // The longest text shown as a JSON tree.
    static constexpr qsizetype kJsonShown = 1024 * 1024;

    explicit ValuePanel(Prompts& prompts, QWidget* parent = nullptr);

    // Follows `grid` (which outlives the panel or is destroyed with the window): when it gets the
    // focus or its current cell changes, the panel shows its current cell, and shows it again
    // when its value changes. The grid's model gives the values through the roles of CellRoles.h;
    // its rows are source rows of a WindowedTableModel.
    void followGrid(QAbstractItemView* grid);
    // Shows the current cell of `grid` (a grid followed) from now on.
    void showGrid(QAbstractItemView* grid);
    QAbstractItemView* shownGrid() const { return m_grid; }

    // Hands a text typed into the panel and not applied yet to the cell it was typed for. Nothing
    // when there is none.
    void applyText();
    // Shows the current cell of `grid` (a grid followed) whole, to be edited here: a value too
    // long for the grid's cell editor. The text box takes the focus.
    void editWhole(QAbstractItemView* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    // Reads the shown grid's current cell again; an unchanged value of the same cell is left as
    // it is shown (with any text typed meanwhile).
    void refresh();
    void showValue();
    void showText(QByteArrayView bytes);
    void showBlob();
    void updateControls();
    // Shows a value's text in the text box (not a change of the value).
    void showBoxText(const QString& text);
    // Puts the next part of the text into the box (all of it unless it is long).
    void fillText();
    // Whether the text box may be typed into and applied.
    bool isTextEditable() const;
    // The model index of the cell shown (invalid when it is no longer in the grid's window).
    QModelIndex shownIndex() const;
    bool isWritable() const;
    bool hasPendingText() const;
    void setNull();
    void loadFile();
    void saveFile();
    void showAll();
    // The JSON view: shows `text` as a tree when it reads as a JSON object or array, and returns
    // the indented text for the box (nothing when it does not read as one).
    std::optional<QString> showJson(const QString& text);
    void hideJson();
    // Shows `tree` (an object or an array) in ValueJson, its first level open.
    void fillJsonTree(const JsonNode& tree);
    // Fills the tree from the text the box holds, when it reads as JSON.
    void reparseJson();
    // A name or value edited in the tree: the box takes the tree's JSON, indented.
    void jsonItemEdited(QTreeWidgetItem* item, int column);

    Prompts& m_prompts;
    QPointer<QAbstractItemView> m_grid;
    QTimer m_refresh;
    // The cell shown next is shown whole (editWhole()).
    bool m_wholeNext = false;

    // The cell shown: its grid's source row and column (-1 when none) and its value.
    std::int64_t m_row = -1;
    int m_column = -1;
    CellValue m_value;
    bool m_showAll = false; // the whole text is shown
    bool m_textCut = false; // the box holds only a part of the text
    QString m_shownText;    // the text shown (the value's, or the part shown)
    QString m_boxText;      // the same as the box holds it
    bool m_crlf = false;    // its lines end in CR LF, shown as LF
    bool m_faithful = true; // the box holds it as it is (else it is only shown)
    qsizetype m_filled = 0; // characters of m_boxText in the box so far
    QTimer m_filler;

    QLabel* m_info = nullptr;
    QLabel* m_encoding = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_showAllButton = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QWidget* m_pictureArea = nullptr;
    QLabel* m_picture = nullptr;
    QPlainTextEdit* m_hex = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_setNull = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_save = nullptr;

    QWidget* m_jsonPane = nullptr;
    QTreeWidget* m_json = nullptr; // ValueJson
    QCheckBox* m_jsonCompact = nullptr;
    bool m_jsonShown = false;
    bool m_syncingJson = false; // the tree or the box is being filled from the other
    QString m_jsonStored;       // the stored text of the JSON shown
    QTimer m_jsonReparse;
};
