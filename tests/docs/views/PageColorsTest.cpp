/*
 * Checks, for one light palette and two dark ones, that the docs views draw readable text. The
 * expander browser's rows and the documentation pane are grabbed as images. The laid-out fragments
 * of their QTextDocuments are mapped to rectangles in those images, and each fragment's colour is
 * compared by contrast ratio with the dominant colour under it. The fixture installs the palette
 * in SetUp and restores the previous one in TearDown. It also gives expander(0, 0) a pattern with
 * adjacent tokens and a description with lists, code and a quote, so token separation, bullets and
 * a live palette switch are checked too. A last test checks PageStyle's sheet rewriting directly.
 */
#include "docs/views/DocsViewController.h"
#include "docs/views/ExpanderBrowserWindowController.h"
#include "docs/views/PageStyle.h"

#include "OrvTextView/Misc/QtColor.h"
#include "editor/EditorTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quillet {
namespace {

using orv::contrastRatio;

// Minimum ratio any checked text must reach; the focus frame test uses a lower bar of 3.
constexpr double readableContrast = 4.5;

// One desktop palette the tests are parameterised over; name becomes the test name suffix and
// prefixes every failure message.
struct PaletteCase {
    const char* name;
    // Only these six roles are given; paletteOf derives every other role from window.
    QColor window, windowText, base, text, link, highlight;
    // On a light palette the pages keep their written light look, where only the variable
    // tokens' labels keep the tokens' own colours.
    bool keepsLightLook = false;
};

// Fragments drawn in exactly one of these colours are skipped on a light-look palette; the match
// is exact QColor equality, so a shade one unit off is still checked.
const std::vector<QColor> lightLookAccents = { QColor(0xbb, 0xbb, 0xbb), QColor(0x52, 0xc0, 0xff), QColor(Qt::white) };

// Lets gtest print a PaletteCase by its name in parameter descriptions instead of its raw bytes.
void PrintTo(const PaletteCase& c, std::ostream* out)
{
    *out << c.name;
}

// Builds a complete palette from the case.
QPalette paletteOf(const PaletteCase& c)
{
    // QPalette's constructor takes windowText, button, light, dark, mid, text, brightText, base
    // and window in that order. Here button is the window colour, the three bevel shades are
    // derived from it, and brightText is fixed white.
    QPalette palette(c.windowText, c.window, c.window.lighter(130), c.window.darker(130), c.window.darker(110), c.text,
        Qt::white, c.base, c.window);
    // Link and Highlight are not constructor arguments, so they are set afterwards.
    palette.setColor(QPalette::Link, c.link);
    palette.setColor(QPalette::Highlight, c.highlight);
    return palette;
}

// A light desktop, and the two dark ones the browser was unreadable in.
const PaletteCase paletteCases[] = {
    { "Light", QColor(0xef, 0xef, 0xef), Qt::black, Qt::white, Qt::black, Qt::blue, QColor(0x30, 0x8c, 0xc6), true },
    { "DarkerScheme", QColor(0x22, 0x20, 0x20), Qt::white, QColor(0x3d, 0x3d, 0x3d), Qt::white,
        QColor(0x09, 0x86, 0xd3), QColor(0x12, 0x60, 0x8a) },
    { "AdwaitaDark", QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec), QColor(0x2d, 0x2d, 0x2d),
        QColor(0xee, 0xee, 0xec), QColor(0x35, 0x84, 0xe4), QColor(0x15, 0x53, 0x9e) },
};

/// A text fragment as laid out: its text, the colour it is drawn in and where (one rectangle
/// per line it spans), in the coordinates of the image it is checked in.
struct ShownText {
    QString text;
    QColor color;
    // True when the fragment's format sets any background brush; expectTokensApart picks out token
    // fragments by this.
    bool hasBackground;
    std::vector<QRect> lines;
};

