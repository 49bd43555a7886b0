/*
 * Writes an expansion into another program's text through its accessibility interface, and reports
 * each failure as a user error. A process-wide backend slot, guarded by a mutex, falls back to a
 * backend that reports the interface as disabled. Pure helpers compute a minimal edit, convert
 * line ends, and work out whether a toolkit counts offsets in UTF-16 units or code points.
 * CaretLineText reads the caret's line when it is built. replace then writes the expansion as a
 * minimal edit and checks the editor's answers against what the text shows. It either falls back
 * to a keyboard paste, undoes a half-done edit, or throws. AccessibilityTitleSource reads the
 * titles of the focused element and its window.
 */
#include "front/Accessibility.h"

#include "front/KeyboardPaste.h"
#include "front/PastedLineEdit.h"

#include "languages/FileNameDetector.h"
#include "text/Localized.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace quillet {
namespace {

// Indexed by the raw value minus NotEnoughPrecision.
constexpr std::array<const char*, 15> statusNames {
    "NotEnoughPrecision",
    "ParameterizedAttributeUnsupported",
    "NoValue",
    "APIDisabled",
    "NotificationNotRegistered",
    "NotificationAlreadyRegistered",
    "NotImplemented",
    "NotificationUnsupported",
    "ActionUnsupported",
    "AttributeUnsupported",
    "CannotComplete",
    "InvalidUIElementObserver",
    "InvalidUIElement",
    "IllegalArgument",
    "Failure",
};

/// Stands in until the application installs its backend: scripts and tests that never
/// reach another application's text find nothing rather than crash.
class UnavailableBackend final : public AccessibilityBackend {
public:
    // The fallback is never trusted, whatever the flag asks.
    bool isTrusted(bool) override { return false; }
    // Throwing APIDisabled lets callers handle the missing backend as any other AXError.
    std::shared_ptr<AccessibleElement> focusedElement() override { throw AXError(AXError::APIDisabled); }
};

// This mutex guards every read and write of the slot.
std::mutex sharedMutex;

std::shared_ptr<AccessibilityBackend>& sharedSlot()
{
    // The function-local static is built with the fallback on first use, so the slot never starts
    // out null.
    static std::shared_ptr<AccessibilityBackend> slot = std::make_shared<UnavailableBackend>();
    return slot;
}

} // namespace

std::string AXError::description() const
{
    // The raw value is offset from NotEnoughPrecision, which gives index 0. The subtraction is
    // done in 64 bits so it cannot overflow. Anything outside the 15 names, success included,
    // reads as "Success".
    const int64_t index = int64_t(m_rawValue) - int64_t(NotEnoughPrecision);
    if (index < 0 || index >= int64_t(statusNames.size()))
        return "Success";
    return statusNames[std::size_t(index)];
}

std::string AXError::debugDescription() const
{
    return "[AXError] " + description();
}

const char* AXError::what() const noexcept
{
    // The text is built on the first call and cached in m_what. what() is noexcept, so if building
    // it throws, a fixed text is returned.
    try {
        if (m_what.empty())
            m_what = debugDescription();
    } catch (...) {
        return "[AXError]";
    }
    return m_what.c_str();
}

std::shared_ptr<AccessibilityBackend> AccessibilityBackend::shared()
{
    // A copy of the pointer is returned under the lock, so the caller keeps its backend alive even
    // if it is replaced.
    std::lock_guard lock(sharedMutex);
    return sharedSlot();
}

void AccessibilityBackend::setShared(std::shared_ptr<AccessibilityBackend> backend)
{
    std::lock_guard lock(sharedMutex);
    // A null backend puts the fallback back, so shared() never returns null.
    sharedSlot() = backend ? std::move(backend) : std::make_shared<UnavailableBackend>();
}

