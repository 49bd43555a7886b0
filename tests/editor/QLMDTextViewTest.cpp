/*
 * Checks that QLMDTextView styles markup as soon as text is set, with no further input. Each case
 * sets the text, reads the format shown at one position through shownFormat, and compares it with
 * the expected example colour, boldness and italics. SCOPED_TRACE tags each failure with its case
 * text.
 */
#include "editor/QLMDTextView.h"

#include "OrvTextView/Misc/QtColor.h"
#include "support/ShownFormat.h"

#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillet {
namespace {

using test::shownFormat;

TEST(QLMDTextViewTest, HighlightsTheMarkupOfDescriptionsAsTyped)
{
    struct Case {
        const char* text;
        int position;
        bool example, bold, italic;
    };
    const Case cases[] = {
        { "> for x in y", 4, true, false, false },
        { "Text\n> for x in y", 9, true, false, false },
        { ">for x in y", 4, false, false, false }, // no blank after ">"
        { "a **strong** b", 5, false, true, false },
        { "**strong** at the start", 4, false, false, false }, // needs a character before
        { "a ***both*** b", 6, false, true, true },
        { "a *slanted* b", 5, false, false, true },
        { "plain words", 3, false, false, false },
    };
    // The example's colour, as the view shows it on its ground: made darker until it reads.
    const QColor exampleColor(0x52, 0xC0, 0xFF);
    QLMDTextView view;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        view.setPlainText(QString::fromUtf8(c.text));
        const QTextCharFormat shown = shownFormat(view, c.position);
        const QColor color = shown.foreground().color();
        // The colour counts as the example colour when a brush is set, its hue is within 3 degrees
        // of the reference, and its saturation is above 128 on Qt's 0–255 scale. A darkened shade
        // of the same hue therefore still matches.
        const bool example = shown.foreground().style() != Qt::NoBrush
            && std::abs(color.hsvHue() - exampleColor.hsvHue()) <= 3 && color.hsvSaturation() > 128;
        EXPECT_EQ(example, c.example) << color.name().toStdString();
        if (example) {
            // The example colour must reach a contrast ratio of at least 5.5 against the
            // viewport's Base colour.
            EXPECT_GE(orv::contrastRatio(color, view.viewport()->palette().color(QPalette::Base)), 5.5);
        }
        // A format can carry boldness in its font or in its weight property, so either one counts;
        // italics are checked the same way on the next line.
        EXPECT_EQ(shown.font().bold() || shown.fontWeight() >= QFont::Bold, c.bold);
        EXPECT_EQ(shown.font().italic() || shown.fontItalic(), c.italic);
    }
}

} // namespace
} // namespace quillet
