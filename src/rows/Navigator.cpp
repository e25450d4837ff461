/*
 * Turns one snapshot of a dataset into button states, starting from all off and keeping nothing
 * between calls.
 */
#include "rows/Navigator.h"

NavigatorEnabling navigatorEnabling(const NavigatorState& s) {
    NavigatorEnabling on;
    if (!s.open)
        return on;
    const bool onRow = s.rows > 0 && s.current >= 0;
    using B = NavigatorButton;
    on.set(B::First, onRow && s.current > 0);
    on.set(B::Prior, onRow && s.current > 0);
    // With 5 rows and current 4, 4 < 4 fails: Next goes off, Prior stays on.
    on.set(B::Next, onRow && s.current < s.rows - 1);
    on.set(B::Last, onRow && s.current < s.rows - 1);
    on.set(B::Insert, s.writable);
    on.set(B::Delete, s.writable && s.rows > 0);
    on.set(B::Edit, s.writable && !s.editing);
    on.set(B::Post, s.writable && s.editing);
    on.set(B::Cancel, s.writable && s.editing);
    on.set(B::Refresh, true);
    return on;
}
