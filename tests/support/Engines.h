#pragma once

// The two kinds of file that core tests run on, both on the one SQLite: a plain file, and one
// encrypted with a password (through the program's VFS).
struct Engine {
    const char* name; // for test names
    const char* key;  // the password: empty for the plain library
};

inline constexpr Engine kEngines[] = {{"plain", ""}, {"encrypted", "secret"}};