// noKeyboardHere chooses the message for text that takes keyboard edits when no keyboard paste can
// reach its window.
ReadOnlyTextError::ReadOnlyTextError(bool noKeyboardHere)
    : BasicUserError(localized(u"This text cannot be changed", "Expanding Error"),
        noKeyboardHere
            ? localized(u"The editor shows its text but does not let other programs change it, and Quillet "
                        u"cannot type into its window here: on a Wayland desktop it types only into the windows "
                        u"of X11 programs.",
                "Expanding Error")
            : localized(u"The editor shows its text but does not let other programs change it.", "Expanding Error"))
{
}

EditorNotAnsweringError::EditorNotAnsweringError()
    : BasicUserError(localized(u"The editor did not answer", "Expanding Error"),
        localized(u"It may be busy or stopped. Your text is as it was: press the shortcut again once it responds.",
            "Expanding Error"))
{
}

EditorTooSlowError::EditorTooSlowError()
    : BasicUserError(localized(u"The editor answered too slowly", "Expanding Error"),
        localized(u"Your text is as it was: the expansion could not have been written in time. Press the shortcut "
                  u"again, or once the editor is less busy.",
            "Expanding Error"))
{
}

ShortcutAnsweredLateError::ShortcutAnsweredLateError()
    : BasicUserError(localized(u"The expansion came too late", "Expanding Error"),
        localized(u"Nothing was written: the keys you typed after the shortcut reached the editor first, so your text "
                  u"is as you typed it. Press the shortcut again.",
            "Expanding Error"))
{
}

EditRefusedError::EditRefusedError()
    : BasicUserError(localized(u"The editor refused the expansion", "Expanding Error"),
        localized(u"Your text is as it was.", "Expanding Error"))
{
}

EditNotPutBackError::EditNotPutBackError()
    : BasicUserError(localized(u"The editor refused the expansion", "Expanding Error"),
        localized(u"It carried out only part of it and then refused to undo that part. Undo in the editor brings "
                  u"your text back.",
            "Expanding Error"))
{
}

EditUnfinishedError::EditUnfinishedError()
    : BasicUserError(localized(u"The editor stopped answering", "Expanding Error"),
        localized(u"It was sent the whole expansion at once and finishes writing it when it answers again.",
            "Expanding Error"))
{
}

ClipboardNotKeptError::ClipboardNotKeptError()
    : BasicUserError(localized(u"The clipboard did not answer", "Expanding Error"),
        localized(u"This text is written through the clipboard, and the program that holds what you copied did not "
                  u"answer in time. Your text and your clipboard are as they were: press the shortcut again once that "
                  u"program responds.",
            "Expanding Error"))
{
}

ClipboardTooLargeError::ClipboardTooLargeError()
    : BasicUserError(localized(u"The clipboard is too large to set aside", "Expanding Error"),
        localized(u"This text is written through the clipboard, which is set aside and given back afterwards, and what "
                  u"you copied is too large for that, or its program hands it over too slowly. Your text and your "
                  u"clipboard are as they were: copy something smaller, or paste the expansion yourself.",
            "Expanding Error"))
{
}

FocusMovedError::FocusMovedError()
    : BasicUserError(localized(u"The focus moved to another window", "Expanding Error"),
        localized(u"Nothing was written, as the expansion would have gone to the window you switched to. Your text is "
                  u"as it was: press the shortcut again in the text to expand.",
            "Expanding Error"))
{
}

PasteAlteredError::PasteAlteredError()
    : BasicUserError(localized(u"The editor changed the expansion", "Expanding Error"),
        localized(u"It does not take the expansion as it is (a field of one line, or one with a limit on its length), "
                  u"so Quillet took it back. Your text is as it was.",
            "Expanding Error"))
{
}

CaretNotPlacedError::CaretNotPlacedError()
    : BasicUserError(localized(u"The editor kept its caret elsewhere", "Expanding Error"),
        localized(u"It showed the expansion but did not let the caret go where the expansion puts it, so Quillet "
                  u"took the expansion back. Your text is as it was.",
            "Expanding Error"))
{
}

