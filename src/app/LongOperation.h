#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QStatusBar;

// A long piece of work of the main window (a statement of the query tab, a table rebuild, an
// export) while the window stays usable: the status bar shows its progress once it has taken
// longer than 200 ms, with a button "停止" that stops it, and the window's commands that use the
// database are disabled until it ends (the window listens to runningChanged()). One at a time.
class LongOperation : public QObject {
    Q_OBJECT
public:
    // How long an outcome stays in the status bar unless a newer message replaces it.
    static constexpr int kMessageMs = 15000;

    // The progress text and the stop button are added to `bar`.
    explicit LongOperation(QStatusBar* bar, QObject* parent = nullptr);

    // Starts an operation: `stop` asks it to stop (it ends later, through end()).
    void begin(const QString& what, std::function<void()> stop);
    // What it has done so far, for example "已读取 12,000 行".
    void progress(const QString& text);
    // The operation has ended; `outcome` (when not empty) stays in the status bar.
    void end(const QString& outcome = {});
    bool isRunning() const { return m_running; }
    // Asks the running operation to stop (the stop button does the same).
    void stop();
    // The current progress text (empty before the first 200 ms).
    QString progressText() const;

    // For work of the window's own thread done in slices (a large value written piece by piece,
    // see Connection::setSlicePace()): the first call begins `what`, each call shows `done` of
    // `total` bytes and lets the window's events run, the user's input held back but on 停止;
    // returns false once 停止 was pressed. The call with done == total ends it. Nothing but the
    // events while another operation runs.
    bool paceSlices(const QString& what, std::int64_t done, std::int64_t total);
    // How long a piece of work may take before its progress is shown.
    static constexpr int kShowAfterMs = 200;

Q_SIGNALS:
    void runningChanged(bool running);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void holdInput(bool hold);

    QStatusBar* m_bar;
    QLabel* m_label;
    QPushButton* m_stopButton;
    QElapsedTimer m_clock;
    QString m_what;
    std::function<void()> m_stop;
    bool m_running = false;
    bool m_pacing = false;      // the running operation is paced by paceSlices()
    bool m_paceStopped = false; // 停止 was pressed during it
    bool m_holding = false;     // the user's input is held back
};

// A count of rows for the user: 12,345,678.
QString formatCount(long long n);
