// The windows' texts on dark palettes, measured as a user sees them: each text is drawn
// offscreen, and the pixels of its letters are compared with the ground they are drawn on.
#include "OrvTextView/About/AboutWindowController.h"
#include "OrvTextView/Completion/Completion.h"
#include "OrvTextView/Completion/View/CompletionWindow.h"
#include "OrvTextView/Misc/QtColor.h"
#include "OrvTextView/OrvTextView.h"
#include "editor/BundleEditorViewController.h"
#include "editor/EditorTabViewController.h"
#include "editor/EditorTestSupport.h"
#include "editor/EditorWindowController.h"
#include "editor/ExpanderAndPatternViewController.h"
#include "editor/QLMDTextView.h"
#include "editor/SupportedLanguagesViewController.h"
#include "editor/VariableTextView.h"
#include "platform/UserDefaults.h"
#include "preferences/GeneralPreferencesViewController.h"
#include "preferences/ShortcutsPreferencesViewController.h"
#include "preferences/TextPreferencesViewController.h"

#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillet {
namespace {

// A palette's colours by role; paletteOf maps each field onto the QPalette roles, and placeholder
// may carry alpha.
struct DarkLook {
    const char* name;
    QColor window, windowText, base, text, disabledText, placeholder;
};

QPalette paletteOf(const DarkLook& look)
{
    // The two-colour constructor derives every role from these two, and the loops below then
    // overwrite the roles the tests depend on.
    QPalette palette(look.windowText, look.window);
    // Active and Inactive get the same colours, so results don't depend on whether the offscreen
    // window has focus.
    for (const auto group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Window, look.window);
        palette.setColor(group, QPalette::WindowText, look.windowText);
        palette.setColor(group, QPalette::Base, look.base);
        palette.setColor(group, QPalette::Text, look.text);
        palette.setColor(group, QPalette::Button, look.window);
        palette.setColor(group, QPalette::ButtonText, look.windowText);
        palette.setColor(group, QPalette::PlaceholderText, look.placeholder);
    }
    // Only four Disabled roles are set; the rest of that group keeps what the constructor derived.
    palette.setColor(QPalette::Disabled, QPalette::Window, look.window);
    palette.setColor(QPalette::Disabled, QPalette::Base, look.base);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, look.disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, look.disabledText);
    return palette;
}

/// The ground of a drawn text (its most frequent colour), its ink (the colour that stands out
/// from the ground the most) and the contrast of its strokes as they render: smoothed letters
/// are lighter at their edges than their colour, and thin ones may never show it whole.
struct Measured {
    QColor ground, ink;
    /// What the strongest tenth of the letters' pixels reach against the ground.
    double strokes = 0;
    double ratio() const { return orv::contrastRatio(ink, ground); }
};

// Builds a histogram of the image's colours and reads the ground, the ink and the strokes value
// from it.
Measured measure(const QImage& drawn)
{
    // RGB32 gives each pixel one QRgb with fixed alpha, usable as a hash key.
    const QImage image = drawn.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    // Starting at -1 makes the first colour seen win at once; with a strict comparison, ties keep
    // the colour met first in hash order.
    int most = -1;
    for (auto each = counts.cbegin(); each != counts.cend(); ++each)
        if (each.value() > most)
            most = each.value(), ground = each.key();
    // The ink starts equal to the ground, a ratio of 1, and is replaced by any colour with a
    // higher ratio, ending as the colour farthest from the ground.
    Measured measured { QColor(ground), QColor(ground) };
    for (auto each = counts.cbegin(); each != counts.cend(); ++each)
        if (orv::contrastRatio(QColor(each.key()), measured.ground) > measured.ratio())
            measured.ink = QColor(each.key());
    // The letters' pixels: all that stand apart from the ground at all, smoothed edges included.
    std::vector<double> letters;
    for (auto each = counts.cbegin(); each != counts.cend(); ++each) {
        const double ratio = orv::contrastRatio(QColor(each.key()), measured.ground);
        // Pixels above 1.15 count as part of a letter, and each colour is inserted once per pixel,
        // so the percentile below is weighted by area.
        if (ratio > 1.15)
            letters.insert(letters.end(), std::size_t(each.value()), ratio);
    }
    std::sort(letters.begin(), letters.end());
    if (!letters.empty())
        measured.strokes = letters[letters.size() * 9 / 10];
    return measured;
}

