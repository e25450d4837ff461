#pragma once

// The two engines that core tests run on: the plain library opens a file without a password,
// SQLCipher a file with one.
struct Engine {
    const char* name; // for test names
    const char* key;  // the password: empty for the plain library
};

inline constexpr Engine kEngines[] = {{"sqlite", ""}, {"sqlcipher", "secret"}};
