#include "platform/ClipboardPaster.h"

#include "platform/atspi/CallBudget.h"
#include "text/UnicodeConversion.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace quillet {
namespace {

constexpr uint32_t deleteKeysym = 0xffff; // Delete
// The paste chord: every toolkit pastes the clipboard with Shift+Insert, and no layout moves
// its keys.
constexpr uint32_t shiftKeysym = 0xffe1; // Shift_L
constexpr uint32_t insertKeysym = 0xff63; // Insert
constexpr uint32_t leftKeysym = 0xff51; // Left
constexpr uint32_t rightKeysym = 0xff53; // Right
constexpr uint32_t controlKeysym = 0xffe3; // Control_L
constexpr uint32_t zKeysym = 0x007a; // z

ClipboardKeeper::Clock::time_point clipboardDeadline()
{
    return ClipboardKeeper::Clock::now() + CallBudget::clipboardBound;
}

/// Whether the process runs processes of its own (a browser's pages, its zygote): it may answer
/// its window's questions apart from what its pages do.
bool runsProcessesApart(std::optional<uint32_t> process)
{
    if (!process)
        return false;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failure)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (name) state parent …: the name may hold spaces and parentheses.
        const auto nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        std::istringstream rest(line.substr(nameEnd + 1));
        std::string state;
        uint32_t parent = 0;
        if (rest >> state >> parent && parent == *process)
            return true;
    }
    return false;
}

} // namespace

ClipboardPaster::ClipboardPaster(bool onlyItsDisplaysWindows)
    : m_onlyItsDisplaysWindows(onlyItsDisplaysWindows)
{
    if (!m_onlyItsDisplaysWindows)
        m_display = std::make_unique<Display>();
}

ClipboardPaster::~ClipboardPaster() = default;

bool ClipboardPaster::isAvailable() const noexcept
{
    return m_onlyItsDisplaysWindows || m_display->isAvailable();
}

void ClipboardPaster::holdKeys(KeyboardHold hold)
{
    KeyboardHold previous;
    {
        std::lock_guard lock(m_holdMutex);
        previous = std::exchange(m_hold, std::move(hold));
    }
}

KeyboardPaste::TypedKeys ClipboardPaster::setKeysAside()
{
    bool wentOn = false;
    {
        std::lock_guard lock(m_holdMutex);
        if (m_keysAside)
            return TypedKeys::setAside;
        HeldKeys* keys = m_hold.keys();
        if (keys && keys->setAside()) {
            m_keysAside = true;
            return TypedKeys::setAside;
        }
        // A hold that cannot set its keys aside has let them go already, at its bound; keys
        // that type may have gone with them.
        wentOn = keys && keys->wentOn();
    }
    letKeysGo();
    return wentOn ? TypedKeys::wentOn : TypedKeys::goFirst;
}

void ClipboardPaster::letKeysGo()
{
    KeyboardHold hold;
    {
        std::lock_guard lock(m_holdMutex);
        hold = std::move(m_hold);
        m_keysAside = false;
    }
    hold.release();
}

KeySynthesizer::Sent ClipboardPaster::sendChord(const std::vector<uint32_t>& keysyms, uint32_t window)
{
    {
        std::lock_guard lock(m_holdMutex);
        if (m_keysAside) {
            HeldKeys* keys = m_hold.keys();
            return keys ? keys->sendChord(keysyms, window) : KeySynthesizer::Sent::notSent;
        }
    }
    // Keys sent now would wait behind the held ones.
    letKeysGo();
    return m_display ? m_display->keys.sendChordTo(keysyms, window) : KeySynthesizer::Sent::notSent;
}

KeyboardPaste::Sent ClipboardPaster::sendChordTimes(
    const std::vector<uint32_t>& keysyms, int32_t times, uint32_t window)
{
    for (int32_t i = 0; i < times; ++i) {
        switch (sendChord(keysyms, window)) {
        case KeySynthesizer::Sent::sent:
            break;
        case KeySynthesizer::Sent::focusMoved:
            return Sent::focusMoved;
        case KeySynthesizer::Sent::notSent:
            return Sent::notSent;
        }
    }
    return Sent::sent;
}

KeyboardPaste::Sent ClipboardPaster::moveCaret(CaretKey key, int32_t times, const KeyboardFocus& focus)
{
    return sendChordTimes({ key == CaretKey::left ? leftKeysym : rightKeysym }, times, focus.window);
}