/// The part of a text view's viewport that shows the characters from `from` to `to`, on one line.
QRect charactersIn(QTextEdit* view, int from, int to)
{
    // Positions from and to must lie on one line. The rectangle runs from the left edge of the
    // first cursor to that of the second, widened by one pixel on each side.
    QTextCursor cursor(view->document());
    cursor.setPosition(from);
    const QRect start = view->cursorRect(cursor);
    cursor.setPosition(to);
    const QRect end = view->cursorRect(cursor);
    return QRect(QPoint(start.left() - 1, start.top()), QPoint(end.left() + 1, end.bottom()));
}

QImage drawn(QWidget* widget, const QRect& part = {})
{
    // A default, invalid QRect grabs the whole widget.
    return widget->grab(part.isValid() ? part : widget->rect()).toImage();
}

// Returns the first QLabel whose text begins with the given prefix, or nullptr when none does.
QLabel* labelStartingWith(QWidget* in, const char* text)
{
    for (QLabel* label : in->findChildren<QLabel*>())
        if (label->text().startsWith(QString::fromUtf8(text)))
            return label;
    return nullptr;
}

// qt6ct's "darker" scheme, Adwaita-Dark and KDE's Breeze Dark colours.
const DarkLook darkLooks[] = {
    { "DarkerScheme", QColor(0x22, 0x20, 0x20), Qt::white, QColor(0x3d, 0x3d, 0x3d), Qt::white,
        QColor(0x80, 0x80, 0x80), QColor(0xff, 0xff, 0xff, 0x80) },
    { "AdwaitaDark", QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec), QColor(0x2d, 0x2d, 0x2d),
        QColor(0xee, 0xee, 0xec), QColor(0x91, 0x91, 0x90), QColor(0x7d, 0x7d, 0x7d) },
    { "BreezeDark", QColor(0x31, 0x36, 0x3b), QColor(0xef, 0xf0, 0xf1), QColor(0x23, 0x26, 0x29),
        QColor(0xef, 0xf0, 0xf1), QColor(0x63, 0x68, 0x6d), QColor(0xef, 0xf0, 0xf1, 0x80) },
};

// Tests replace the palette application-wide, so SetUp saves the original and TearDown puts it
// back for the tests that follow.
class DarkContrastTest : public test::LibraryFixture {
protected:
    void SetUp() override
    {
        // Runs first because the settings file below is placed in the base fixture's dir.
        LibraryFixture::SetUp();
        const QString file = QString::fromStdString((dir.path() / "Quillet.conf").string());
        defaults = std::make_unique<UserDefaults>(std::make_unique<QSettings>(file, QSettings::IniFormat));
        defaults->registerApplicationDefaults();
        lightPalette = QApplication::palette();
    }
    void TearDown() override
    {
        QApplication::setPalette(lightPalette);
        LibraryFixture::TearDown();
    }

    // Waits for exposure so that grab() draws the widget as laid out.
    static void shown(QWidget* window)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    /// The editor window, shown in edit mode on the first bundle's first expander.
    std::unique_ptr<EditorWindowController> editingFirstExpander()
    {
        auto editor = std::make_unique<EditorWindowController>(store(),
            EditorServices { .alerts = recording->userInterface, .fileDialogs = nullptr, .urlOpener = nullptr });
        editor->setMode(EditorMode::edit);
        editor->select(BundleListElement(expander(0, 0)));
        shown(editor->window());
        return editor;
    }
    static ExpanderAndPatternViewController* expanderPane(EditorWindowController& editor)
    {
        // The static_cast presumes the expander editor is an ExpanderEditorPaneAdapter, with no
        // check at run time.
        return static_cast<ExpanderEditorPaneAdapter*>(editor.editorTabViewController()->expanderEditor())
            ->controller();
    }

    std::unique_ptr<UserDefaults> defaults;
    QPalette lightPalette;
};