// Walks every block and fragment, resolving the colour to plainText when the format has no
// foreground brush. Each fragment's character range is cut against every QTextLine of its block,
// giving one rectangle per line it crosses. Example: a fragment at block offsets 10..25, with
// lines covering 0..15 and 15..40, yields one rectangle for 10..15 on the first line and one for
// 15..25 on the second.
std::vector<ShownText> shownTexts(const QTextDocument& document, const QColor& plainText, QPoint origin)
{
    std::vector<ShownText> result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // blockBoundingRect places the block in document coordinates; adding origin moves it into
        // the image's coordinates, for example a browser cell's top-left within the window.
        const QPointF blockOrigin = document.documentLayout()->blockBoundingRect(block).topLeft() + origin;
        const QTextLayout* layout = block.layout();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QBrush foreground = fragment.charFormat().foreground();
            ShownText shown { .text = fragment.text(),
                .color = foreground.style() == Qt::NoBrush ? plainText : foreground.color(),
                .hasBackground = fragment.charFormat().background().style() != Qt::NoBrush,
                .lines = {} };
            // Fragment positions count from the document start, while QTextLine::textStart counts
            // from the block start, so the block's position is subtracted.
            const int start = fragment.position() - block.position();
            const int end = start + fragment.length();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int from = std::max(start, line.textStart());
                const int to = std::min(end, line.textStart() + line.textLength());
                // The fragment does not reach this line.
                if (from >= to)
                    continue;
                // cursorToX gives x within the block's layout, so left and right bound only the
                // fragment's part of this line.
                const double left = line.cursorToX(from);
                const double right = line.cursorToX(to);
                // toAlignedRect rounds outward to whole pixels, so the rectangle covers every
                // pixel the fragment's line box touches.
                shown.lines.push_back(
                    QRectF(left, line.y(), right - left, line.height()).translated(blockOrigin).toAlignedRect());
            }
            result.push_back(std::move(shown));
        }
    }
    return result;
}

/// The colour most pixels of the area have: the background of what is drawn there.
QColor backgroundIn(const QImage& image, const QRect& area)
{
    // Histogram of pixel values over the part of the area inside the image; alpha is forced opaque
    // so each colour is counted under one key.
    std::map<QRgb, int> counts;
    // Clipping keeps pixel() inside the image; an area wholly outside gives an empty histogram and
    // so black.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb most = 0;
    int mostCount = -1;
    for (const auto& [rgb, count] : counts)
        if (count > mostCount) {
            most = rgb;
            mostCount = count;
        }
    return QColor::fromRgb(most);
}

/// The strongest contrast of any pixel of the area against the area's background.
double strongestContrastIn(const QImage& image, const QRect& area)
{
    // The dominant colour serves as background, so the strongest contrast comes from whatever
    // pixels differ most from it, such as a bullet glyph.
    const QColor background = backgroundIn(image, area);
    // A contrast ratio is never below 1, so an area of one colour, or with no pixel inside the
    // image, yields 1.
    double strongest = 1;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, contrastRatio(QColor::fromRgb(image.pixel(x, y)), background));
    return strongest;
}

/// The window as the screen shows it, its translucent parts laid over `under`.
QImage screenImage(QWidget* window, const QColor& under)
{
    // An opaque RGB32 image filled with under, so a transparent pixel of the grab shows under
    // rather than black.
    QImage image(window->size(), QImage::Format_RGB32);
    image.fill(under);
    QPainter painter(&image);
    // The grabbed pixmap is painted with alpha blending, laying it over the fill.
    painter.drawPixmap(0, 0, window->grab());
    return image;
}

// Whitespace-only fragments have no glyphs whose colour could be judged.
bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

/// Every shown text fragment is drawn at 4.5:1 or more against what is under it.
void expectReadable(const QImage& image, const std::vector<ShownText>& texts, const std::string& where,
    bool keepsLightLook, int leastChecked)
{
    // Counts the line rectangles actually compared, so a view that showed too little text fails
    // rather than passing with nothing checked.
    int checked = 0;
    for (const auto& shown : texts) {
        if (isBlank(shown.text))
            continue;
        if (keepsLightLook
            && std::find(lightLookAccents.begin(), lightLookAccents.end(), shown.color) != lightLookAccents.end())
            continue;
        for (const QRect& line : shown.lines) {
            // Only the rectangle's centre must be inside the image; backgroundIn then clips the
            // rest.
            if (!image.rect().contains(line.center()))
                continue; // cut off below the view
            // The most frequent pixel in a line-high box around text is the colour behind the
            // glyphs, not the glyphs themselves.
            const QColor background = backgroundIn(image, line);
            ++checked;
            EXPECT_GE(contrastRatio(shown.color, background), readableContrast)
                << where << ": \"" << shown.text.toStdString() << "\" in " << shown.color.name().toStdString() << " on "
                << background.name().toStdString();
        }
    }
    // leastChecked is 1 per browser row and 10 for the documentation page.
    EXPECT_GE(checked, leastChecked) << where << ": too little text shown to judge";
}

