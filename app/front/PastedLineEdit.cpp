#include "front/PastedLineEdit.h"

#include "front/Accessibility.h"
#include "front/KeyboardPaste.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;

/// How many presses of the editor's undo key a take-back may use: some pages make a paste over
/// a selection two steps, its deletion and its insertion.
constexpr int undoSteps = 2;

/// Whether `form`, whose caret stands at `caret`, is what `shown` and `toCaret` show (see
/// regionShows()), read over `span` units.
bool showsForm(const icu::UnicodeString& form, int32_t caret, const icu::UnicodeString& shown,
    const std::optional<icu::UnicodeString>& toCaret, bool keysMayShow, int32_t span)
{
    if (!toCaret)
        return false;
    const icu::UnicodeString head(form, 0, caret);
    const icu::UnicodeString reached = asWritten(*toCaret);
    if (!reached.startsWith(head))
        return false;
    const icu::UnicodeString keys(reached, head.length());
    if (!keys.isEmpty() && (!keysMayShow || keys.indexOf(u'\n') >= 0 || keys.indexOf(u'\r') >= 0))
        return false;
    icu::UnicodeString whole(reached);
    whole.append(form, caret, form.length() - caret);
    const int32_t compared = std::min(whole.length(), span);
    return asWritten(shown).tempSubString(0, compared) == whole.tempSubString(0, compared)
        && shown.length() >= compared;
}

/// Whether each character of `text` is crossed by one press of an arrow key: no surrogate pair,
/// combining mark or carriage return (which some editors cross together with what they join).
bool crossedOneKeyEach(const icu::UnicodeString& text)
{
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t unit = text[i];
        if (U16_IS_SURROGATE(unit) || unit == u'\r' || u_getCombiningClass(unit) != 0
            || (U_GET_GC_MASK(unit) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK)) != 0)
            return false;
    }
    return true;
}

/// Asks until `shown` holds or the deadline passes: some toolkits answer from a copy of the
/// text that follows the text a moment later.
bool waitUntil(
    const std::function<bool()>& shown, Clock::time_point deadline, std::chrono::milliseconds poll = PasteBounds::poll)
{
    while (true) {
        if (shown())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(poll);
    }
}

/// Puts the caret after `beforeCaret` until it stays there with the expansion on the line, as
/// often as it is moved away before the deadline. A page that puts its own caret back (an
/// editor that keeps a hidden text area for the keyboard) has it moved there with its keys.
bool placeCaret(AccessibleElement& element, const icu::UnicodeString& beforeCaret, const icu::UnicodeString& expansion,
    Clock::time_point deadline, KeyboardPaste& paste, const KeyboardPaste::KeyboardFocus& focus)
{
    const auto placed = [&] {
        const auto read = element.readOnLineWithCaret(expansion, beforeCaret);
        return read.caretAfter && asWritten(read.shown) == expansion;
    };
    const auto stays = [&] {
        std::this_thread::sleep_for(PasteBounds::caretSettling);
        return placed();
    };
    element.setCaretOnLine(beforeCaret);
    if (waitUntil(placed, std::min(deadline, Clock::now() + PasteBounds::line)) && stays())
        return true;
    // Where the page's caret stands now, in the expansion: the keys move it from there.
    if (waitUntil([&] { return !placed(); }, std::min(deadline, Clock::now() + PasteBounds::line))) {
        auto toCaret = element.readToCaretOnLine();
        if (toCaret)
            toCaret = asWritten(*toCaret);
        const int32_t steps = toCaret ? toCaret->countChar32() - beforeCaret.countChar32() : 0;
        if (toCaret && steps != 0 && (steps > 0 ? toCaret->startsWith(beforeCaret) : beforeCaret.startsWith(*toCaret))
            && expansion.startsWith(steps > 0 ? *toCaret : beforeCaret)) {
            if (paste.moveCaret(
                    steps > 0 ? KeyboardPaste::CaretKey::left : KeyboardPaste::CaretKey::right, std::abs(steps), focus)
                    == KeyboardPaste::Sent::sent
                && waitUntil(placed, std::max(deadline, Clock::now() + PasteBounds::line)) && stays())
                return true;
        }
    }
    while (Clock::now() < deadline) {
        element.setCaretOnLine(beforeCaret);
        if (!waitUntil(placed, deadline))
            return false;
        if (stays())
            return true;
    }
    return false;
}

