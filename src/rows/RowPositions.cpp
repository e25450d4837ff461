/*
 * Turns positions on screen into stored rows and back by keeping block starts and pin anchors in
 * step. Blocks cover consecutive natural positions, each starting at the sum of the counts before
 * it, so a changed count moves the later starts. Anchors stay in display order, and pin k shows at
 * anchors[k] + k because k pins stand above it.
 */
#include "rows/RowPositions.h"

#include <QtGlobal>

#include <algorithm>

bool RowPositions::appendNatural(int blockRows) {
    const bool starts =
        blocks.empty() || blocks.back().count >= static_cast<std::uint32_t>(blockRows);
    if (starts)
        blocks.push_back({natural, 0});
    ++blocks.back().count;
    ++natural;
    return starts;
}

std::int64_t RowPositions::blockOfNatural(std::int64_t naturalPos) const {
    Q_ASSERT(naturalPos >= 0 && naturalPos < natural);
    // The last block whose first row is at or before `naturalPos`.
    const auto it = std::upper_bound(blocks.begin(), blocks.end(), naturalPos,
                                     [](std::int64_t n, const Block& b) { return n < b.start; });
    // (A block emptied by deletes shares its start with the next one, which upper_bound picks.)
    const std::int64_t block = (it - blocks.begin()) - 1;
    Q_ASSERT(block >= 0 && naturalPos < blocks[static_cast<size_t>(block)].start +
                                            blocks[static_cast<size_t>(block)].count);
    return block;
}

void RowPositions::changeCount(std::int64_t block, int delta) {
    Block& b = blocks[static_cast<size_t>(block)];
    b.count = static_cast<std::uint32_t>(static_cast<int>(b.count) + delta);
    for (size_t i = static_cast<size_t>(block) + 1; i < blocks.size(); ++i)
        blocks[i].start += delta;
    natural += delta;
}

// With anchors {2, 2} the pins show at 2 and 3, so position 4 has two pins before it and gives
// natural row 2.
std::int64_t RowPositions::pinAt(std::int64_t pos, std::int64_t* naturalPos) const {
    std::int64_t before = 0;
    for (size_t i = 0; i < anchors.size(); ++i) {
        const std::int64_t at = pinPosition(i);
        if (at == pos)
            return static_cast<std::int64_t>(i);
        if (at > pos)
            break;
        ++before;
    }
    *naturalPos = pos - before;
    return -1;
}

// An anchor equal to the row counts too, since its pin stands before that row.
std::int64_t RowPositions::shownPosition(std::int64_t naturalPos) const {
    std::int64_t before = 0;
    for (const std::int64_t anchor : anchors)
        if (anchor <= naturalPos)
            ++before;
    return naturalPos + before;
}

// A pin already showing at `pos` comes after the new one. With anchors {2, 2} and position 3, k is
// 1 and the new anchor is 3 - 1 = 2.
size_t RowPositions::insertPin(std::int64_t pos) {
    size_t k = 0;
    while (k < anchors.size() && pinPosition(k) < pos)
        ++k;
    anchors.insert(anchors.begin() + static_cast<std::ptrdiff_t>(k),
                   pos - static_cast<std::int64_t>(k));
    return k;
}

// The block is looked up while the counts still include the row. A pin anchored at the deleted row
// keeps its anchor and so stands before the row that moves up.
std::int64_t RowPositions::naturalDeleted(std::int64_t naturalPos) {
    const std::int64_t block = blockOfNatural(naturalPos);
    changeCount(block, -1);
    for (std::int64_t& anchor : anchors)
        if (anchor > naturalPos)
            --anchor;
    return block;
}
