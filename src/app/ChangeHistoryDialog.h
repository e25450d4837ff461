#pragma once

#include "rows/ChangeHistory.h"

#include <QDialog>

#include <cstddef>

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// 编辑 / 更改历史: the changes of this session, newest first (what, table, rows, time; an undone
// change marked 已撤销), under them the state when the history began. "撤销到此处" on a change
// that is done undoes every change after it, newest first; on an undone one it reads
// "重做到此处" and redoes every change up to it. The limits of the history (entries and
// megabytes, kept between runs) are set below the list and apply at once. The dialog only
// chooses: accepting it leaves the chosen state in target(), which the window then replays.
class ChangeHistoryDialog : public QDialog {
    Q_OBJECT
public:
    ChangeHistoryDialog(ChangeHistory& history, QWidget* parent = nullptr);

    // How many of the history's entries are to be done once the dialog was accepted.
    size_t target() const { return m_target; }

    // The limits kept between runs, and keeping them.
    static ChangeHistory::Limits savedLimits();
    static void saveLimits(const ChangeHistory::Limits& limits);

private:
    void fill();
    // The state the selected line stands for (entries done), or -1 for none.
    long long selectedTarget() const;
    void selectionChanged();
    void limitsChanged();

    ChangeHistory& m_history;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_go = nullptr;
    QSpinBox* m_entries = nullptr;
    QSpinBox* m_megabytes = nullptr;
    QLabel* m_size = nullptr;
    size_t m_target = 0;
};