/// One paste of an expansion over the line, from the paste key to its end: the text read, the
/// paste's fate learnt step by step (Fate), and the text put back where it did not end as the
/// expansion. Each step is a member of its own.
class LinePaste {
public:
    LinePaste(AccessibleElement& element, KeyboardPaste& paste, const KeyboardPaste::KeyboardFocus& focus,
        const icu::UnicodeString& line, const icu::UnicodeString& expansion, int32_t caret,
        std::function<bool()> keysWentOn)
        : m_element(element)
        , m_paste(paste)
        , m_focus(focus)
        , m_line(line)
        , m_expansion(expansion)
        , m_edit(minimalEdit(line, expansion))
        , m_before(line, 0, m_edit.start)
        , m_removed(line, m_edit.start, m_edit.length)
        , m_pasted(m_before + m_edit.replacement)
        , m_beforeCaret(expansion, 0, std::clamp(caret, 0, expansion.length()))
        , m_probe(line)
        , m_keysWentOn(std::move(keysWentOn))
    {
        // The line and what follows it over the paste's length, to tell at the end whether the
        // text is as it was, also when keys or a paste landed where they were not expected. Where
        // each line is an object of its own, that takes in the two lines after the caret's.
        const int32_t margin = m_edit.replacement.length() + 1;
        m_probe.append(icu::UnicodeString(std::min(margin, 2), U'\n', std::min(margin, 2)));
        m_probe.append(icu::UnicodeString(margin, U' ', margin - std::min(margin, 2)));
    }

    /// Reads what follows the line; false when the line is no longer there.
    bool readAround();
    /// Sends the paste: throws where it did not go out.
    void send();
    /// Selects the span the paste replaces with the keyboard: whether the text has the focus
    /// once the selection shows; none where it is not selected so.
    std::optional<bool> selectWithKeys();
    /// Where the span the paste replaces was selected with the keys and still shows selected
    /// (the paste did not come, or an undo selected it again), the selection gives way to the
    /// caret at its end, the line's end: the keys typed after the shortcut would replace it.
    void dropSelectionMadeWithKeys();
    /// Sees the paste through: true once the text holds the expansion with its caret in place;
    /// otherwise throws why the text is as it was (or is not).
    bool finish();

private:
    /// What became of the paste sent, as far as is known.
    enum class Fate {
        sent, // nothing tells yet whether the application took it
        withdrawn, // withdrawn before the application took it: it cannot land
        taken, // taken: it lands (or landed) whatever happens now
        takenBack, // taken, and a paste that takes it back sent after it
    };
    /// What the line showed at the end of a wait for the paste.
    struct Sight {
        bool shown = false; // the expansion
        bool caretFollowed = false; // and the caret after what the paste inserted
    };

    bool holdsExpansion() { return asWritten(m_element.readOnLine(m_expansion)) == m_expansion; }
    bool isAsItWas() { return asWritten(m_element.readOnLine(m_probe)) == m_around; }
    /// The lines the paste touched, from the line's start, as it should leave them and as they were.
    PastedRegion region() const;
    /// What those lines and the caret show now.
    RegionShows regionRead();
    /// What the editor's undo made of the text.
    enum class Undone {
        asItWas, // the text as it was
        unchanged, // nothing: the editor has no undo for the paste
        changed, // something else
    };
    /// Takes the paste back with the editor's own undo, a step at a time.
    Undone undo();
    /// Takes back what the paste left, `left` after the span it replaced: by the editor's undo, or
    /// where that changes nothing, by a paste of what the span held (pasteBack()).
    bool takeBack(const icu::UnicodeString& left);
    bool pasteBack(const icu::UnicodeString& left);
    Sight awaitLanding(Clock::time_point deadline);
    bool settledOn(Sight& sight, std::optional<std::pair<icu::UnicodeString, Clock::time_point>>& other);
    bool placeCaretAfterShown(const Sight& sight, Clock::time_point arrival);
    /// How a paste that did not end as the expansion ended.
    enum class Ending {
        notTaken, // withdrawn before the editor took it: the text as it was
        dropped, // taken, and nothing of it shows
        takenBack, // it showed late, and was taken back
        caretTakenBack, // it showed, but the caret could not be put: taken back
        alteredTakenBack, // the editor changed it: taken back
        undone, // it showed otherwise than sent, or with the caret elsewhere: undone in the editor
        notPutBack, // the text holds something else, and could not be put back
    };
    /// Puts the text back as it was where the paste did not end as the expansion.
    Ending endAsItIs();

