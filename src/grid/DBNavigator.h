#pragma once

#include "rows/Navigator.h"

#include <QWidget>

#include <array>
#include <functional>

class QAbstractItemView;
class QToolButton;

// A record navigator bar: a row of buttons that move through the rows of a grid and edit them.
// Which buttons it shows is fixed at construction. Bound to a grid (bind()), the bar moves the
// grid's current row itself (first, prior, next, last), hands every other button to the owner,
// and enables its buttons by navigatorEnabling() whenever the grid's rows or current row change
// (the owner calls updateButtons() for changes the grid does not show, such as an edit state).
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    using Button = NavigatorButton;
    using enum NavigatorButton;
    static constexpr int ButtonCount = NavigatorButtonCount;
    using StateFn = std::function<NavigatorState()>;
    using CommandFn = std::function<void(NavigatorButton)>;

    // `shown` lists the buttons in bar order.
    DBNavigator(std::initializer_list<Button> shown, QWidget* parent = nullptr);

    QToolButton* button(Button b) const { return m_buttons[static_cast<size_t>(b)]; }
    bool isShown(Button b) const { return m_buttons[static_cast<size_t>(b)] != nullptr; }
    bool isButtonEnabled(Button b) const;

    // Binds the bar to `grid` (whose model is set and which outlives the bar's use): `state`
    // describes the dataset behind the grid, `command` runs the buttons other than the four that
    // move.
    void bind(QAbstractItemView* grid, StateFn state, CommandFn command);
    // Enables the buttons for the dataset's present state.
    void updateButtons();

Q_SIGNALS:
    void clicked(NavigatorButton button);

private:
    void onClicked(Button b);

    std::array<QToolButton*, ButtonCount> m_buttons{};
    QAbstractItemView* m_grid = nullptr;
    StateFn m_state;
    CommandFn m_command;
};