/// The tokens of the pattern used below (the fragments with a colour behind them) stand
/// apart: between two of them lies a strip of another colour than either.
void expectTokensApart(const QImage& image, const std::vector<ShownText>& texts, const std::string& where)
{
    // The first line rectangle of each separate token fragment, in document order.
    std::vector<QRect> tokens;
    for (const auto& shown : texts) {
        if (!shown.hasBackground)
            continue;
        QString word = shown.text;
        // U+202F characters in the fragment are ignored when comparing it with the variable names.
        word.remove(QChar(0x202F));
        // Only the four adjacent tokens are collected; kind, separated by a blank, is not. A
        // background fragment that merely contains sequence or close means neighbouring tokens
        // were drawn as one fragment.
        if (word == QLatin1String("sequence") || word == QLatin1String("last") || word == QLatin1String("more")
            || word == QLatin1String("close"))
            tokens.push_back(shown.lines.front());
        else if (word.contains(QLatin1String("sequence")) || word.contains(QLatin1String("close")))
            ADD_FAILURE() << where << ": tokens run together as \"" << word.toStdString() << "\"";
    }
    // ASSERT returns from this helper only, so the pair checks below never index a missing token.
    ASSERT_EQ(tokens.size(), 4u) << where;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const QRect& before = tokens[i - 1];
        const QRect& after = tokens[i];
        // The left and right gaps below only mean something when all four tokens are on one line.
        ASSERT_EQ(before.top(), after.top()) << where << ": on one line";
        // QRect::right is left + width - 1, so a difference of 2 leaves at least one pixel column
        // between two tokens.
        EXPECT_GE(after.left() - before.right(), 2) << where << ": token " << i << " touches the one before";
        // Above the letters, where only the tokens' colours are.
        const int y = before.top() + 1;
        // The gap's middle column is compared with a column two pixels inside each neighbour.
        // Example: before.right 100 and after.left 104 compare column 102 with 98 and with 106.
        // Equal values would mean the gap has a token's colour and the two look joined.
        const QRgb gap = image.pixel((before.right() + after.left()) / 2, y);
        EXPECT_NE(gap, image.pixel(before.right() - 2, y)) << where << ": token " << i;
        EXPECT_NE(gap, image.pixel(after.left() + 2, y)) << where << ": token " << i;
    }
}

// Each test runs once per entry of paletteCases, with that palette installed application-wide.
class PageColorsTest : public test::LibraryFixture, public ::testing::WithParamInterface<PaletteCase> {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Saved so TearDown can restore the palette for the tests that run after this one in the
        // same process.
        m_savedPalette = QApplication::palette();
        QApplication::setPalette(paletteOf(GetParam()));
        // The first expander of the first bundle gets the pattern and description that all three
        // tests render.
        const CustomExpanderPtr documented = expander(0, 0);
        // sequence, last, more and close follow each other with at most a literal | between them,
        // which expectTokensApart needs. kind is the enumeration whose cases the documentation
        // test counts as bullets.
        documented->setPattern(u"${kind:enum(struct,class)} ${sequence:text}${last:word}|${more:text}${close:word}|");
        // Bold, italic, a two-item list, inline code, a bracketed link text, an indented code
        // block and a quote, so each of these styles is checked for contrast.
        documented->setExpanderDescription(u"Makes a **sequence** of *items*.\n"
                                           u"* the first bullet\n* the second bullet\n"
                                           u"Write `kind` first, see [twitter] @quillet for more.\n"
                                           u"    let x = 1\n    x += 1\n"
                                           u"> struct a b\n");
    }
    void TearDown() override
    {
        // Restored before the base TearDown so the next test starts from the saved palette.
        QApplication::setPalette(m_savedPalette);
        LibraryFixture::TearDown();
    }

    // Failure prefix made of the palette name and the view, for example "DarkerScheme browser row
    // 2".
    std::string where(const char* view) const { return std::string(GetParam().name) + " " + view; }

    QPalette m_savedPalette;
};

