#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Ends the process at once, as kill -9 does: nothing is closed, rolled back or checkpointed.
[[noreturn]] inline void dieNow() {
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

// Runs `fn` in a child process, which must end by dieNow().
template <typename Fn> void inKilledChild(Fn fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            fn();
        } catch (...) {
        }
        _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
}
