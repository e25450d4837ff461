#include "app/LongOperation.h"

#include "connection/TestSeam.h"
#include "rows/ValueText.h"
#include "ui/UserInput.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>

LongOperation::LongOperation(QStatusBar* bar, QObject* parent)
    : QObject(parent), m_bar(bar), m_label(new QLabel(bar)),
      m_stopButton(new QPushButton(tr("停止"), bar)) {
    m_label->setObjectName(QStringLiteral("OperationProgress"));
    m_stopButton->setObjectName(QStringLiteral("StopOperation"));
    m_stopButton->setToolTip(tr("停止正在进行的操作"));
    bar->addPermanentWidget(m_label);
    bar->addPermanentWidget(m_stopButton);
    m_label->hide();
    m_stopButton->hide();
    connect(m_stopButton, &QPushButton::clicked, this, &LongOperation::stop);
}

void LongOperation::begin(const QString& what, std::function<void()> stop) {
    Q_ASSERT(!m_running);
    m_what = what;
    m_stop = std::move(stop);
    m_running = true;
    m_clock.start();
    m_label->clear();
    // The outcome of an earlier command is not this one's.
    m_bar->clearMessage();
    m_stopButton->setEnabled(true);
    Q_EMIT runningChanged(true);
}

void LongOperation::progress(const QString& text) {
    if (!m_running || m_clock.elapsed() < kShowAfterMs)
        return;
    m_label->setText(tr("%1：%2").arg(m_what, text));
    m_label->show();
    m_stopButton->show();
}

void LongOperation::end(const QString& outcome) {
    if (!m_running)
        return;
    m_running = false;
    m_stop = nullptr;
    m_label->hide();
    m_label->clear();
    m_stopButton->hide();
    if (!outcome.isEmpty())
        m_bar->showMessage(outcome, kMessageMs);
    Q_EMIT runningChanged(false);
}

void LongOperation::stop() {
    if (!m_running || !m_stop)
        return;
    m_stopButton->setEnabled(false);
    m_label->setText(tr("%1：正在停止…").arg(m_what));
    m_stop();
}

QString LongOperation::progressText() const {
    return m_label->isVisible() ? m_label->text() : QString();
}

bool LongOperation::paceSlices(const QString& what, std::int64_t done, std::int64_t total) {
    if (m_running && !m_pacing) {
        QCoreApplication::processEvents();
        return true;
    }
    if (done >= total) {
        if (m_pacing) {
            m_pacing = false;
            holdInput(false);
            end();
        }
        return true;
    }
    if (!m_pacing) {
        m_pacing = true;
        m_paceStopped = false;
        begin(what, [this] { m_paceStopped = true; });
        holdInput(true);
    }
    progress(tr("已写入 %1 / %2").arg(shortByteSize(done), shortByteSize(total)));
    if (TestSeam::pacedSlice)
        TestSeam::pacedSlice(done, total);
    QCoreApplication::processEvents();
    return !m_paceStopped;
}

void LongOperation::holdInput(bool hold) {
    if (hold == m_holding)
        return;
    m_holding = hold;
    if (hold)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool LongOperation::eventFilter(QObject* watched, QEvent* event) {
    // Nothing the user does may start work inside the paced one, but 停止.
    return isUserInput(event) && watched != m_stopButton;
}

QString formatCount(long long n) {
    QLocale english(QLocale::English);
    return english.toString(n);
}