TEST_P(PageColorsTest, TheBrowsersRowsAreReadableAndShowTokensApart)
{
    // The browser lists the store's enabled expanders through this callback, evaluated by the
    // controller.
    ExpanderBrowserWindowController browser([this] { return store().enabledExpanders(); });
    browser.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.window()));
    ExpanderTableView* list = browser.contentViewController()->tableView();
    // The fixture's library gives exactly four enabled rows.
    ASSERT_EQ(list->model()->rowCount(), 4);
    list->selectRow(0); // text on the selection is checked too
    // The list's base colour is laid under any translucent part; the selection made just before is
    // in the image.
    const QImage image = screenImage(browser.window(), list->palette().color(QPalette::Base));
    // The delegate must be an ExpanderBrowserCell, since its rowDocument gives the document a row
    // is drawn from.
    const auto* cell = qobject_cast<ExpanderBrowserCell*>(list->itemDelegate());
    ASSERT_TRUE(cell);

    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QRect rect = list->visualRect(index);
        // The document is laid out at the row's visual width, so its line breaks follow the drawn
        // row.
        const QTextDocument* page = cell->rowDocument(index, list->palette(), rect.width());
        // mapTo converts the cell's top-left from viewport to window coordinates, which are the
        // image's.
        const auto texts = shownTexts(
            *page, list->palette().color(QPalette::Text), list->viewport()->mapTo(browser.window(), rect.topLeft()));
        expectReadable(image, texts, where("browser row ") + std::to_string(row), GetParam().keepsLightLook, 1);
        // Only row 0 is checked for separate tokens.
        if (row == 0)
            expectTokensApart(image, texts, where("browser"));
    }
}

TEST_P(PageColorsTest, TheDocumentationPageIsReadableWithItsBulletsAndShowsTokensApart)
{
    DocsViewController pane(store());
    pane.resize(700, 1000);
    // Counts pageShown so the wait below knows a page has been shown at least once.
    QSignalSpy shown(&pane, &DocsViewController::pageShown);
    pane.show();
    pane.setBundleListElement(BundleListElement(expander(0, 0)));
    // Waits up to 10 seconds for a shown page with loading finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() > 0 && !pane.isLoading(); }, 10000));
    QWidget* viewport = pane.browser()->viewport();
    // The viewport alone is grabbed and converted to RGB32, so pixel() values are opaque and
    // coordinates match the document's.
    const QImage image = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QTextDocument& document = *pane.browser()->document();
    // The origin is zero because the image is of the viewport itself.
    const auto texts = shownTexts(document, viewport->palette().color(QPalette::Text), {});
    expectReadable(image, texts, where("documentation"), GetParam().keepsLightLook, 10);
    expectTokensApart(image, texts, where("documentation"));

    // The bullets of the description's list and of the enumeration's cases.
    int bullets = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Only list blocks with at least one laid-out line carry a bullet to look for.
        if (!block.textList() || block.layout()->lineCount() == 0)
            continue;
        const QTextLine line = block.layout()->lineAt(0);
        const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
        // x where the first line's text starts; the bullet is drawn to its left.
        const int textLeft = int(origin.x() + line.x());
        const int height = int(line.height());
        // Two line heights wide, ending one pixel before the text, and one line high. Example: a
        // 16-pixel line with text at x 40 gives x 8 to 38.
        const QRect bulletArea(textLeft - 2 * height, int(origin.y() + line.y()), 2 * height - 1, height);
        ++bullets;
        // strongestContrastIn finds the bullet as the pixels that differ most from the area's
        // dominant colour.
        EXPECT_GE(strongestContrastIn(image, bulletArea), readableContrast)
            << where("documentation") << ": the bullet of \"" << block.text().toStdString() << "\"";
    }
    // An exact count, so a missing bullet or an extra one fails.
    EXPECT_EQ(bullets, 4);

    // The desktop switches between light and dark while the page is shown.
    const PaletteCase& other = paletteCases[GetParam().keepsLightLook ? 1 : 0];
    QApplication::setPalette(paletteOf(other));
    // The page colour expected after the switch is white for the light look, or else the new
    // palette's base.
    const QColor page = other.keepsLightLook ? QColor(Qt::white) : other.base;
    // A point five pixels from the bottom-right corner of the viewport.
    const QPoint empty(viewport->width() - 5, viewport->height() - 5);
    // Polls for up to 2 seconds. pixelColor is compared exactly, so the page must repaint in
    // precisely the new colour.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewport->grab().toImage().pixelColor(empty) == page; }, 2000))
        << where("documentation") << " then " << other.name;
}

