#pragma once

#include <functional>

class Prompts;
class QWidget;

// Runs a command handler so that no exception reaches Qt's event loop: whatever escapes is shown
// in the default error box (see errorBoxText). Returns false when something escaped.
bool guarded(QWidget* parent, Prompts& prompts, const std::function<void()>& handler);