KeyboardPaste::Sent ClipboardPaster::selectBeforeCaret(int32_t characters, const KeyboardFocus& focus)
{
    return sendChordTimes({ shiftKeysym, leftKeysym }, characters, focus.window);
}

KeyboardPaste::Sent ClipboardPaster::undo(const KeyboardFocus& focus)
{
    return sendChordTimes({ controlKeysym, zKeysym }, 1, focus.window);
}

void ClipboardPaster::startKeepingClipboard()
{
    if (!m_display)
        return;
    const auto now = ClipboardKeeper::Clock::now();
    m_display->keeper.startKeeping(now + CallBudget::clipboardBound, now + CallBudget::clipboardReadBound);
}

KeyboardPaste::ClipboardKept ClipboardPaster::keepClipboard()
{
    if (!m_display)
        return ClipboardKept::notAnswered;
    const auto now = ClipboardKeeper::Clock::now();
    switch (m_display->keeper.keep(now + CallBudget::clipboardBound, now + CallBudget::clipboardReadBound)) {
    case ClipboardKeeper::Kept::kept:
        return ClipboardKept::kept;
    case ClipboardKeeper::Kept::tooLarge:
        return ClipboardKept::tooLarge;
    case ClipboardKeeper::Kept::notAnswered:
    case ClipboardKeeper::Kept::malformed: // nothing it can be asked for holds what it answered
        break;
    }
    return ClipboardKept::notAnswered;
}

std::optional<KeyboardPaste::KeyboardFocus> ClipboardPaster::keyboardFocus()
{
    if (!m_display)
        return std::nullopt;
    const auto focus = m_display->keys.focus();
    if (!focus)
        return std::nullopt;
    return KeyboardFocus { .window = focus->window, .process = focus->process };
}

bool ClipboardPaster::reaches(std::optional<uint32_t> process)
{
    if (!m_onlyItsDisplaysWindows)
        return true;
    if (!m_display || !m_display->isAvailable())
        m_display = std::make_unique<Display>();
    if (!m_display->isAvailable())
        return false;
    // The Wayland desktop gives this display's keyboard focus to its X11 windows alone.
    const auto focus = m_display->keys.focus();
    return process && focus && focus->process == *process;
}

KeyboardPaste::Sent ClipboardPaster::paste(
    const icu::UnicodeString& text, const icu::UnicodeString& selected, const KeyboardFocus& focus)
{
    m_pastedKey = text.isEmpty();
    m_pasteProcess = focus.process;
    // Nothing is offered for a window that lost the focus already. The chord asks once more,
    // together with its keys.
    if (keyboardFocus() != focus)
        return Sent::focusMoved;
    if (m_pastedKey)
        return sendChordTimes({ deleteKeysym }, 1, focus.window);
    if (!m_display->keeper.offer(toUtf8(text), toUtf8(selected), focus.window, clipboardDeadline())) {
        m_display->keeper.restore(clipboardDeadline());
        return Sent::clipboardNotTaken;
    }
    m_offerOut = true;
    const Sent chord = sendChordTimes({ shiftKeysym, insertKeysym }, 1, focus.window);
    if (chord == Sent::focusMoved) {
        // No key went out: nobody can take the offer.
        m_offerOut = false;
        m_display->keeper.restore(clipboardDeadline());
    }
    return chord;
}

bool ClipboardPaster::awaitPasteTaken(std::chrono::steady_clock::time_point until)
{
    if (m_pastedKey || !m_offerOut || !m_display)
        return true;
    return m_display->keeper.awaitTaken(until);
}

bool ClipboardPaster::withdrawPaste()
{
    // Taken already: the paste is on its way, and nothing served now changes it.
    if (m_pastedKey || !m_offerOut || !m_display)
        return false;
    m_offerOut = false;
    return m_display->keeper.withdraw(clipboardDeadline(), runsProcessesApart(m_pasteProcess));
}

void ClipboardPaster::restoreClipboard()
{
    if (!m_display)
        return;
    // A paste that went out and was not taken may still be taken late: withdrawn first.
    if (m_offerOut) {
        m_offerOut = false;
        m_display->keeper.withdraw(clipboardDeadline(), runsProcessesApart(m_pasteProcess));
    }
    m_display->keeper.restore(clipboardDeadline());
}

} // namespace quillet
