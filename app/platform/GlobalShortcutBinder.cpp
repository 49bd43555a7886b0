/*
 * Keeps one key grab per bound settings key in step with the shortcut stored for it, and routes
 * each grabbed press to that key's action. Every path that changes a grab (a stored value
 * changing, a retry, a resume, binding itself) goes through rebind(), which compares the stored
 * shortcut with the one grabbed, lets the old go and takes the new. A failed or lost grab leaves
 * `grabbed` empty and records `reportedUnavailable`, so the signal fires once per shortcut. While
 * `m_suspensions` is above zero, nothing is grabbed.
 */
#include "platform/GlobalShortcutBinder.h"

#include "platform/ShortcutsLog.h"
#include "platform/UserDefaults.h"

namespace quillet {

Q_LOGGING_CATEGORY(shortcutsLog, "quillet.shortcuts")

GlobalShortcutBinder::GlobalShortcutBinder(UserDefaults& defaults, std::unique_ptr<KeyGrabber> grabber, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_grabber(std::move(grabber))
{
    // Without an X11 display the desktop binds the shortcuts (its portal, its settings), and
    // the application tells the user how.
    if (!m_grabber->isAvailable())
        qCInfo(shortcutsLog) << "No X11 display: no keys are grabbed";
    m_grabber->setPressHandler(
        [this](const Shortcut& shortcut, KeyboardHold hold) { dispatch(shortcut, std::move(hold)); });
    m_grabber->setLostHandler([this](const Shortcut& shortcut) { lost(shortcut); });
    // Only keys already bound are followed: calling rebind() for any other key would create an
    // empty binding through operator[].
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](UserDefaultsKey key) {
        if (m_bindings.count(key))
            rebind(key);
    });
}

GlobalShortcutBinder::~GlobalShortcutBinder()
{
    for (auto& [key, binding] : m_bindings)
        if (binding.grabbed)
            m_grabber->ungrab(*binding.grabbed);
}

void GlobalShortcutBinder::bindShortcut(UserDefaultsKey key, std::function<void()> action)
{
    // The hold is let go before the action runs, so the keys typed after the shortcut reach the
    // focused window first.
    m_bindings[key].action = [action = std::move(action)](KeyboardHold hold) {
        hold.release();
        action();
    };
    m_bindings[key].holdsKeys = false;
    rebind(key);
}

void GlobalShortcutBinder::bindShortcutHoldingKeys(UserDefaultsKey key, std::function<void(KeyboardHold)> action)
{
    m_bindings[key].action = std::move(action);
    m_bindings[key].holdsKeys = true;
    rebind(key);
}

void GlobalShortcutBinder::rebind(UserDefaultsKey key)
{
    Binding& binding = m_bindings[key];
    const auto wanted = m_defaults.shortcut(key);
    // Equal optionals mean there is nothing to do: both empty, or the same shortcut already
    // grabbed. A shortcut whose grab failed has `grabbed` empty, so it is tried again here.
    if (binding.grabbed == wanted)
        return;
    if (binding.grabbed)
        m_grabber->ungrab(*binding.grabbed);
    binding.grabbed.reset();
    // Returning here leaves the binding ungrabbed; while grabs are suspended, resumeGrabs() takes
    // the stored shortcut later by rebinding every key.
    if (!wanted || !m_grabber->isAvailable() || m_suspensions > 0)
        return;
    if (m_grabber->grab(*wanted, binding.holdsKeys)) {
        binding.grabbed = wanted;
        // Should it be lost again, that is told again.
        if (binding.reportedUnavailable == wanted)
            binding.reportedUnavailable.reset();
    } else {
        announceUnavailable(key, binding, *wanted);
    }
}

void GlobalShortcutBinder::announceUnavailable(UserDefaultsKey key, Binding& binding, const Shortcut& shortcut)
{
    if (binding.reportedUnavailable == shortcut)
        return;
    binding.reportedUnavailable = shortcut;
    Q_EMIT shortcutUnavailable(key, shortcut);
}

void GlobalShortcutBinder::lost(const Shortcut& shortcut)
{
    for (auto& [key, binding] : m_bindings) {
        if (binding.grabbed != shortcut)
            continue;
        // As one that another program held when it was bound: not taken, told, tried again.
        binding.grabbed.reset();
        announceUnavailable(key, binding, shortcut);
    }
}

void GlobalShortcutBinder::retryUnavailableShortcuts()
{
    for (auto& [key, binding] : m_bindings)
        if (!binding.grabbed)
            rebind(key);
}

void GlobalShortcutBinder::suspendGrabs()
{
    // Only the first of nested suspends lets go. For example, two suspends and one resume take the
    // count 0→1→2→1, and the grabs stay released.
    if (m_suspensions++ > 0)
        return;
    for (auto& [key, binding] : m_bindings) {
        if (binding.grabbed)
            m_grabber->ungrab(*binding.grabbed);
        binding.grabbed.reset();
    }
}

void GlobalShortcutBinder::resumeGrabs()
{
    // At zero, a resume without a suspend returns here instead of letting the count go negative.
    if (m_suspensions == 0 || --m_suspensions > 0)
        return;
    for (auto& [key, binding] : m_bindings)
        rebind(key);
}

std::optional<Shortcut> GlobalShortcutBinder::boundShortcut(UserDefaultsKey key) const
{
    const auto found = m_bindings.find(key);
    return found == m_bindings.end() ? std::nullopt : found->second.grabbed;
}

bool GlobalShortcutBinder::isHeldElsewhere(UserDefaultsKey key) const
{
    const auto found = m_bindings.find(key);
    if (found == m_bindings.end() || found->second.grabbed || !found->second.reportedUnavailable)
        return false;
    // The failure counts only while it concerns the shortcut still stored; a stored value changed
    // since then reports false.
    return found->second.reportedUnavailable == m_defaults.shortcut(key);
}

bool GlobalShortcutBinder::dispatch(const Shortcut& shortcut, KeyboardHold hold)
{
    for (auto& [key, binding] : m_bindings) {
        // The first matching binding takes the hold, so at most one action receives it.
        if (binding.grabbed == shortcut && binding.action) {
            // The action may change the bindings; run a copy.
            auto action = binding.action;
            action(std::move(hold));
            return true;
        }
    }
    return false;
}

} // namespace quillet
