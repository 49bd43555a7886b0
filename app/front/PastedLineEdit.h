#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillet {

class AccessibleElement;
class KeyboardPaste;

/// A text as a page shows it, for comparing with what was written: a page that draws its
/// spaces itself turns some into no-break spaces (an editable element keeps the indentation
/// pasted into it so), which read as the spaces they were written as.
icu::UnicodeString asWritten(const icu::UnicodeString& shown);

/// The region of a text that a paste over the caret's line touches, counted from the line's
/// start, as the paste should leave it and as it was: the line (or the expansion), and what
/// followed the caret, with the caret in each.
struct PastedRegion {
    icu::UnicodeString expanded;
    int32_t expandedCaret = 0;
    icu::UnicodeString asItWas;
    int32_t caretAsItWas = 0;
};

/// What a read of a PastedRegion's text shows.
enum class RegionShows {
    expansion, // the expansion, with the caret where it belongs
    asItWas, // the text as it was, with the caret where it stood
    other, // anything else: the text, or the caret, is not where it belongs
};

/// Tells what `shown` (the text from the line's start over the span of the longer of the two
/// forms, or up to the text's end) and `toCaret` (from the line's start up to the caret; none
/// when the caret stands before the line) show of `region`. With `keysMayShow` (the keys typed
/// after the shortcut went on to the text while the press ran), a run of them at the caret,
/// on its line, counts as in place.
RegionShows regionShows(const PastedRegion& region, const icu::UnicodeString& shown,
    const std::optional<icu::UnicodeString>& toCaret, bool keysMayShow);

/// Turns `line`, the text before the caret on its line as last read, into `expansion` through
/// the keyboard, for a text whose application refuses other programs' edits but lets them set
/// its selection: the span that differs is selected (with Shift+Left where it ends at the caret
/// and the selection reads back so, otherwise over the accessibility interface), the rest of the
/// expansion pasted over it, the caret put `caret` units into the expansion (with the arrow keys
/// from where the paste left it, where the text shows it there; otherwise as placeCaret() does),
/// and the text read back. The times it gives each step are PasteBounds'.
///
/// Nothing is written into a text of a single line when the expansion has several
/// (SingleLineTextError), where the line cannot be read again in time (EditorTooSlowError), where
/// the span to replace does not show selected and the text reads as it was (EditRefusedError), when the clipboard
/// cannot be kept (ClipboardNotKeptError, or ClipboardTooLargeError past what is kept to give it back), or when the
/// keyboard's focus is no longer the text's at the paste key (FocusMovedError): the text's focus is asked as its
/// selection shows, and the window's together with the key. The keys typed after the shortcut are set aside until the
/// press ends, or until their hold's bound if that comes first (KeyboardPaste); where they cannot be, they go on first,
/// and when they changed the line nothing is written and this returns false. When their hold let them go before the
/// paste (the press outlasted its bound), they may still be on their way: nothing is written, and this throws
/// EditorTooSlowError.
///
/// Succeeds only when the whole region the paste touched reads back as the expansion: the lines
/// from the line's start to the expansion's end, what followed the caret, and the caret
/// (regionShows(), with `keysWentOn` telling whether the keys typed after the shortcut may show).
/// Otherwise the text ends as it was, and whatever the paste left is taken back by the editor's
/// own undo, each step read back, or, where its undo changes nothing, by another paste:
/// a paste the editor did not take in time is withdrawn, so that it cannot land later
/// (EditorTooSlowError); one it took and dropped leaves the text as it was (ReadOnlyTextError);
/// one that showed but whose caret the editor keeps elsewhere is taken back (CaretNotPlacedError);
/// one the editor changed as it took it (PasteAlteredError), or that showed with the lines around
/// it, the caret or the keys elsewhere (PasteNotExactError), is taken back; and where that fails,
/// this throws EditNotPutBackError. When the editor stops answering (or its bus
/// goes) with a paste on its way, a paste it has not taken yet is withdrawn and the error goes
/// on; one it has taken lands once it answers again, and where that leaves the expansion, this
/// throws EditUnfinishedError. The clipboard is given back in every case. Throws AXError.
bool pasteOnLine(AccessibleElement& element, const icu::UnicodeString& line, const icu::UnicodeString& expansion,
    int32_t caret, KeyboardPaste& paste, const std::function<bool()>& keysWentOn = {});

} // namespace quillet
