/*
 * Qt Test cases for OrvTextView and MarkdownTextView highlighting. Each case adds patterns to a
 * view, then reads the format shown at a character position through shownFormat and compares its
 * colour, face, margins or indents. The cases cover several rules: patterns layer per attribute in
 * the order they were added, and pattern colours are lifted against the palette's ground. A pass
 * runs once per edit and leaves undo history, caret and selection alone. Other cases check how
 * paddings are measured in a format's font, the Markdown list indent through undo and redo, the
 * placeholder label's visibility, the Markdown patterns' precedence and the attribute and
 * colour-parsing helpers.
 */
#include "OrvTextView/CustomHighlightingPattern.h"
#include "OrvTextView/Highlighting/TextFormatAttributes.h"
#include "OrvTextView/MarkdownTextView/MarkdownTextView.h"
#include "OrvTextView/Misc/QtColor.h"
#include "OrvTextView/OrvTextView.h"
#include "support/ShownFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace orv;

namespace {

using quillet::test::shownFormat;

// Builds a fresh shared format for each call. A nullopt colour means the format sets no colour at
// all, so an earlier pattern's colour still shows under it. The test at the top of the class
// relies on this.
TextFormatPtr format(std::optional<Color> color, bool bold = false, bool italic = false)
{
    auto result = std::make_shared<TextFormat>();
    result->color = color;
    result->isBold = bold;
    result->isItalic = italic;
    return result;
}

// Colours that read on the white ground of the tests' views, as the view shows them.
const Color red { .red = 0.7, .green = 0, .blue = 0, .alpha = 1 };
const Color blue { .red = 0, .green = 0, .blue = 1, .alpha = 1 };

// A pattern that counts the passes that read its format.
class CountingPattern : public HighlightingPattern {
public:
    std::u16string pattern() const override { return u"x"; }
    // format() is const, so the count lives in a mutable field. The tests compare reads before and
    // after an action to count highlighting passes, which holds only while a pass reads each
    // pattern's format once.
    TextFormatPtr format() const override
    {
        ++reads;
        return std::make_shared<TextFormat>();
    }
    mutable int reads = 0;
};

} // namespace

class TextViewHighlightingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In "xx abc yy ABC", position 3 is the 'a' and position 4 is the 'b' of "abc", position 0 is
    // an unmatched 'x', and position 10 is the 'A' of "ABC".
    void aLaterPatternWinsPerAttributeWhileTheEarlierColourStays()
    {
        OrvTextView view;
        view.setBasicTextColor(Qt::darkGreen);
        view.setPlainText("xx abc yy ABC");
        view.addHighlightingPattern(std::make_shared<CustomHighlightingPattern>(u"abc", format(red, true)));
        view.addHighlightingPattern(
            std::make_shared<CustomHighlightingPattern>(u"b", format(std::nullopt, false, true)));

        // Only the first pattern covers 'a', so it shows that pattern's red and bold.
        const auto a = shownFormat(view, 3);
        QCOMPARE(a.foreground().color(), toQColor(red));
        QVERIFY(a.font().bold());
        // 'b' lies under both patterns. Colour comes from the first, because the second leaves it
        // unset. Italic and the non-bold face come from the second.
        const auto b = shownFormat(view, 4);
        QCOMPARE(b.foreground().color(), toQColor(red)); // the later pattern sets no colour
        QVERIFY(b.font().italic());
        QVERIFY(!b.font().bold()); // every format sets the font: the later face wins
        QCOMPARE(shownFormat(view, 0).foreground().color(), QColor(Qt::darkGreen));
        QVERIFY(!shownFormat(view, 0).font().bold());
        QVERIFY(shownFormat(view, 10).font().bold()); // case-insensitive

        // Clearing must also drop the formats already shown, not only stop later passes from
        // applying them.
        view.clearHighlightingPattern();
        QCOMPARE(shownFormat(view, 3).foreground().color(), QColor(Qt::darkGreen));
        QVERIFY(!shownFormat(view, 3).font().bold());
    }

    // Each palette case puts "${name}" at positions 2 to 8 and 'b' at position 10. The accent at
    // position 3 is measured against the palette's Base colour. The 'b' has a grey chip background
    // and is measured against that chip, not the Base.
    void patternColoursHardToReadAreLiftedOnEveryGroundAndReadableOnesKept()
    {
        const Color accent { .red = 0x3B / 255.0, .green = 0x9A / 255.0, .blue = 0xFB / 255.0, .alpha = 1 };
        struct Case {
            const char* name;
            QColor base, text;
            /// What the accent is lifted to at least, and stays under.
            double least, under;
        };
        // least and under bound the lifted colour's contrast from both sides, so it is lifted
        // enough but not pushed towards black or white. Light grounds ask 5.5 and dark ones 5.
        const Case cases[] = {
            // Dark letters smoothed on a light ground show lighter than their colour.
            { "light", Qt::white, Qt::black, 5.5, 6 },
            { "grey", QColor(0xbb, 0xbb, 0xbb), Qt::black, 5.5, 6 },
            { "darker scheme", QColor(0x3d, 0x3d, 0x3d), Qt::white, 5, 5.5 },
            { "adwaita dark", QColor(0x2d, 0x2d, 0x2d), QColor(0xee, 0xee, 0xec), 5, 5.5 },
        };
        for (const auto& c : cases) {
            OrvTextView view;
            QPalette palette = view.palette();
            palette.setColor(QPalette::Base, c.base);
            palette.setColor(QPalette::Text, c.text);
            view.setPalette(palette);
            view.setPlainText("a ${name} b");
            auto onChip = format(accent);
            onChip->backgroundColor = Color { .red = 0.3, .green = 0.3, .blue = 0.3, .alpha = 1 };
            // The pattern text is a regular expression, so '$', '{' and '}' are escaped to match
            // literally.
            view.addHighlightingPattern(std::make_shared<CustomHighlightingPattern>(u"\\$\\{name\\}", format(accent)));
            view.addHighlightingPattern(std::make_shared<CustomHighlightingPattern>(u"b", onChip));
            const QColor shown = shownFormat(view, 3).foreground().color();
            const QColor onBackground = shownFormat(view, 10).foreground().color();
            // Lifted no further than needed, and still the accent's hue.
            QVERIFY2(contrastRatio(shown, c.base) >= c.least, c.name);
            QVERIFY2(contrastRatio(shown, c.base) < c.under, c.name);
            // On a chip the background decides readability, so the lift is checked against the
            // chip grey rather than the Base.
            QVERIFY2(contrastRatio(onBackground, QColor::fromRgbF(0.3f, 0.3f, 0.3f)) >= 5, c.name);
            QVERIFY2(shown.blue() > shown.red(), c.name);
            // Text that no pattern covers keeps the palette's Text colour exactly, so the lift
            // touches pattern colours only.
            QCOMPARE(shownFormat(view, 0).foreground().color(), c.text);
        }
        // A colour that reads is shown as written.
        OrvTextView view;
        view.setPlainText("a b");
        view.addHighlightingPattern(std::make_shared<CustomHighlightingPattern>(u"b", format(red)));
        // An exact comparison: a colour that already reads must not be adjusted at all.
        QCOMPARE(shownFormat(view, 2).foreground().color(), toQColor(red));
    }

    // The view keeps the shared format object rather than a snapshot of its values. A change to it
    // shows only once a pass runs, and updateColors starts one.
    void aChangedFormatObjectShowsAtTheNextPass()
    {
        OrvTextView view;
        view.setPlainText("abc");
        auto shared = format(red);
        view.addHighlightingPattern(std::make_shared<CustomHighlightingPattern>(u"b", shared));
        shared->color = blue;
        QCOMPARE(shownFormat(view, 1).foreground().color(), toQColor(red));
        view.updateColors();
        QCOMPARE(shownFormat(view, 1).foreground().color(), toQColor(blue));
    }

    // Typing goes through real key events, so every edit runs the highlighter. The "^a.*$" pattern
    // covers the whole line "ax" and makes it red and bold.
    void highlightingKeepsUndoCaretAndSelectionAndRunsOncePerEdit()
    {
        OrvTextView view;
        auto counting = std::make_shared<CountingPattern>();
        view.addHighlightingPattern(counting);
        view.addHighlightingPattern(std::make_shared<CustomHighlightingPattern>(u"^a.*$", format(red, true)));
        view.show();
        QTest::keyClicks(&view, "ax");
        QCOMPARE(view.toPlainText(), QString("ax"));
        QCOMPARE(shownFormat(view, 0).foreground().color(), toQColor(red));
        // This count is the baseline that a pass run only for highlighting must leave unchanged.
        const int undoSteps = view.document()->availableUndoSteps();

        QTextCursor selection = view.textCursor();
        selection.setPosition(0);
        selection.setPosition(1, QTextCursor::KeepAnchor);
        view.setTextCursor(selection);
        const int readsBefore = counting->reads;
        // A pass that changes formats must not start another pass through its own changes, must
        // not push undo steps and must keep the anchor and position of the selection.
        view.updateColors();
        QCOMPARE(counting->reads, readsBefore + 1); // one pass, no nested pass from its own changes
        QCOMPARE(view.document()->availableUndoSteps(), undoSteps);
        QCOMPARE(view.textCursor().anchor(), 0);
        QCOMPARE(view.textCursor().position(), 1);

        view.moveCursor(QTextCursor::End);
        const int readsBeforeKey = counting->reads;
        // One typed key must give exactly one pass.
        QTest::keyClick(&view, Qt::Key_Y);
        QCOMPARE(counting->reads, readsBeforeKey + 1);

        // Undoing until no step remains must bring back the empty document the view started with.
        while (view.document()->isUndoAvailable())
            view.undo();
        QCOMPARE(view.toPlainText(), QString());
    }

    // The left and right paddings of 10 and 40 points become block margins of 10 and 40. Two
    // hundred repetitions of "word " wrap in a 500-wide view, so the first line fills the
    // available width less 50.
    void aRightPaddingIsAMarginFromTheRightEdge()
    {
        OrvTextView view;
        view.resize(500, 300);
        view.show();
        auto padded = std::make_shared<TextFormat>();
        padded->leftPadding = FontSize::points(10);
        padded->rightPadding = FontSize::points(40);
        view.setPlainText(QString("word ").repeated(200));
        view.addHighlightingPattern(std::make_shared<CustomHighlightingPattern>(u"^.+$", padded));

        const QTextBlock block = view.document()->firstBlock();
        QCOMPARE(block.blockFormat().rightMargin(), 40.0);
        QCOMPARE(block.blockFormat().leftMargin(), 10.0);
        // Line data exists only after layout, and asking for the bounding rect forces that layout.
        view.document()->documentLayout()->blockBoundingRect(block); // lays the block out
        // The available width is the document's text width less its margin on both sides.
        const qreal available = view.document()->textWidth() - 2 * view.document()->documentMargin();
        QVERIFY(block.layout()->lineCount() > 1);
        QCOMPARE(qRound(block.layout()->lineAt(0).width()), qRound(available - 50));
    }

    void paddingsAreMeasuredInTheFormatsFont_data()
    {
        QTest::addColumn<double>("measured");
        QTest::addColumn<double>("expected");
        QFont font("DejaVu Sans");
        font.setPointSizeF(12);
        QFont bold = font;
        bold.setBold(true);
        QTest::newRow("relative") << fontSize(FontSize::relative(1.5f), font) << 18.0;
        QTest::newRow("points") << fontSize(FontSize::points(4), font) << 4.0;
        QTest::newRow("characters") << fontSize(FontSize::characters(2), font)
                                    << 2 * QFontMetricsF(font).horizontalAdvance(u'a');
        // The format is bold, so its character padding is measured in the bold face, which is
        // wider than the plain one. A first-line padding of 0 points makes the first line start
        // flush.
        TextFormat boldList;
        boldList.isBold = true;
        boldList.leftPadding = FontSize::characters(2);
        boldList.firstLineLeftPadding = FontSize::points(0);
        const auto spacing = paragraphStyle(boldList, font);
        // value_or(-1) makes a missing indent fail the comparison instead of passing by accident.
        QTest::newRow("bold head indent")
            << spacing->headIndent.value_or(-1) << 2 * QFontMetricsF(bold).horizontalAdvance(u'a');
        QTest::newRow("first line flush") << spacing->firstLineHeadIndent.value_or(-1) << 0.0;
    }
    void paddingsAreMeasuredInTheFormatsFont()
    {
        QFETCH(double, measured);
        QFETCH(double, expected);
        QCOMPARE(measured, expected);
    }

    // Typing "- item" gives a hanging indent. The margin is two widths of 'a' in the basic font
    // and the first-line indent is minus that much, so the bullet sits at the edge and the text
    // after it is aligned.
    void theMarkdownListIndentFollowsUndoAndRedo()
    {
        MarkdownTextView view;
        view.show();
        QTest::keyClicks(&view, "- item");
        const QTextBlock block = view.document()->firstBlock();
        const double widthOfA = QFontMetricsF(view.basicFont()).horizontalAdvance(u'a');
        QCOMPARE(block.blockFormat().leftMargin(), 2 * widthOfA);
        QCOMPARE(block.blockFormat().textIndent(), -2 * widthOfA);

        while (view.document()->isUndoAvailable())
            view.undo();
        QCOMPARE(view.toPlainText(), QString());
        // Once undo reaches the empty text, the margin must be gone as well, not left over from
        // the list.
        QCOMPARE(view.document()->firstBlock().blockFormat().leftMargin(), 0.0);
        while (view.document()->isRedoAvailable())
            view.redo();
        QCOMPARE(view.toPlainText(), QString("- item"));
        QCOMPARE(view.document()->firstBlock().blockFormat().leftMargin(), 2 * widthOfA);

        // Cutting everything through the standard menu's action leaves no indent behind, in
        // the same step to undo.
        view.selectAll();
        // cut() must remove the text and the indent in one undo step. That single undo then
        // restores both.
        view.cut();
        QCOMPARE(view.toPlainText(), QString());
        QCOMPARE(view.document()->firstBlock().blockFormat().leftMargin(), 0.0);
        view.undo();
        QCOMPARE(view.toPlainText(), QString("- item"));
        QCOMPARE(view.document()->firstBlock().blockFormat().leftMargin(), 2 * widthOfA);

        // Deleting everything leaves no indent behind.
        view.selectAll();
        // Deleting with the key goes through key handling rather than cut(), and it must also
        // clear the indent.
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(view.toPlainText(), QString());
        QCOMPARE(view.document()->firstBlock().blockFormat().leftMargin(), 0.0);
    }

    // Text set as a whole gets its list layout straight away, without creating undo steps. In
    // "x\n- other", only the second line is a list item.
    void newTextGetsItsParagraphLayoutsWithoutHistory()
    {
        MarkdownTextView view;
        AttributedString text;
        text.text = "- item";
        view.setAttributedText(text);
        QVERIFY(view.document()->firstBlock().blockFormat().leftMargin() > 0);
        QVERIFY(!view.document()->isUndoAvailable());
        view.setPlainText("x\n- other");
        QVERIFY(view.document()->lastBlock().blockFormat().leftMargin() > 0);
        QVERIFY(!view.document()->isUndoAvailable());
    }

    // The line edit lets focus leave the view. The QTRY_ checks wait, because focus changes and
    // visibility updates arrive through events.
    void thePlaceholderShowsOnlyWhileEmptyEditableAndUnfocused()
    {
        QWidget window;
        auto* view = new OrvTextView(&window);
        auto* other = new QLineEdit(&window);
        other->move(0, 220);
        view->resize(300, 200);
        auto* label = new OrvPlaceholderLabel("Describe the expander");
        view->setPlaceholderLabel(label);
        // The label's font follows the view's basic font, both when the label is set and after
        // setBasicFont.
        QCOMPARE(label->font(), view->basicFont());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QTRY_VERIFY(label->isVisible());
        // The label must let clicks through to the view beneath it.
        QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));

        view->setFocus();
        QTRY_VERIFY(view->isFirstResponder());
        QTRY_VERIFY(label->isHidden());
        other->setFocus();
        QTRY_VERIFY(!view->isFirstResponder());
        QTRY_VERIFY(label->isVisible());
        view->setPlainText("text");
        QTRY_VERIFY(label->isHidden());
        view->clear();
        QTRY_VERIFY(label->isVisible());
        // An empty, unfocused view that cannot be edited also hides the label.
        view->setEditable(false);
        QTRY_VERIFY(label->isHidden());

        QFont larger = view->basicFont();
        larger.setPointSize(larger.pointSize() + 4);
        view->setBasicFont(larger);
        QCOMPARE(label->font(), larger);
    }

    void theMarkdownPatternsApplyInTheirOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("gray");
        QTest::newRow("bold") << "a **b** c"
                              << "b" << true << false << false;
        QTest::newRow("bold at the start stays plain") << "**b** c"
                                                       << "b" << false << false << false;
        QTest::newRow("bold italic") << "a ***b*** c"
                                     << "b" << true << true << false;
        QTest::newRow("italic") << "a *b* c"
                                << "b" << false << true << false;
        QTest::newRow("italic at a line start stays plain") << "x\n*b* c"
                                                            << "b" << false << false << false;
        QTest::newRow("bold at a later line start") << "x\n**b** c"
                                                    << "b" << true << false << false;
        QTest::newRow("code is gray in the plain face inside bold") << "a **x `c` y** z"
                                                                    << "c" << false << false << true;
        QTest::newRow("code at a line start") << "`c` x"
                                              << "c" << false << false << true;
        QTest::newRow("header wins over italic") << "# a *b*"
                                                 << "b" << true << false << false;
        QTest::newRow("header mid-line") << "x # head"
                                         << "head" << true << false << false;
        QTest::newRow("quote") << "> said"
                               << "said" << false << true << true;
        QTest::newRow("code block over lines") << "```\nint a;\n```"
                                               << "int" << false << false << true;
        QTest::newRow("numbered lines stay plain") << "12. item"
                                                   << "item" << false << false << false;
    }
    void theMarkdownPatternsApplyInTheirOrder()
    {
        QFETCH(QString, text);
        QFETCH(QString, part);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, gray);
        MarkdownTextView view;
        view.setPlainText(text);
        // indexOf returns the first occurrence, so each row's part first appears where it is
        // checked. For example, the 'c' of "a **x `c` y** z" is the one inside the backticks.
        const int position = int(text.indexOf(part));
        const auto shown = shownFormat(view, position);
        QCOMPARE(shown.font().bold(), bold);
        QCOMPARE(shown.font().italic(), italic);
        // Gray is tested by exact equality with the 0.38 grey, so any other grey counts as not
        // gray.
        QCOMPARE(shown.foreground().color() == QColor::fromRgbF(0.38f, 0.38f, 0.38f), gray);
    }

    // Unset attributes must give no properties at all, so they cannot overwrite what an earlier
    // pattern set. Bottom and right padding alone give no paragraph attributes either.
    void formatAttributesHoldOnlyWhatIsSet()
    {
        const QFont font("DejaVu Sans", 12);
        TextFormat plain;
        const auto attributes = orv::attributes(plain, font);
        QVERIFY(!attributes.charFormat.hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(!attributes.charFormat.hasProperty(QTextFormat::BackgroundBrush));
        QVERIFY(!attributes.paragraph);
        TextFormat tailOnly;
        tailOnly.bottomPadding = FontSize::points(3);
        tailOnly.rightPadding = FontSize::points(3);
        QVERIFY(!orv::attributes(tailOnly, font).paragraph);
        // colorFromRgb trims surrounding whitespace and then reads "#rrggbb". It gives nothing
        // without '#' or with seven digits. Non-hex digits still give a colour, black, as this row
        // asserts.
        QCOMPARE(colorFromRgb(" #ff8000\n"), std::optional<QColor>(QColor::fromRgbF(1, 128 / 255.0f, 0)));
        QVERIFY(!colorFromRgb("ff8000"));
        QVERIFY(!colorFromRgb("#ff80001"));
        QCOMPARE(colorFromRgb("#GGGGGG"), std::optional<QColor>(QColor(Qt::black)));
    }
};

// QTEST_MAIN creates the application the widgets need. The moc include supplies the Q_OBJECT code
// for the class defined in this file.
QTEST_MAIN(TextViewHighlightingTest)
#include "TextViewHighlightingTest.moc"
