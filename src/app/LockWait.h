#pragma once

#include <QObject>
#include <QString>

class QPushButton;
class QStatusBar;

// The window's side of a wait for a lock that another program holds: while a statement of the
// window's thread waits, the status bar says "数据库正被其他程序使用，正在等待…" with a button
// "停止" (StopWaiting), and the window's events run between the tries, so that it repaints and
// stays responsive. The user's input is held back meanwhile, except on the button: nothing the
// user does may start work inside the waiting statement. 停止 gives the wait up; the statement
// then fails with SQLite's "database is locked", as when the other program keeps the lock.
class LockWait : public QObject {
    Q_OBJECT
public:
    // The button is added to `bar`.
    explicit LockWait(QStatusBar* bar, QObject* parent = nullptr);
    ~LockWait() override;

    // Connects the wait to the window's connection (Connection::setBusyNotifier and
    // setBusyPause); `db` must outlive this object or be disconnected first.
    template <typename Db> void attach(Db& db) {
        db.setBusyNotifier([this](bool waiting) { setWaiting(waiting); });
        db.setBusyPause([this](int milliseconds) { return pause(milliseconds); });
    }

    // A statement begins or has ended waiting. From any thread: a statement of the query tab
    // waits on a thread of its own, where only the notice is shown.
    void setWaiting(bool waiting);
    // Lets the window's events run for about `milliseconds`; false once 停止 was pressed.
    bool pause(int milliseconds);
    bool isWaiting() const { return m_waiting; }

    static QString noticeText() { return tr("数据库正被其他程序使用，正在等待…"); }

Q_SIGNALS:
    // A wait of the window's thread has begun (its notice and 停止 are shown).
    void waitBegan();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(bool waiting, bool ownThread);

    QStatusBar* m_bar;
    QPushButton* m_stopButton;
    bool m_waiting = false;
    bool m_stopped = false;
    bool m_filtering = false;
};