    AccessibleElement& m_element;
    KeyboardPaste& m_paste;
    KeyboardPaste::KeyboardFocus m_focus;
    icu::UnicodeString m_line;
    icu::UnicodeString m_expansion;
    TextEdit m_edit;
    icu::UnicodeString m_before; // the line up to the span that differs
    icu::UnicodeString m_removed; // that span
    icu::UnicodeString m_pasted; // the line up to where the paste leaves the caret
    icu::UnicodeString m_beforeCaret; // the expansion up to its caret
    icu::UnicodeString m_probe;
    icu::UnicodeString m_around; // the line and what followed it, as read before the paste
    std::function<bool()> m_keysWentOn;
    bool m_caretNotPlaced = false; // the paste showed, and its caret could not be put
    bool m_selectedWithKeys = false; // the span the paste replaces, and it showed selected
    Fate m_fate = Fate::sent;
};

bool LinePaste::readAround()
{
    // The line is read again, with what follows it: one question when the caret still ends it.
    // Otherwise the line is looked for afresh (the lines above it may have changed).
    if (const auto read = m_element.readOnLineWithCaret(m_probe, m_line);
        read.caretAfter && asWritten(read.shown).startsWith(m_line)) {
        m_around = asWritten(read.shown);
        return true;
    }
    if (!waitUntil([&] { return m_element.caretLine() == CaretLine { m_line }; }, Clock::now() + PasteBounds::line))
        return false;
    m_around = asWritten(m_element.readOnLine(m_probe));
    return true;
}

std::optional<bool> LinePaste::selectWithKeys()
{
    // A page's editor may take a selection that other programs set into its hidden text area
    // and not into its own text, whose paste then leaves the typed rest beside the expansion:
    // a span that ends at the caret is selected as a user selects it, and read back.
    if (m_removed.isEmpty() || m_before + m_removed != m_line)
        return std::nullopt;
    if (m_paste.selectBeforeCaret(m_removed.countChar32(), m_focus) != KeyboardPaste::Sent::sent)
        return std::nullopt;
    auto focused = m_element.awaitSelectionOnLine(m_before, m_removed);
    m_selectedWithKeys = focused.has_value();
    return focused;
}

void LinePaste::dropSelectionMadeWithKeys()
{
    if (m_selectedWithKeys && m_element.awaitSelectionOnLine(m_before, m_removed))
        m_paste.moveCaret(KeyboardPaste::CaretKey::right, 1, m_focus);
}

void LinePaste::send()
{
    // Right before the paste: the text still has the focus (asked as its selection shows), and
    // the window the keyboard's (asked by the paste together with its key). Where the keys do
    // not show the selection, it is set by other programs' means.
    std::optional<bool> focused;
    try {
        focused = selectWithKeys();
        if (!focused)
            focused = m_element.selectOnLine(m_before, m_removed);
    } catch (const AXError&) {
        // The editor did not show the span selected: nothing was pasted, and where the text reads
        // as it was, that is what the user is told.
        if (isAsItWas())
            throw EditRefusedError();
        throw;
    }
    // The clipboard, read while the line was read and selected, is whole before the paste takes it.
    const auto kept = m_paste.keepClipboard();
    auto sent = KeyboardPaste::Sent::clipboardNotTaken;
    if (kept == KeyboardPaste::ClipboardKept::kept)
        sent = *focused ? m_paste.paste(m_edit.replacement, m_removed, m_focus) : KeyboardPaste::Sent::focusMoved;
    if (sent == KeyboardPaste::Sent::sent)
        return;
    // The keys typed after the shortcut would replace a selection made with the keys.
    if (sent == KeyboardPaste::Sent::clipboardNotTaken)
        dropSelectionMadeWithKeys();
    m_element.setCaretOnLine(m_line);
    switch (sent) {
    case KeyboardPaste::Sent::focusMoved:
        throw FocusMovedError();
    case KeyboardPaste::Sent::clipboardNotTaken:
        if (kept == KeyboardPaste::ClipboardKept::tooLarge)
            throw ClipboardTooLargeError();
        throw ClipboardNotKeptError();
    case KeyboardPaste::Sent::sent:
    case KeyboardPaste::Sent::notSent:
        break;
    }
    throw ReadOnlyTextError();
}

