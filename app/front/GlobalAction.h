#pragma once

#include "front/UserDefaultsKey.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

/// The three actions of the global shortcuts, which the desktop can also run without one: by
/// their names through org.freedesktop.Application.ActivateAction, the desktop entry's actions
/// and `quillet action NAME`.
enum class GlobalAction {
    /// "expand": one expansion at the caret, as the expand shortcut's press.
    expand,
    /// "show-editor": shows the editor window.
    showEditor,
    /// "toggle-browser": shows the expander browser, or closes it when it is visible.
    toggleBrowser,
};

inline constexpr std::array<GlobalAction, 3> allGlobalActions { GlobalAction::expand, GlobalAction::showEditor,
    GlobalAction::toggleBrowser };

/// The key of ActivateAction's platform data that tells when the command that asked for the
/// action started (`quillet action`): CLOCK_MONOTONIC's nanoseconds, as D-Bus's "t". Keys
/// typed after that moment may have reached the focused text before the action's press reads it.
inline constexpr const char* commandStartKey = "command-started-monotonic-ns";

/// How the desktop asked for a global action, beyond its name.
struct GlobalActionRequest {
    /// Its activation token (Wayland's xdg-activation): a window the action shows takes the
    /// focus with it.
    std::string activationToken;
    /// When it was asked for: when the command that asked started, or when the request arrived
    /// where it tells no earlier moment. Keys typed since may have reached the editor.
    std::optional<std::chrono::steady_clock::time_point> askedAt;
};

/// The action's name on the bus and on the command line.
std::string_view globalActionName(GlobalAction action);
/// The action of that exact name; none for any other.
std::optional<GlobalAction> globalActionNamed(std::string_view name);
/// The settings key of the action's shortcut.
UserDefaultsKey shortcutKey(GlobalAction action);

} // namespace quillet
