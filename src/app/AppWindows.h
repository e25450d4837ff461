#pragma once

#include <memory>

class Prompts;
class TAddFieldForm;
class TAddTableForm;
class TMainF;
class TSetFieldFrm;

// The windows that live for the whole run: the main window first, then the dialogs that the
// commands reuse (the new-table designer, the field dialog, the length dialog), each created
// once. Destroyed in reverse order.
struct AppWindows {
    explicit AppWindows(Prompts& prompts);
    ~AppWindows();
    std::unique_ptr<TMainF> MainF;
    std::unique_ptr<TAddTableForm> AddTableForm;
    std::unique_ptr<TAddFieldForm> AddFieldForm;
    std::unique_ptr<TSetFieldFrm> SetFieldFrm;
};