bool LinePaste::settledOn(Sight& sight, std::optional<std::pair<icu::UnicodeString, Clock::time_point>>& other)
{
    auto read = m_element.readOnLineWithCaret(m_probe, m_pasted);
    read.shown = asWritten(read.shown);
    sight.shown = icu::UnicodeString(read.shown, 0, m_expansion.length()) == m_expansion;
    sight.caretFollowed = sight.shown && read.caretAfter;
    if (sight.shown)
        return true;
    if (read.shown == m_around) {
        other.reset();
        return false;
    }
    if (!other || other->first != read.shown) {
        other.emplace(read.shown, Clock::now());
        return false;
    }
    return Clock::now() - other->second >= PasteBounds::caretSettling;
}

LinePaste::Sight LinePaste::awaitLanding(Clock::time_point deadline)
{
    // Until the line shows the expansion, or something else that stays (a paste the editor
    // changed; a paste that replaces a selection may show its deletion a moment before its
    // insertion, so what is neither must stay PasteBounds::caretSettling). Before the
    // application has fetched the paste, nothing of it can show: the text is only asked now
    // and then meanwhile (an application that fetches it otherwise than its window is still
    // seen taking it).
    Sight sight;
    std::optional<std::pair<icu::UnicodeString, Clock::time_point>> other; // what shows, since when
    while (!m_paste.awaitPasteTaken(std::min(deadline, Clock::now() + PasteBounds::untakenPoll))) {
        if (settledOn(sight, other) || Clock::now() >= deadline)
            return sight;
    }
    waitUntil([&] { return settledOn(sight, other); }, deadline);
    return sight;
}

bool LinePaste::placeCaretAfterShown(const Sight& sight, Clock::time_point arrival)
{
    // The paste ends by putting the caret after what it inserted, and the text may show before
    // that: a caret put earlier would be moved there. The caret may follow the text late, also
    // when the text took most of its bound.
    const bool caretFollowed = sight.caretFollowed
        || waitUntil([&] { return m_element.caretStandsAfterOnLine(m_pasted); },
            std::max(arrival, Clock::now() + PasteBounds::line));
    // The expansion's caret is where the paste left it, with the expansion shown: a later move
    // of the paste's own caret would leave it there.
    if (caretFollowed && m_beforeCaret == m_pasted)
        return true;
    // From where the paste left it, the caret goes back with the arrow keys, as the user's would:
    // a page's editor may show other programs the caret they put in its hidden text area, or
    // none that follows its own, and keep its own where the paste left it, where the keys typed
    // after the shortcut would land.
    if (m_pasted.startsWith(m_beforeCaret)) {
        const icu::UnicodeString crossed(m_pasted, m_beforeCaret.length());
        const auto placed = [&] {
            const auto read = m_element.readOnLineWithCaret(m_expansion, m_beforeCaret);
            return read.caretAfter && asWritten(read.shown) == m_expansion;
        };
        if (crossedOneKeyEach(crossed)
            && m_paste.moveCaret(KeyboardPaste::CaretKey::left, crossed.countChar32(), m_focus)
                == KeyboardPaste::Sent::sent
            && waitUntil(placed, Clock::now() + PasteBounds::caret)) {
            std::this_thread::sleep_for(PasteBounds::caretSettling);
            if (placed())
                return true;
        }
    }
    return placeCaret(m_element, m_beforeCaret, m_expansion, Clock::now() + PasteBounds::caret, m_paste, m_focus);
}

bool LinePaste::pasteBack(const icu::UnicodeString& left)
{
    // Takes back `left`, what the paste left after `before`: the text as it was, the caret where
    // it stood. A text that lost the focus meanwhile would not get the paste that takes it back.
    if (!m_element.selectOnLine(m_before, left) || m_paste.paste(m_removed, left, m_focus) != KeyboardPaste::Sent::sent)
        return false;
    m_fate = Fate::takenBack;
    waitUntil([this] { return isAsItWas(); }, Clock::now() + PasteBounds::arrival);
    m_element.setCaretOnLine(m_line);
    return isAsItWas();
}

PastedRegion LinePaste::region() const
{
    const icu::UnicodeString following(m_around, m_line.length());
    return { .expanded = m_expansion + following,
        .expandedCaret = m_beforeCaret.length(),
        .asItWas = m_around,
        .caretAsItWas = m_line.length() };
}

