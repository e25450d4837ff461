#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The buttons of a record navigator bar, in bar order.
enum class NavigatorButton {
    First,
    Prior,
    Next,
    Last,
    Insert,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh
};
inline constexpr int NavigatorButtonCount = 10;

// What a navigator bar needs to know of the dataset it moves through.
struct NavigatorState {
    bool open = false;         // the dataset holds a result
    std::int64_t rows = 0;     // rows shown
    std::int64_t current = -1; // the current row, -1 when none
    bool editing = false;      // a row is being edited or inserted
    bool writable = false;     // rows may be inserted, edited and deleted
    bool complete = true;      // every row is counted (else "last" waits for the count's end)
};

// Which buttons are enabled, indexed by button.
class NavigatorEnabling {
public:
    bool operator[](NavigatorButton b) const { return m_on[static_cast<size_t>(b)]; }
    void set(NavigatorButton b, bool on) { m_on[static_cast<size_t>(b)] = on; }

private:
    std::array<bool, NavigatorButtonCount> m_on{};
};

// The enabling rules of a bar: first and prior except at the first row, next and last except at
// the last row (none without a current row); on a writable dataset delete only when there are
// rows, post and cancel only while a row is being edited or inserted, edit only while none is,
// insert whenever it is open; refresh whenever it is open. A closed dataset enables nothing.
NavigatorEnabling navigatorEnabling(const NavigatorState& state);
