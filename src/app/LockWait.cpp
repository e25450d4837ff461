#include "app/LockWait.h"

#include "ui/UserInput.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

LockWait::LockWait(QStatusBar* bar, QObject* parent)
    : QObject(parent), m_bar(bar), m_stopButton(new QPushButton(tr("停止"), bar)) {
    setObjectName(QStringLiteral("LockWait"));
    m_stopButton->setObjectName(QStringLiteral("StopWaiting"));
    m_stopButton->setToolTip(tr("不再等待其他程序释放数据库"));
    bar->addPermanentWidget(m_stopButton);
    m_stopButton->hide();
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        m_stopped = true;
        m_stopButton->setEnabled(false);
    });
}

LockWait::~LockWait() {
    if (m_filtering)
        qApp->removeEventFilter(this);
}

void LockWait::setWaiting(bool waiting) {
    if (QThread::currentThread() != thread()) {
        // No widget may be touched from the query tab's thread: the notice goes to the
        // window's thread, whose event loop runs meanwhile.
        QMetaObject::invokeMethod(
            this, [this, waiting] { show(waiting, false); }, Qt::QueuedConnection);
        return;
    }
    show(waiting, true);
}

void LockWait::show(bool waiting, bool ownThread) {
    if (waiting)
        m_bar->showMessage(noticeText());
    else if (m_bar->currentMessage() == noticeText())
        m_bar->clearMessage();
    if (!ownThread)
        return;
    m_waiting = waiting;
    m_stopped = false;
    m_stopButton->setEnabled(true);
    m_stopButton->setVisible(waiting);
    if (waiting != m_filtering) {
        m_filtering = waiting;
        if (waiting)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    m_bar->repaint();
    if (waiting)
        Q_EMIT waitBegan();
}

bool LockWait::pause(int milliseconds) {
    if (m_stopped)
        return false;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    const QMetaObject::Connection stop =
        connect(m_stopButton, &QPushButton::clicked, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(stop);
    return !m_stopped;
}

bool LockWait::eventFilter(QObject* watched, QEvent* event) {
    // Only the stop button takes the user's input while a statement waits.
    return isUserInput(event) && watched != m_stopButton;
}