TEST_F(DarkContrastTest, EveryTextReadsOnEveryDarkPalette)
{
    const auto& looks = darkLooks;
    struct Text {
        const char* name;
        /// Draws the text on the palette now in use; fills in what was measured.
        std::function<void(std::vector<std::pair<std::string, Measured>>&)> draw;
    };
    const Text texts[] = {
        { "AboutLink",
            [](auto& out) {
                orv::AboutInfo info;
                info.name = QStringLiteral("Quillet");
                auto about = orv::AboutWindowController::createWithWindow(info);
                shown(about->window());
                out.push_back({ "link", measure(drawn(about->urlLabel())) });
            } },
        { "AutostartError",
            [this](auto& out) {
                GeneralPreferencesViewController general(*defaults, nullptr);
                shown(&general);
                auto* error = general.findChild<QLabel*>(QStringLiteral("LoginError"));
                // The error is set by hand rather than provoked, and processEvents lets the label
                // lay out before it is grabbed.
                error->setText(QStringLiteral("The autostart entry could not be written."));
                error->show();
                QApplication::processEvents();
                out.push_back({ "error", measure(drawn(error)) });
            } },
        { "PreferencesHints",
            [this](auto& out) {
                TextPreferencesViewController text(*defaults);
                ShortcutsPreferencesViewController shortcuts(*defaults);
                shown(&text);
                shown(&shortcuts);
                // These labels are found by the start of their text, so a reworded hint breaks the
                // lookup.
                out.push_back({ "indentation note", measure(drawn(labelStartingWith(&text, "Expanded code"))) });
                out.push_back({ "shortcuts hint", measure(drawn(labelStartingWith(&shortcuts, "Click a shortcut"))) });
            } },
        { "CompletionList",
            [](auto& out) {
                QWidget popup;
                // The list is parented to the stack-allocated popup, which deletes it when the
                // lambda returns.
                auto* list = new orv::CompletionViewController(&popup);
                popup.resize(260, 60);
                list->resize(260, 60);
                std::vector<orv::CompletionPtr> completions;
                for (const char* each : { "text", "number" }) {
                    auto completion = std::make_shared<orv::Completion>(QStringLiteral("x"), QString::fromUtf8(each));
                    completion->setLabel(QStringLiteral("type"));
                    completions.push_back(completion);
                }
                list->setCompletions(completions);
                shown(&popup);
                QWidget* rows = list->tableView()->viewport();
                for (int row = 0; row < 2; ++row) {
                    const QRect at = list->tableView()->visualRect(list->tableView()->model()->index(row, 0));
                    // Row 0 is named as the selected row, so its measurements carry a "selected "
                    // prefix.
                    const std::string which = row == 0 ? "selected " : "";
                    // The name is measured in the left half of the row and the type in its
                    // rightmost 70 pixels; for a 260-pixel row, that is pixels 0 to 130 and 190 to
                    // 260.
                    out.push_back({ which + "name", measure(drawn(rows, at.adjusted(0, 0, -at.width() / 2, 0))) });
                    out.push_back({ which + "type", measure(drawn(rows, at.adjusted(at.width() - 70, 0, 0, 0))) });
                }
            } },
        { "ExpanderErrorBox",
            [this](auto& out) {
                // An unknown type in the pattern makes the pane show its error box.
                expander(0, 0)->setPattern(icu::UnicodeString::fromUTF8("a1 ${x:nosuchtype}"));
                const auto editor = editingFirstExpander();
                auto* pane = expanderPane(*editor);
                QFrame* box = pane->errorBox();
                // Waits for the box to reach its full height, so the grab is not of a box that is
                // only partly sized.
                ASSERT_TRUE(QTest::qWaitFor(
                    [box] { return box->height() == ExpanderAndPatternViewController::errorBoxHeight; }, 3000));
                const Measured text = measure(drawn(box));
                out.push_back({ "error", text });
                // The box follows the palette: a dark box on a dark window, as the pages have it.
                const QColor window = pane->palette().color(QPalette::Window);
                // Built by hand: the window colour is the "ink" and the box's ground is the
                // ground, so ratio() measures how far the box stands apart from its window.
                out.push_back({ "box against its window", Measured { window, text.ground } });
            } },
        { "DescriptionCodeAndQuote",
            [this](auto& out) {
                const char* description = "Type `for item in items` first\n> the loop's body follows";
                expander(0, 0)->setExpanderDescription(icu::UnicodeString::fromUTF8(description));
                const auto editor = editingFirstExpander();
                auto* pane = expanderPane(*editor);
                QTextEdit* view = pane->descriptionView();
                const QString text = view->toPlainText();
                ASSERT_EQ(text, QString::fromUtf8(description));
                // The code span runs from just after the first backtick to the next one; the quote
                // starts two characters after '>', skipping "> ".
                const int code = int(text.indexOf(QLatin1Char('`')));
                const int quote = int(text.indexOf(QLatin1Char('>')));
                out.push_back({ "inline code",
                    measure(drawn(view->viewport(), charactersIn(view, code + 1, int(text.indexOf('`', code + 1))))) });
                out.push_back(
                    { "quote", measure(drawn(view->viewport(), charactersIn(view, quote + 2, int(text.size())))) });
            } },
        { "BundleDescriptionExample",
            [this](auto& out) {
                const char* description = "Loops over a list\n> for item in items";
                bundle(0)->setBundleDescription(icu::UnicodeString::fromUTF8(description));
                auto editor = std::make_unique<EditorWindowController>(store(),
                    EditorServices {
                        .alerts = recording->userInterface, .fileDialogs = nullptr, .urlOpener = nullptr });
                editor->setMode(EditorMode::edit);
                editor->select(BundleListElement(bundle(0)));
                shown(editor->window());
                QTextEdit* view = editor->editorTabViewController()->bundleEditor()->descriptionTextView();
                const QString text = view->toPlainText();
                ASSERT_EQ(text, QString::fromUtf8(description));
                // Unlike the quote above, the example line is measured from the '>' itself to the
                // end of the text.
                const int example = int(text.indexOf(QLatin1Char('>')));
                out.push_back({ "example line",
                    measure(drawn(view->viewport(), charactersIn(view, example, int(text.size())))) });
            } },
        { "OutputOptionalBars",
            [this](auto& out) {
                expander(0, 0)->setOutputTemplate(icu::UnicodeString::fromUTF8("<${x}|, more|>"));
                const auto editor = editingFirstExpander();
                auto* pane = expanderPane(*editor);
                QTextEdit* view = pane->outputTextView();
                const QString text = view->toPlainText();
                // The placeholder is one token: the bars come after it.
                const int first = int(text.indexOf(QLatin1Char('|')));
                const int second = int(text.indexOf(QLatin1Char('|'), first + 1));
                // The bar must not be the first character, and the second must follow it, or the
                // three rectangles below would be meaningless.
                ASSERT_GT(first, 0);
                ASSERT_GT(second, first);
                out.push_back(
                    { "opening bar", measure(drawn(view->viewport(), charactersIn(view, first, first + 1))) });
                out.push_back(
                    { "optional text", measure(drawn(view->viewport(), charactersIn(view, first + 1, second))) });
                out.push_back(
                    { "closing bar", measure(drawn(view->viewport(), charactersIn(view, second, second + 1))) });
            } },
    };
    // The light look too, for the texts a light window draws in a grey of their own.
    std::vector<std::pair<std::string, QPalette>> palettes { { "Light", lightPalette } };
    for (const DarkLook& look : looks)
        palettes.emplace_back(look.name, paletteOf(look));
    for (const auto& [lookName, lookPalette] : palettes) {
        // Set before each text's draw, which builds its widgets afresh, so every widget is created
        // under the palette being tested.
        QApplication::setPalette(lookPalette);
        for (const Text& text : texts) {
            SCOPED_TRACE(lookName + " " + text.name);
            std::vector<std::pair<std::string, Measured>> measured;
            text.draw(measured);
            ASSERT_FALSE(measured.empty());
            for (const auto& [part, value] : measured) {
                const std::string colours = value.ink.name().toStdString() + " on " + value.ground.name().toStdString();
                if (part == "box against its window") {
                    // The box must blend with its window, a ratio under 2, rather than stand out
                    // as a light panel.
                    EXPECT_LT(value.ratio(), 2.0) << part << ": " << colours;
                    continue;
                }
                EXPECT_GE(value.ratio(), 4.5) << part << ": " << colours;
                // The strokes as drawn, not only the colour: a text that reads at 4.5:1 as a
                // colour renders lighter. The completion list's small letters are held to their
                // colour alone.
                if (std::string(text.name) != "CompletionList") {
                    EXPECT_GE(value.strokes, 4.5) << part << " renders at " << value.strokes << ": " << colours;
                }
            }
        }
    }
}

