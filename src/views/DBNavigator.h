#pragma once

#include <QWidget>

#include <array>

class QToolButton;

// A record navigator bar: a row of buttons that move through a dataset and edit it. Which buttons
// it shows is fixed at construction; the owner enables them and reacts to clicks.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int ButtonCount = 10;

    // `shown` lists the buttons in bar order.
    DBNavigator(std::initializer_list<Button> shown, QWidget* parent = nullptr);

    QToolButton* button(Button b) const { return m_buttons[static_cast<size_t>(b)]; }
    bool isShown(Button b) const { return m_buttons[static_cast<size_t>(b)] != nullptr; }
    void setButtonEnabled(Button b, bool enabled);
    bool isButtonEnabled(Button b) const;

Q_SIGNALS:
    void clicked(DBNavigator::Button button);

private:
    std::array<QToolButton*, ButtonCount> m_buttons{};
};