TEST_P(PageColorsTest, TheDocumentationPageShowsThatItHasTheKeyboard)
{
    DocsViewController pane(store());
    pane.resize(500, 400);
    pane.show();
    // The window must be active for focus changes to reach the browser.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    QWidget* viewport = pane.browser()->viewport();
    // edge lies on the viewport's left border halfway down; inside lies in the middle, three
    // pixels above the bottom.
    const QPoint edge(0, viewport->height() / 2);
    const QPoint inside(viewport->width() / 2, viewport->height() - 3);
    // Ratio between the border pixel and the page pixel, grabbed fresh on each call; 1 means the
    // two are identical.
    const auto contrastAtEdge = [&] {
        const QImage image = viewport->grab().toImage();
        return contrastRatio(image.pixelColor(edge), image.pixelColor(inside));
    };
    pane.browser()->clearFocus();
    // Without focus, the border must be exactly the page's colour.
    EXPECT_TRUE(QTest::qWaitFor([&] { return contrastAtEdge() == 1; }, 2000)) << where("page") << " without focus";
    pane.browser()->setFocus(Qt::TabFocusReason);
    // Focus is set with TabFocusReason, as Tab would give it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.browser()->hasFocus(); }, 2000));
    // A focus frame is an edge a control needs seen: 3:1 against the page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return contrastAtEdge() >= 3; }, 2000))
        << where("page") << ": the frame reads " << contrastAtEdge();
}

// Names each instantiation by its case, for example Palettes/PageColorsTest.X/Light.
INSTANTIATE_TEST_SUITE_P(Palettes, PageColorsTest, ::testing::ValuesIn(paletteCases),
    [](const auto& info) { return std::string(info.param.name); });

// A palette's background and text for PageStyle, and whether PageStyle must judge it dark.
struct StyleCase {
    const char* name;
    QColor background, text;
    bool dark;
};

TEST(PageStyleTest, ALightPaletteKeepsTheSheetAndADarkOneMakesEveryTextReadable)
{
    // Two background-color declarations, four color declarations and one border-color that must
    // come through unchanged.
    const QString sheet = QStringLiteral("body { color: #444444; background-color: #ffffff; }\n"
                                         "div.title { color: #999; }\n"
                                         "span.variable { color: #ffffff; background-color: #52C0FF; }\n"
                                         "a { color: #3B9AFB; border-color: #123456; }");
    // Two light palettes, which must leave the sheet untouched, and three dark ones. The last
    // one's own text colour is below the contrast bar.
    const StyleCase cases[] = {
        { "White", Qt::white, Qt::black, false },
        { "LightGrey", QColor(0xef, 0xef, 0xef), QColor(0x20, 0x20, 0x20), false },
        { "Darker", QColor(0x3d, 0x3d, 0x3d), Qt::white, true },
        { "AdwaitaDark", QColor(0x2d, 0x2d, 0x2d), QColor(0xee, 0xee, 0xec), true },
        { "DimText", QColor(0x10, 0x10, 0x10), QColor(0x50, 0x50, 0x50), true }, // a palette too faint itself
    };
    for (const auto& c : cases) {
        const PageStyle style(c.background, c.text);
        EXPECT_EQ(style.isDark(), c.dark) << c.name;
        const QString made = style.styleSheet(sheet);
        // For a light palette the sheet comes back exactly as given.
        if (!c.dark) {
            EXPECT_EQ(made, sheet) << c.name;
            continue;
        }
        // Read back the colours the dark sheet declares.
        const QRegularExpression declaration(QStringLiteral(R"((?<![\w-])(background-color|color)\s*:\s*(#\w+))"));
        std::vector<QColor> backgrounds, texts;
        for (auto it = declaration.globalMatch(made); it.hasNext();) {
            const auto match = it.next();
            (match.captured(1) == QLatin1String("color") ? texts : backgrounds).push_back(QColor(match.captured(2)));
        }
        // The body's and the variable span's backgrounds, in the order they appear in the sheet.
        ASSERT_EQ(backgrounds.size(), 2u) << c.name;
        ASSERT_EQ(texts.size(), 4u) << c.name;
        // The page background must be the palette's own, unchanged.
        EXPECT_EQ(backgrounds[0], c.background) << c.name << ": the page is the palette's";
        // The token's background must differ from the page by more than 1.5:1 to stay visible as a
        // token.
        EXPECT_GT(contrastRatio(backgrounds[1], c.background), 1.5) << c.name << ": the token stands out";
        // Every text colour must be readable on both backgrounds, not only on its own rule's.
        for (const QColor& text : texts)
            for (const QColor& background : backgrounds)
                EXPECT_GE(contrastRatio(text, background), readableContrast)
                    << c.name << ": " << text.name().toStdString() << " on " << background.name().toStdString();
        // Non-colour properties such as border-color keep their values.
        EXPECT_TRUE(made.contains(QLatin1String("border-color: #123456"))) << c.name << ": only colours of text";
    }
}

} // namespace
} // namespace quillet
