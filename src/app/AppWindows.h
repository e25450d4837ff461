#pragma once

#include <memory>

class Prompts;
class TMainF;

// The windows that live for the whole run: the main window first, then the dialogs that the
// commands reuse. Destroyed in reverse order.
struct AppWindows {
    explicit AppWindows(Prompts& prompts);
    ~AppWindows();
    std::unique_ptr<TMainF> MainF;
};