TEST_F(DarkContrastTest, TheLanguagesChoosersCurrentRowAndUntickedBoxesReadInEveryLook)
{
    // The style's own light palette, KDE's Breeze colours, Breeze Dark and Adwaita-Dark, with their highlights.
    const DarkLook breeze { "Breeze", QColor(0xef, 0xf0, 0xf1), QColor(0x23, 0x26, 0x29), QColor(0xfc, 0xfc, 0xfc),
        QColor(0x23, 0x26, 0x29), QColor(0xa0, 0xa1, 0xa3), QColor(0x23, 0x26, 0x29, 0x80) };
    // Each entry holds a look, its highlight and its highlighted-text colour; a null look keeps
    // the saved light palette untouched. darkLooks[2] is BreezeDark and darkLooks[1] is
    // AdwaitaDark.
    const std::tuple<const DarkLook*, QColor, QColor> looks[]
        = { { nullptr, {}, {} }, { &breeze, QColor(0x3d, 0xae, 0xe9), QColor(0xfc, 0xfc, 0xfc) },
              { &darkLooks[2], QColor(0x3d, 0xae, 0xe9), QColor(0xef, 0xf0, 0xf1) },
              { &darkLooks[1], QColor(0x15, 0x53, 0x9e), Qt::white } };
    for (const auto& [look, highlight, highlightedText] : looks) {
        SCOPED_TRACE(look ? look->name : "Light");
        QPalette palette = look ? paletteOf(*look) : lightPalette;
        for (const auto group : { QPalette::Active, QPalette::Inactive }) {
            if (look) {
                palette.setColor(group, QPalette::Highlight, highlight);
                palette.setColor(group, QPalette::HighlightedText, highlightedText);
            }
        }
        QApplication::setPalette(palette);
        // Built after the palette is set, so it draws with the colours under test.
        SupportedLanguagesViewController chooser;
        chooser.setExpander(expander(0, 0));
        shown(&chooser);
        QListView* list = chooser.listView();
        // The current row must also be selected, so what is measured is the highlighted row.
        ASSERT_TRUE(list->selectionModel()->isSelected(list->currentIndex()));
        // The language's name, right of its check box.
        QRect row = list->visualRect(list->currentIndex());
        // Skips the indicator width plus 8 pixels, leaving only the language's name in the
        // measured rectangle.
        row.setLeft(row.left() + list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 8);
        const Measured current = measure(drawn(list->viewport(), row));
        EXPECT_GE(current.ratio(), 4.5) << current.ink.name().toStdString() << " on "
                                        << current.ground.name().toStdString();

        // An unticked box stands out from the list at 3:1, as a control must.
        const QModelIndex unticked = list->model()->index(list->model()->rowCount() - 1, 0);
        // The last row is expected to be unticked, and it is scrolled into view before it is
        // grabbed.
        ASSERT_EQ(unticked.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        list->scrollTo(unticked);
        QRect box = list->visualRect(unticked);
        // Starts at the row's left edge and takes the indicator width plus 5 pixels, so the row's
        // text stays out of the grab.
        box.setWidth(list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 5); // the box alone
        const QImage image = drawn(list->viewport(), box).convertToFormat(QImage::Format_RGB32);
        const QColor listGround = list->palette().color(QPalette::Base);
        // Starts at 1, the ratio of a colour to itself, and keeps the strongest pixel; a single
        // pixel of the box's edge at 3:1 against Base is enough to pass.
        double edge = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                edge = std::max(edge, orv::contrastRatio(QColor(image.pixel(x, y)), listGround));
        EXPECT_GE(edge, 3.0) << "the unticked box's edge on " << listGround.name().toStdString();
    }
}

} // namespace
} // namespace quillet