RegionShows LinePaste::regionRead()
{
    const PastedRegion lines = region();
    const icu::UnicodeString& longer
        = lines.expanded.length() >= lines.asItWas.length() ? lines.expanded : lines.asItWas;
    const icu::UnicodeString shown = m_element.readOnLine(longer);
    return regionShows(lines, shown, m_element.readToCaretOnLine(), m_keysWentOn && m_keysWentOn());
}

LinePaste::Undone LinePaste::undo()
{
    // The editor's undo takes back what its paste did, however the page carried it out; a
    // paste of the old text over what it left could not, where the page changed the lines
    // around it. Each step is read back before the next one is taken, and none is taken once a
    // step changed nothing, so that no undo reaches an edit of the user's.
    for (int step = 0; step < undoSteps; ++step) {
        const icu::UnicodeString before = asWritten(m_element.readOnLine(m_probe));
        if (m_paste.undo(m_focus) != KeyboardPaste::Sent::sent)
            return step == 0 ? Undone::unchanged : Undone::changed;
        m_fate = Fate::takenBack;
        bool asItWas = false;
        std::optional<std::pair<icu::UnicodeString, Clock::time_point>> other; // what shows, since when
        waitUntil(
            [&] {
                const icu::UnicodeString shown = asWritten(m_element.readOnLine(m_probe));
                if (shown == m_around) {
                    asItWas = true;
                    return true;
                }
                if (shown == before) {
                    other.reset();
                    return false;
                }
                if (!other || other->first != shown)
                    other.emplace(shown, Clock::now());
                return Clock::now() - other->second >= PasteBounds::caretSettling;
            },
            // Asked now and then: the press's time on the bus may be mostly spent by now.
            Clock::now() + PasteBounds::arrival, PasteBounds::untakenPoll);
        if (asItWas) {
            // The undo may leave the span the paste replaced selected again, where the keys typed
            // after the shortcut would replace it: the selection gives way to the caret at its end.
            dropSelectionMadeWithKeys();
            // Or the caret where the paste began.
            if (regionRead() != RegionShows::asItWas)
                placeCaret(m_element, m_line, m_line, Clock::now() + PasteBounds::caret, m_paste, m_focus);
            return Undone::asItWas;
        }
        if (!other)
            return step == 0 ? Undone::unchanged : Undone::changed;
    }
    return Undone::changed;
}

bool LinePaste::takeBack(const icu::UnicodeString& left)
{
    switch (undo()) {
    case Undone::asItWas:
        return true;
    case Undone::changed:
        return false;
    case Undone::unchanged:
        break;
    }
    // An editor without undo for it gets a paste of what the paste replaced.
    return pasteBack(left);
}

LinePaste::Ending LinePaste::endAsItIs()
{
    if (holdsExpansion()) {
        // It showed, but the caret cannot be put where the expansion wants it.
        if (takeBack(m_edit.replacement))
            return m_caretNotPlaced ? Ending::caretTakenBack : Ending::takenBack;
        return Ending::notPutBack;
    }
    if (isAsItWas()) {
        dropSelectionMadeWithKeys();
        m_element.setCaretOnLine(m_line);
        return m_fate == Fate::withdrawn ? Ending::notTaken : Ending::dropped;
    }
    if (m_fate == Fate::taken) {
        // Neither: the editor changed the paste as it took it. What it left stands between where
        // the paste went in and the caret after it, and what followed the line follows.
        const icu::UnicodeString following(m_around, m_line.length());
        const auto toCaret = m_element.readToCaretOnLine();
        if (toCaret && toCaret->startsWith(m_before)
            && m_element.readOnLine(*toCaret + following) == *toCaret + following)
            return takeBack(icu::UnicodeString(*toCaret, m_before.length())) ? Ending::alteredTakenBack
                                                                             : Ending::notPutBack;
    }
    // What it left cannot be told apart from the text around it: the editor undoes it, where no
    // other paste went out to take it back.
    if (m_fate == Fate::taken)
        return undo() == Undone::asItWas ? Ending::undone : Ending::notPutBack;
    return Ending::notPutBack;
}