PasteNotExactError::PasteNotExactError()
    : BasicUserError(localized(u"The editor wrote the expansion otherwise", "Expanding Error"),
        localized(u"It changed the lines around the expansion, or put the caret elsewhere, so Quillet undid it in "
                  u"the editor. Your text is as it was.",
            "Expanding Error"))
{
}

SingleLineTextError::SingleLineTextError()
    : BasicUserError(localized(u"This text holds a single line", "Expanding Error"),
        localized(
            u"The expansion has several lines, so nothing was written. Your text is as it was.", "Expanding Error"))
{
}

LinePartlyShownError::LinePartlyShownError()
    : BasicUserError(localized(u"This line is too long for the editor to show", "Expanding Error"),
        localized(u"The editor shows other programs only part of this line, so nothing was written. Your text is "
                  u"as it was.",
            "Expanding Error"))
{
}

TypedTextOnlyError::TypedTextOnlyError()
    : BasicUserError(localized(u"This editor hides its text from other programs", "Expanding Error"),
        localized(u"It shows them only what was typed since its caret last moved, so Quillet cannot see the line "
                  u"or check what an expansion would change there. Nothing was written: your text is as it was.",
            "Expanding Error"))
{
}

LinesRunTogetherError::LinesRunTogetherError()
    : BasicUserError(localized(u"This editor's lines reach other programs run together", "Expanding Error"),
        localized(u"The browser shows other programs this editor's lines with nothing between them, so Quillet "
                  u"cannot tell the line you typed on. Nothing was written: your text is as it was.",
            "Expanding Error"))
{
}

AccessibilityBusLostError::AccessibilityBusLostError()
    : BasicUserError(localized(u"The connection to the accessibility bus was lost", "Expanding Error"),
        localized(
            u"The bus restarted or stopped, and your text is as it was. Press the shortcut again.", "Expanding Error"))
{
}

AccessibilityJustEnabledError::AccessibilityJustEnabledError()
    : BasicUserError(localized(u"Accessibility is now on", "Expanding Error"),
        localized(u"Press the shortcut again. An editor that was already open may need to be restarted before "
                  u"Quillet can read its text.",
            "Expanding Error"))
{
}

TextEdit minimalEdit(const icu::UnicodeString& from, const icu::UnicodeString& to)
{
    // The common prefix and suffix are dropped, and the middle is replaced. For example, "hello"
    // to "help!" has a prefix of 3 and a suffix of 0, which gives start 3, length 2 and
    // replacement "p!".
    const int32_t shorter = std::min(from.length(), to.length());
    int32_t prefix = 0;
    while (prefix < shorter && from[prefix] == to[prefix])
        ++prefix;
    // A pair that differs only in its low half is replaced whole.
    if (prefix > 0 && U16_IS_LEAD(from[prefix - 1]))
        --prefix;
    int32_t suffix = 0;
    // The suffix stops at shorter − prefix, so it never overlaps the prefix, and neither index can
    // go below zero.
    while (suffix < shorter - prefix && from[from.length() - 1 - suffix] == to[to.length() - 1 - suffix])
        ++suffix;
    // A suffix that starts on a trail surrogate gives it back, so that a surrogate pair is
    // replaced whole rather than split.
    if (suffix > 0 && U16_IS_TRAIL(from[from.length() - suffix]))
        --suffix;
    return { prefix, from.length() - prefix - suffix, icu::UnicodeString(to, prefix, to.length() - prefix - suffix) };
}

// A \r goes before each \n that lacks one. The caret moves by one for each \r inserted before it.
// For example, "a\nb" with caret 3 becomes "a\r\nb" with caret 4, while caret 1 stays at 1.
std::pair<icu::UnicodeString, int32_t> withCrLfLineEnds(const icu::UnicodeString& text, int32_t caret)
{
    icu::UnicodeString result;
    int32_t movedCaret = caret;
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            result.append(u'\r');
            if (i < caret)
                ++movedCaret;
        }
        result.append(text[i]);
    }
    return { result, movedCaret };
}

