#include "app/AppWindows.h"

#include "app/MainForm.h"

AppWindows::AppWindows(Prompts& prompts) : MainF(std::make_unique<TMainF>(prompts)) {}

AppWindows::~AppWindows() = default;
