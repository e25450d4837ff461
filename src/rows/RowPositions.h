#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the rows stand in a row source that shows a table's rows in their natural order (rowid
// or key order), counted in blocks of a few hundred rows, with the rows the view added or
// re-keyed ("pinned" rows) standing among them where the user put them, each before the natural
// row it was put before. A position is what the view shows: the natural rows with the pinned
// rows between them. TableRows and KeyedRows keep their rows' places here, and beside it what
// reaches each block's rows (its first rowid or key) and each pinned row.
struct RowPositions {
    struct Block {
        std::int64_t start; // natural position of the block's first row
        std::uint32_t count;
    };
    std::vector<Block> blocks;
    std::int64_t natural = 0;          // natural rows counted
    std::vector<std::int64_t> anchors; // per pinned row, in display order: the natural position
                                       // it stands before

    std::int64_t rowCount() const { return natural + static_cast<std::int64_t>(anchors.size()); }
    // Counts one more natural row at the end; true when it starts a new block (of `blockRows`).
    bool appendNatural(int blockRows);
    // The block that holds natural row `naturalPos` (0 <= naturalPos < natural).
    std::int64_t blockOfNatural(std::int64_t naturalPos) const;
    // Block `block` holds `delta` rows more (or fewer); the later blocks start that much later.
    void changeCount(std::int64_t block, int delta);
    // The position where pinned row `pin` shows.
    std::int64_t pinPosition(size_t pin) const {
        return anchors[pin] + static_cast<std::int64_t>(pin);
    }
    // The pinned row shown at `pos`, or -1 with the natural position it shows in *naturalPos.
    std::int64_t pinAt(std::int64_t pos, std::int64_t* naturalPos) const;
    // The position where natural row `naturalPos` shows.
    std::int64_t shownPosition(std::int64_t naturalPos) const;
    // Pins a row at position `pos` (0 <= pos <= rowCount()): returns its place among the pinned
    // rows, where the caller keeps what reaches it.
    size_t insertPin(std::int64_t pos);
    void erasePin(size_t pin) { anchors.erase(anchors.begin() + static_cast<std::ptrdiff_t>(pin)); }
    // Natural row `naturalPos` went: its block holds one row fewer, and the pinned rows after it
    // stand one natural row earlier. Returns the block.
    std::int64_t naturalDeleted(std::int64_t naturalPos);
};