TextOffsetUnit offsetUnitOf(std::string_view toolkit, std::string_view application)
{
    const auto lowered = [](std::string_view text) {
        std::string result(text);
        std::transform(result.begin(), result.end(), result.begin(),
            [](unsigned char character) { return char(std::tolower(character)); });
        return result;
    };
    // The toolkit and application are compared case-insensitively. A toolkit starting with "qt",
    // the gecko toolkit, or the application "soffice" counts in UTF-16 units. Everything else
    // counts in code points.
    if (lowered(toolkit).starts_with("qt") || padsCharactersOutsideBmp(toolkit) || lowered(application) == "soffice")
        return TextOffsetUnit::utf16;
    return TextOffsetUnit::codePoints;
}

bool padsCharactersOutsideBmp(std::string_view toolkit)
{
    // The size is checked first, so std::equal never reads past the five letters. Only the
    // toolkit's side is lowered, because the literal is already lower case.
    return toolkit.size() == 5 && std::equal(toolkit.begin(), toolkit.end(), "gecko", [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

bool showsWebPages(std::string_view toolkit)
{
    // The whole name must match, in any case. Prefixes or other engines do not count.
    std::string lowered(toolkit);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
        [](unsigned char character) { return char(std::tolower(character)); });
    return lowered == "gecko" || lowered == "chromium";
}

icu::UnicodeString withoutSurrogatePadding(const icu::UnicodeString& read)
{
    icu::UnicodeString result;
    for (int32_t i = 0; i < read.length(); ++i) {
        result.append(read[i]);
        // A U+FEFF directly after a complete surrogate pair is skipped. For example, lead, trail,
        // FEFF, 'a' reads as lead, trail, 'a'. A U+FEFF anywhere else is kept.
        if (U16_IS_TRAIL(read[i]) && i > 0 && U16_IS_LEAD(read[i - 1]) && i + 1 < read.length()
            && read[i + 1] == u'\uFEFF')
            ++i;
    }
    return result;
}

std::optional<TextOffsetUnit> offsetUnitShownBy(const icu::UnicodeString& read, int32_t span)
{
    // Only text with a character outside the BMP can tell the units apart. For example, 'a' and
    // one such character have length 3 and 2 code points: a span of 3 means UTF-16, 2 means code
    // points, and anything else is unknown.
    const int32_t codePoints = read.countChar32();
    if (codePoints == read.length())
        return std::nullopt;
    if (read.length() == span)
        return TextOffsetUnit::utf16;
    if (codePoints == span)
        return TextOffsetUnit::codePoints;
    return std::nullopt;
}

// MARK: Accessibility

Accessibility::Accessibility(AccessibilityBackend& backend)
    : m_focusedElement(backend.focusedElement())
{
    // A backend may itself throw, as the fallback does with APIDisabled. A null element throws
    // NoValue, so later calls can rely on it.
    if (!m_focusedElement)
        throw AXError(AXError::NoValue);
}

Accessibility::Accessibility(std::shared_ptr<AccessibleElement> element)
    : m_focusedElement(std::move(element))
{
    if (!m_focusedElement)
        throw AXError(AXError::NoValue);
}

// This re-checks, so callers get NoValue instead of dereferencing null.
AccessibleElement& Accessibility::focused()
{
    if (!m_focusedElement)
        throw AXError(AXError::NoValue);
    return *m_focusedElement;
}

std::shared_ptr<AccessibleElement> Accessibility::topLevelUIElement()
{
    // A focused element with no top-level element throws NoValue rather than returning null.
    auto element = focused().topLevelElement();
    if (!element)
        throw AXError(AXError::NoValue);
    return element;
}

// MARK: CaretLineText

CaretLineText::CaretLineText(std::shared_ptr<AccessibleElement> element)
    : m_element(std::move(element))
{
    // The order matters: the caret's line is read before any check. A text that neither is
    // editable nor takes keyboard edits is refused at once. Text that shows only what was typed,
    // or runs its lines together, is refused before anything is written.
    if (!m_element)
        throw AXError(AXError::NoValue);
    // The line first: where each line is an object of its own, the one with the caret is the
    // text that is written.
    m_line = m_element->caretLine();
    m_editable = m_element->isEditable();
    if (!m_editable && !m_element->acceptsKeyboardEdits())
        throw ReadOnlyTextError();
    // Neither the line nor what a write did there could be read back.
    if (m_element->showsOnlyTypedText())
        throw TypedTextOnlyError();
    if (m_element->runsLinesTogether())
        throw LinesRunTogetherError();
}

// Returns true when the edit shows, and false when keys held back by the trigger changed the line
// first. Every other failure throws a user error.
bool CaretLineText::replace(const icu::UnicodeString& typedExpansion, int32_t typedCaret, KeyboardPaste* paste,
    const std::function<bool()>& keysWentOn, bool keysHeld)
{
    // The expansion's lines end as the text's lines around the caret do.
    auto [expansion, caret]
        = m_line.crLf ? withCrLfLineEnds(typedExpansion, typedCaret) : std::make_pair(typedExpansion, typedCaret);
    // An empty keysWentOn counts as no keys having gone on.
    const auto wentOn = [&] { return keysWentOn && keysWentOn(); };
    // Where the keyboard is needed: whether the keys reach the text's window (asked then alone).
    const auto pasteHere
        = [&]() -> KeyboardPaste* { return paste && paste->reaches(m_element->processIdentifier()) ? paste : nullptr; };
    if (!m_editable) {
        // It takes the keyboard's edits, but nothing here can type into its window.
        KeyboardPaste* const keys = pasteHere();
        if (!keys)
            throw ReadOnlyTextError(true);
        return this->paste(expansion, caret, *keys, keysWentOn, keysHeld);
    }
    // Keys typed after the shortcut reach the editor while the expansion runs: writing over
    // them would land them inside the expansion or before the line.
    if (!(m_element->caretLine() == m_line)) {
        // The caret line differs from the one read at construction. With keys held, those keys own
        // the change and false is returned quietly.
        if (!keysHeld)
            throw ShortcutAnsweredLateError();
        return false;
    }
    // Those that went on before the press ended may not have arrived yet.
    if (wentOn())
        throw ShortcutAnsweredLateError();
    const icu::UnicodeString& line = m_line.beforeCaret;
    // The edit is computed against the text before the caret only, so text after the caret is
    // never touched.
    const TextEdit edit = minimalEdit(line, expansion);
    // Success is what the text shows: some toolkits answer every edit with success and keep
    // their text as it was. The expansion's first line is read back, as that is all of it that
    // stays on this line where every line is a text of its own.
    const int32_t lineFeed = expansion.indexOf(u'\n');
    // The caret is clamped into the expansion: −1 keeps nothing, and past the end keeps all of it.
    const LineEdit write {
        .before = icu::UnicodeString(line, 0, edit.start),
        .removed = icu::UnicodeString(line, edit.start, edit.length),
        .inserted = edit.replacement,
        .caretAfter = icu::UnicodeString(expansion, 0, std::clamp(caret, 0, expansion.length())),
        .shown = icu::UnicodeString(expansion, 0, lineFeed < 0 ? expansion.length() : lineFeed),
        .keysMayArrive = !keysHeld,
    };
    const LineEditAnswers answers = m_element->editLine(write);
    using Answer = LineEditAnswers::Answer;
    // The editor got the whole edit and carries it out in order, once it answers again.
    if (answers.deletion == Answer::unanswered || answers.insertion == Answer::unanswered || !answers.shown)
        throw EditUnfinishedError();
    // Both parts done, with the first line showing, is the one success. Any other shown text means
    // the write did not take.
    if (answers.deletion == Answer::done && answers.insertion == Answer::done) {
        if (answers.shown == write.shown)
            return true;
        // Every part answered as done, and nothing shows it: where the text is still as it
        // was, the keyboard writes, at this press and the next ones.
        if (KeyboardPaste* const keys = pasteHere(); keys && m_element->readOnLine(line) == line) {
            m_element->noteEditsRefused();
            return pasteAfterRefusal(expansion, caret, *keys, keysWentOn, keysHeld);
        }
        throw ReadOnlyTextError();
    }
    // A part counts as done only if it had text. For example, a pure insertion that is refused
    // leaves neither part done, even if the empty deletion answered done.
    const bool deleted = !write.removed.isEmpty() && answers.deletion == Answer::done;
    const bool inserted = !write.inserted.isEmpty() && answers.insertion == Answer::done;
    if (!deleted && !inserted) {
        if (KeyboardPaste* const keys = pasteHere()) {
            m_element->noteEditsRefused();
            return pasteAfterRefusal(expansion, caret, *keys, keysWentOn, keysHeld);
        }
        throw EditRefusedError();
    }
    // One part done and the other refused: the done one is undone, so that the line is again
    // what it was and the caret where it stood.
    const LineEdit undo {
        .before = write.before,
        .removed = inserted ? write.inserted : icu::UnicodeString(),
        .inserted = deleted ? write.removed : icu::UnicodeString(),
        .caretAfter = line,
        .shown = line,
        .restores = true,
    };
    // If the undo shows the old line, the edit was simply refused. Otherwise the text is left
    // changed, and the user is told to undo it in the editor.
    if (m_element->editLine(undo).shown == line)
        throw EditRefusedError();
    throw EditNotPutBackError();
}

bool CaretLineText::pasteAfterRefusal(const icu::UnicodeString& expansion, int32_t caret, KeyboardPaste& paste,
    const std::function<bool()>& keysWentOn, bool keysHeld)
{
    // The refused edit still moved the caret: it goes back to where the user left it.
    m_element->setCaretOnLine(m_line.beforeCaret);
    return this->paste(expansion, caret, paste, keysWentOn, keysHeld);
}

bool CaretLineText::paste(const icu::UnicodeString& expansion, int32_t caret, KeyboardPaste& paste,
    const std::function<bool()>& keysWentOn, bool keysHeld)
{
    const auto wentOn = [&] { return keysWentOn && keysWentOn(); };
    // Keys that went on before the paste started throw before anything is written.
    if (wentOn())
        throw ShortcutAnsweredLateError();
    try {
        // Keys typed after a trigger that held none changed the line first: it is theirs.
        const bool pasted = pasteOnLine(*m_element, m_line.beforeCaret, expansion, caret, paste, keysWentOn);
        // The paste refused because the line changed: that is an error only when the trigger held
        // no keys.
        if (!pasted && !keysHeld)
            throw ShortcutAnsweredLateError();
        return pasted;
    } catch (const ReadOnlyTextError&) {
        // Keys that went on while the paste was on its way (its paste key is refused from then
        // on) are why it did not show, not the text.
        if (wentOn())
            throw ShortcutAnsweredLateError();
        // Otherwise the read-only error stands and is rethrown unchanged.
        throw;
    }
}

// MARK: AccessibilityTitleSource

AccessibilityTitleSource::AccessibilityTitleSource(std::shared_ptr<AccessibleElement> element)
    : m_accessibility(std::move(element))
{
}

std::optional<icu::UnicodeString> AccessibilityTitleSource::focusedElementTitle()
{
    // The focused element's title is kept only when namesAFile accepts it. Any other title gives
    // nullopt.
    icu::UnicodeString title = m_accessibility.title(*m_accessibility.focusedElement());
    if (!namesAFile(title))
        return std::nullopt;
    return title;
}

std::optional<icu::UnicodeString> AccessibilityTitleSource::focusedWindowTitle()
{
    // The window's title is returned unfiltered. topLevelUIElement throws NoValue when there is no
    // window.
    auto window = m_accessibility.topLevelUIElement();
    return m_accessibility.title(*window);
}

} // namespace quillet