bool LinePaste::finish()
{
    Ending ending = Ending::notPutBack;
    try {
        const auto arrival = Clock::now() + PasteBounds::arrival;
        Sight sight = awaitLanding(arrival);
        if (!sight.shown && isAsItWas()) {
            // Not taken by now, it is withdrawn: it cannot land later. Taken, it may still show.
            m_fate = m_paste.withdrawPaste() ? Fate::withdrawn : Fate::taken;
            if (m_fate == Fate::taken)
                sight = awaitLanding(Clock::now() + PasteBounds::arrivalOnceTaken);
        }
        if (m_fate == Fate::sent || sight.shown)
            m_fate = Fate::taken; // something of it shows
        if (sight.shown && placeCaretAfterShown(sight, arrival)) {
            // The expansion's first lines and the caret show: the whole region is read back, as
            // a page may have changed the lines around the paste, or moved its caret once more.
            if (regionRead() == RegionShows::expansion)
                return true;
            ending = undo() == Undone::asItWas ? Ending::undone : Ending::notPutBack;
        } else {
            m_caretNotPlaced = sight.shown;
            ending = endAsItIs();
        }
    } catch (...) {
        // The editor stopped answering, or its bus went: nothing it shows can be seen now.
        if (m_fate == Fate::sent)
            m_fate = m_paste.withdrawPaste() ? Fate::withdrawn : Fate::taken;
        // It writes the expansion once it answers again.
        if (m_fate == Fate::taken)
            throw EditUnfinishedError();
        throw;
    }
    switch (ending) {
    case Ending::notTaken:
        throw EditorTooSlowError();
    case Ending::dropped:
    case Ending::takenBack:
        throw ReadOnlyTextError();
    case Ending::caretTakenBack:
        throw CaretNotPlacedError();
    case Ending::undone:
        throw PasteNotExactError();
    case Ending::alteredTakenBack:
        throw PasteAlteredError();
    case Ending::notPutBack:
        break;
    }
    throw EditNotPutBackError();
}

} // namespace

icu::UnicodeString asWritten(const icu::UnicodeString& shown)
{
    icu::UnicodeString written(shown);
    return written.findAndReplace(icu::UnicodeString(char16_t(0x00A0)), icu::UnicodeString(u' '));
}

RegionShows regionShows(const PastedRegion& region, const icu::UnicodeString& shown,
    const std::optional<icu::UnicodeString>& toCaret, bool keysMayShow)
{
    const int32_t span = std::max(region.expanded.length(), region.asItWas.length());
    if (showsForm(region.expanded, region.expandedCaret, shown, toCaret, keysMayShow, span))
        return RegionShows::expansion;
    if (showsForm(region.asItWas, region.caretAsItWas, shown, toCaret, keysMayShow, span))
        return RegionShows::asItWas;
    return RegionShows::other;
}

bool pasteOnLine(AccessibleElement& element, const icu::UnicodeString& line, const icu::UnicodeString& expansion,
    int32_t caret, KeyboardPaste& paste, const std::function<bool()>& keysWentOn)
{
    // A form's field of one line would join the expansion's lines or keep only the first.
    if (expansion.indexOf(u'\n') >= 0 && element.isSingleLine())
        throw SingleLineTextError();
    // What the clipboard holds arrives while the line is read and selected; it comes back
    // however this ends.
    paste.startKeepingClipboard();
    struct GiveBack {
        KeyboardPaste& paste;
        ~GiveBack() { paste.restoreClipboard(); }
    } giveBack { paste };
    // The keys go to the window with the keyboard's focus, which must be the text's: a window
    // switched to right after the shortcut would get the paste.
    const auto focus = paste.keyboardFocus();
    if (!focus)
        throw ReadOnlyTextError();
    const auto process = element.processIdentifier();
    if (focus->process && process && *focus->process != *process)
        throw FocusMovedError();

    // The keys typed after the shortcut would hold the paste behind them: they wait aside and
    // go on after the press, at the caret it leaves. Where they cannot, they go first, to where
    // the user typed them; when they changed the line, it is theirs. Those let go by their hold
    // while the press ran may still be on their way, and would land inside the paste.
    if (paste.setKeysAside() == KeyboardPaste::TypedKeys::wentOn)
        throw EditorTooSlowError();

    LinePaste attempt(element, paste, *focus, line, expansion, caret, keysWentOn);
    try {
        if (!attempt.readAround())
            return false;
    } catch (const AXError&) {
        // Nothing was written: the editor did not show its line again in time (a browser's page
        // building its text anew shows no caret for a while).
        throw EditorTooSlowError();
    }
    attempt.send();
    return attempt.finish();
}

} // namespace quillet
