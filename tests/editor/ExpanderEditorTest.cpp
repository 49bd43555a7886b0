// The expander pane as the user meets it: typing declarations and placeholders, the tokens
// they become, the popovers of the tokens and what closing them writes back, the error
// box and the insert-variable button.

#include "EditorTestSupport.h"
#include "docs/views/QtText.h"
#include "editor/ExpanderAndPatternViewController.h"
#include "editor/FilterChainModel.h"
#include "editor/InputVariableCell.h"
#include "editor/InputVariableViewController.h"
#include "editor/MenuButton.h"
#include "editor/OutputTextViewController.h"
#include "editor/OutputVariableCell.h"
#include "editor/OutputVariableViewController.h"
#include "editor/PatternTextViewController.h"
#include "editor/VariableCell.h"
#include "editor/VariablePopover.h"
#include "editor/VariableTextView.h"
#include "library/Alert.h"
#include "library/Websites.h"
#include "text/UnicodeConversion.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Records every URL passed to it, in call order, instead of opening it.
struct RecordingUrlOpener final : UrlOpener {
    void openUrl(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

class ExpanderEditorTest : public test::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // The test keeps its own reference to the opener so it can read the recorded URLs after
        // the pane has used it.
        urls = std::make_shared<RecordingUrlOpener>();
        // The pane gets the fixture's recording alert interface and no file dialogs.
        pane = std::make_unique<ExpanderAndPatternViewController>(
            store(), EditorServices { .alerts = recording->userInterface, .fileDialogs = nullptr, .urlOpener = urls });
        // A fixed size and an exposed window give the text views a real layout, which token
        // frames, clicks and scroll bars depend on.
        pane->resize(700, 600);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        // The pane edits expander(0, 0), whose pattern starts as "a1 ${x:word}".
        expanderInEdit = expander(0, 0);
        pane->setExpander(expanderInEdit);
    }
    void TearDown() override
    {
        // Closes any popover a failed test left open, before the pane is destroyed.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        pane.reset();
        LibraryFixture::TearDown();
    }

    // Read from the expander rather than the view, so the checks see what the editor wrote back.
    std::string pattern() const { return toUtf8(expanderInEdit->pattern()); }
    std::string outputTemplate() const { return toUtf8(expanderInEdit->outputTemplate()); }

    // The labels of the view's tokens, in the order tokens() returns them.
    static QStringList labels(const VariableTextView& view)
    {
        QStringList result;
        for (const auto& token : view.tokens())
            result.push_back(token.cell->label());
        return result;
    }

    // Focuses the view, then sends the text key by key through its own key handling.
    static void type(VariableTextView* view, const QString& text)
    {
        view->setFocus();
        QTest::keyClicks(view, text);
    }

    // With everything selected, the next typed text replaces the whole text.
    static void selectAll(VariableTextView* view)
    {
        view->setFocus();
        view->selectAll();
    }

    std::shared_ptr<RecordingUrlOpener> urls;
    std::unique_ptr<ExpanderAndPatternViewController> pane;
    CustomExpanderPtr expanderInEdit;
};

TEST_F(ExpanderEditorTest, TypingADeclarationMakesATokenAndKeepsThePatternExact)
{
    VariableTextView* view = pane->patternTextView();
    EXPECT_EQ(labels(*view), QStringList { "x" });
    // The token is one U+FFFC character in the view's text, after the literal "a1 ".
    EXPECT_EQ(view->toPlainText(), QString("a1 ") + QChar(0xFFFC));

    selectAll(view);
    // Typed key by key, the declarations must still reach the pattern character for character.
    type(view, "log ${msg:text=hi} |${lvl:word}|");
    EXPECT_EQ(pattern(), "log ${msg:text=hi} |${lvl:word}|");
    EXPECT_EQ(labels(*view), (QStringList { "msg", "lvl" }));
    const auto tokens = view->tokens();
    ASSERT_EQ(tokens.size(), 2u);
    // The text variable with a default and the word variable get different background colours.
    EXPECT_EQ(tokens[0].cell->backgroundColor(), QColor("#52C0FF"));
    EXPECT_EQ(tokens[1].cell->backgroundColor(), QColor("#bbbbbb"));
    // Editing around the tokens keeps every declaration whole.
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, " ${n:number}");
    EXPECT_EQ(pattern(), "log ${msg:text=hi} |${lvl:word}| ${n:number}");
    EXPECT_EQ(labels(*view).size(), 3);

    // A change made elsewhere shows in the view.
    expanderInEdit->setPattern(u"other ${y:word}");
    EXPECT_EQ(labels(*view), QStringList { "y" });
}

TEST_F(ExpanderEditorTest, ALongPatternLineScrollsSidewaysOnlyAndStaysInSight)
{
    VariableTextView* view = pane->patternTextView();
    expanderInEdit->setPattern(u"for ${item:identifier} in ${sequence:text?}| where ${condition:text?}|"
                               u"${last:word}|${more:text?=}${close:enum(),\",\"])}| ${count:number} and more words");
    // Flushes posted events so the layout and scroll bars reflect the new pattern before they are
    // checked.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
    // One line: no vertical scroll bar beside it, and the line itself in full view.
    EXPECT_FALSE(view->verticalScrollBar()->isVisible())
        << "text " << view->document()->size().height() << " high in " << view->viewport()->height();
    // The cursor rectangle at position 0 gives the line's vertical extent.
    QTextCursor start(view->document());
    const QRect line = view->cursorRect(start);
    EXPECT_TRUE(view->viewport()->rect().contains(line))
        << line.top() << ".." << line.bottom() << " in " << view->viewport()->height();
}

TEST_F(ExpanderEditorTest, TheErrorBoxShowsTheEnginesErrorAndClosesWhenFixed)
{
    EXPECT_FALSE(pane->hasErrors());
    VariableTextView* view = pane->patternTextView();
    selectAll(view);
    // Declaring x twice makes the expander report an error.
    type(view, "a ${x:word} ${x:word}");
    ASSERT_TRUE(expanderInEdit->errors().has_value());
    EXPECT_TRUE(pane->hasErrors());
    // The label shows the error message text unchanged.
    EXPECT_EQ(pane->errorLabel()->text(), qtString(*expanderInEdit->errors()));
    // The box slides open: a busy machine may take longer than the animation.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pane->errorBox()->maximumHeight() == ExpanderAndPatternViewController::errorBoxHeight; }, 5000))
        << pane->errorBox()->maximumHeight();

    // One Backspace at the end must be enough to end the duplicate and the error.
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_FALSE(expanderInEdit->errors().has_value()) << pattern();
    EXPECT_FALSE(pane->hasErrors());
    // The box must collapse to zero height within 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->errorBox()->maximumHeight() == 0; }, 5000))
        << pane->errorBox()->maximumHeight();
}

TEST_F(ExpanderEditorTest, ClosingATokensPopoverWritesTheLastValidDeclarationBack)
{
    VariableTextView* view = pane->patternTextView();
    selectAll(view);
    // One number variable with a default, between literal words.
    type(view, "go ${count:number=1} now");
    auto tokens = view->tokens();
    ASSERT_EQ(tokens.size(), 1u);
    // A click on the token opens its editor, loaded from the declaration.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tokens[0].frame.center().toPoint());
    ASSERT_TRUE(VariablePopover::isAnyOpen());
    // A pattern token's cell is an InputVariableCell, which owns the popover's editor.
    auto* cell = dynamic_cast<InputVariableCell*>(tokens[0].cell);
    ASSERT_NE(cell, nullptr);
    InputVariableViewController* editor = cell->inputVariableViewController();
    EXPECT_EQ(editor->kindChooser()->currentText(), "Number");
    EXPECT_EQ(editor->nameField()->text(), "count");
    // A second token click while it is open opens nothing.
    EXPECT_FALSE(cell->trackMouse(tokens[0].frame, view));

    // A name the user is done with is the variable's; one still being typed is not.
    editor->nameField()->setText("total");
    // Emitting editingFinished commits "total". "to tal" is then set without that signal, so it
    // counts as still being typed.
    Q_EMIT editor->nameField()->editingFinished();
    editor->nameField()->setText("to tal");
    // Closing writes back the last committed name, not the field's current text.
    QApplication::activePopupWidget()->close();
    EXPECT_FALSE(VariablePopover::isAnyOpen());
    EXPECT_EQ(pattern(), "go ${total:number=1} now");
    EXPECT_EQ(labels(*view), QStringList { "total" });
}

TEST_F(ExpanderEditorTest, InsertingAVariableNamesItAfterTheSelectionAndOpensItsPopover)
{
    VariableTextView* view = pane->patternTextView();
    selectAll(view);
    type(view, "say a b c!");
    QTextCursor cursor = view->textCursor();
    // Selects positions 4 to 10, "a b c!": the blanks become underscores and the '!' is left out
    // of the name a_b_c.
    cursor.setPosition(4);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    EXPECT_EQ(pane->insertVariableButtonState(), ExpanderAndPatternViewController::InsertVariableButtonState::enabled);
    QTest::mouseClick(pane->addVariableButton(), Qt::LeftButton);
    EXPECT_EQ(pattern(), "say ${a_b_c:word}");
    EXPECT_EQ(labels(*view), QStringList { "a_b_c" });
    // The popover is not open right after the click.
    EXPECT_FALSE(VariablePopover::isAnyOpen());
    // It opens after popoverDelay, which is waited for with 5 seconds of slack.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return VariablePopover::isAnyOpen(); }, PatternTextViewController::popoverDelay + 5000));
}

TEST_F(ExpanderEditorTest, APopoverWritesOnceWhenItClosesAndNeverANameStillBeingTyped)
{
    struct TypingCase {
        const char* name;
        bool inPattern; // else in the output template
        QString typed; // typed into the name; "\n" presses Return
        std::string expected; // the pattern, resp. the template, once the popover has closed
        // How many library saves closing the popover must cause: one for a changed valid name,
        // otherwise none.
        std::size_t saves;
    };
    const TypingCase cases[] = {
        { "AnInvalidNameLeavesTheDeclaration", true, "9 x", "go ${msg:text=hi} now", 0 },
        { "AValidNameIsWrittenOnClose", true, "total", "go ${total:text=hi} now", 1 },
        { "ReturnAcceptsANameThatLaterKeysSpoil", true, "total\n x", "go ${total:text=hi} now", 1 },
        { "ClosingUnchangedWritesNothing", true, "msg", "go ${msg:text=hi} now", 0 },
        { "AnInvalidPlaceholderNameLeavesIt", false, "9 x", "<${msg.uppercase}>", 0 },
        { "AValidPlaceholderNameIsWrittenOnClose", false, "total", "<${total.uppercase}>", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both texts are reset for each case, so every case starts from the same single token.
        expanderInEdit->setPattern(u"go ${msg:text=hi} now");
        expanderInEdit->setOutputTemplate(u"<${msg.uppercase}>");
        VariableTextView* view = c.inPattern ? pane->patternTextView() : pane->outputTextView();
        const auto text = [&] { return c.inPattern ? pattern() : outputTemplate(); };
        // Baselines for the checks made after each key.
        const std::string before = text();
        const std::size_t savesBefore = saveCount();
        const auto tokens = view->tokens();
        ASSERT_EQ(tokens.size(), 1u);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tokens[0].frame.center().toPoint());
        ASSERT_TRUE(VariablePopover::isAnyOpen());
        // The name is a line edit, or the line of an editable combo box.
        QWidget* focus = QApplication::focusWidget();
        auto* combo = qobject_cast<QComboBox*>(focus);
        // When the combo box has the focus, typing goes into its line edit, which is used for
        // selectAll.
        QLineEdit* field = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(focus);
        ASSERT_NE(field, nullptr) << "the popover opens with the caret in the name";
        // Selected so that typing replaces the old name.
        field->selectAll();
        // One key at a time, so the checks below run after every key.
        for (const QChar key : c.typed) {
            // A newline in typed is pressed as Return instead.
            if (key == u'\n')
                QTest::keyClick(focus, Qt::Key_Return);
            else
                QTest::keyClicks(focus, QString(key));
            EXPECT_EQ(text(), before) << "nothing is written while the popover is open";
            EXPECT_EQ(saveCount(), savesBefore);
        }
        QApplication::activePopupWidget()->close();
        EXPECT_FALSE(VariablePopover::isAnyOpen());
        EXPECT_EQ(text(), c.expected);
        // The count of saves made since the snapshot, compared exactly.
        EXPECT_EQ(saveCount() - savesBefore, c.saves);
    }
}

/// What a screen reader calls the control with the focus: the box of a combo box's line.
QString focusedControl()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && qobject_cast<QComboBox*>(focus->parentWidget()))
        focus = focus->parentWidget();
    return !focus                           ? QStringLiteral("<none>")
        : focus->accessibleName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                            : focus->accessibleName();
}

TEST_F(ExpanderEditorTest, TabAndShiftTabGoThroughEveryControlOfEachPopoverInTurn)
{
    struct TabCase {
        const char* name;
        bool inPattern; // else in the output template
        const char16_t* text;
        /// From the control the popover opens on, Tab after Tab, until it comes round again.
        QStringList forward;
    };
    // The kinds without a list of values share these three controls.
    const QStringList simple { "Variable name", "Default value", "Variable type" };
    const TabCase cases[] = {
        { "Text", true, u"go ${v:text=hi}", simple },
        { "LazyText", true, u"go ${v:text?}", simple },
        { "Number", true, u"go ${v:number=1}", simple },
        { "Word", true, u"go ${v:word}", simple },
        { "Identifier", true, u"go ${v:identifier}", simple },
        { "Switch", true, u"go ${v:switch(a:b)}",
            { "Variable name", "Cases", "Add case", "Remove case", "Default value", "Variable type" } },
        { "Enum", true, u"go ${v:enum(a,b)}",
            { "Variable name", "Elements", "Add element", "Remove element", "Default value", "Variable type" } },
        { "Expander", true, u"go ${v:exp}", { "Variable name", "Embedded expander", "Variable type" } },
        { "OutputVariable", false, u"<${v.uppercase}>", { "Variable name", "Filters", "Add filter", "Remove filter" } },
        // An empty list of filters would take the keyboard and show nothing.
        { "OutputVariableWithoutFilters", false, u"<${v}>", { "Variable name", "Add filter", "Remove filter" } },
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The text under test gets the case's declaration, and the other gets a plain v, so
        // pattern and template agree on v.
        expanderInEdit->setPattern(c.inPattern ? icu::UnicodeString(c.text) : icu::UnicodeString(u"go ${v:word}"));
        expanderInEdit->setOutputTemplate(c.inPattern ? icu::UnicodeString(u"<${v}>") : icu::UnicodeString(c.text));
        VariableTextView* view = c.inPattern ? pane->patternTextView() : pane->outputTextView();
        ASSERT_EQ(view->tokens().size(), 1u);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->tokens()[0].frame.center().toPoint());
        ASSERT_TRUE(VariablePopover::isAnyOpen());
        // Starts from the control the popover focused when it opened.
        QStringList forward { focusedControl() };
        // At most 12 Tabs. The walk stops when focus returns to the first control, so a cycle that
        // never closes fails the comparison.
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (focusedControl() == forward.front())
                break;
            forward.push_back(focusedControl());
        }
        EXPECT_EQ(forward.join(" > ").toStdString(), c.forward.join(" > ").toStdString());
        // Shift+Tab goes the same way back.
        QStringList backward { focusedControl() };
        QStringList expectedBack { c.forward.front() };
        // Shift+Tab from the first control visits forward's entries from the last down to the
        // second. Example: forward A, B, C gives back A, C, B.
        for (qsizetype i = c.forward.size() - 1; i > 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward.push_back(focusedControl());
            expectedBack.push_back(c.forward[i]);
        }
        EXPECT_EQ(backward.join(" < ").toStdString(), expectedBack.join(" < ").toStdString());
        QApplication::activePopupWidget()->close();
    }
}

TEST_F(ExpanderEditorTest, ANewVariableKeepsTheKindAndTheNameItWasGiven)
{
    // Each kind chosen for a new variable named "tv", read back from the library file once the
    // popover has closed; a kind still missing its values is kept without them.
    const std::pair<QString, std::string> kinds[] = { { "Text", "${tv:text}" }, { "Text (lazy)", "${tv:text?}" },
        { "Number", "${tv:number}" }, { "Word", "${tv:word}" }, { "Identifier", "${tv:identifier}" },
        { "Switch", "${tv:switch}" }, { "Expander", "${tv:exp}" }, { "Enum", "${tv:enum}" } };
    // Read from the saved library, so it checks what was stored, not just the model.
    const auto savedPattern
        = [this] { return savedLibrary()["bundles"][0]["expanders"][0]["pattern"].get<std::string>(); };
    // The popover's content when the active popup is a VariablePopover holding an input variable
    // editor; otherwise null.
    const auto openEditor = [] {
        auto* popover = qobject_cast<VariablePopover*>(QApplication::activePopupWidget());
        return popover ? qobject_cast<InputVariableViewController*>(popover->content()) : nullptr;
    };
    for (const auto& [kind, declaration] : kinds) {
        SCOPED_TRACE(kind.toStdString());
        // Each kind starts from "go " with no variable.
        expanderInEdit->setPattern(u"go ");
        VariableTextView* view = pane->patternTextView();
        // The caret at the end makes the new variable go after "go ".
        view->moveCursor(QTextCursor::End);
        view->setFocus();
        QTest::mouseClick(pane->addVariableButton(), Qt::LeftButton);
        // The popover opens after a delay; waits up to 5 seconds for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return openEditor() != nullptr; }, 5000));
        InputVariableViewController* editor = openEditor();
        QTest::keyClicks(editor->nameField(), "tv");
        // The kind is chosen by its displayed text.
        editor->kindChooser()->setCurrentIndex(editor->kindChooser()->findText(kind));
        QApplication::activePopupWidget()->close();
        EXPECT_EQ(savedPattern(), "go " + declaration);

        // Opened again, it shows what is stored.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->tokens().at(0).frame.center().toPoint());
        ASSERT_NE(editor = openEditor(), nullptr);
        // Kind and name are checked as one string, for example "Numbertv".
        EXPECT_EQ(editor->kindChooser()->currentText() + editor->nameField()->text(), kind + "tv");
        QApplication::activePopupWidget()->close();
        // Closing without changes keeps the stored declaration.
        EXPECT_EQ(savedPattern(), "go " + declaration);
    }
}

TEST_F(ExpanderEditorTest, APopoverOpensOnWhatIsStoredAfterAKindChangeLeftBehind)
{
    expanderInEdit->setPattern(u"go ${tv:text=abc}");
    auto* cell = dynamic_cast<InputVariableCell*>(pane->patternTextView()->tokens().at(0).cell);
    // Each pass abandons a kind change with Escape; the second pass checks that the first change
    // was not kept.
    for (const QString kind : { "Enum", "Text" }) {
        SCOPED_TRACE(kind.toStdString());
        // show opens the popover directly, anchored on a 1×1 rectangle.
        cell->show(QRectF(0, 0, 1, 1), pane->patternTextView());
        InputVariableViewController* editor = cell->inputVariableViewController();
        EXPECT_EQ(editor->kindChooser()->currentText(), "Text") << "the kind stored";
        EXPECT_EQ(editor->defaultValueField()->text(), "abc");
        // A valid stored declaration shows no error.
        EXPECT_FALSE(editor->errorLabel()->isVisibleTo(editor));
        editor->kindChooser()->setCurrentIndex(editor->kindChooser()->findText(kind));
        // Escape closes the popover without writing the changed kind.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(pattern(), "go ${tv:text=abc}");
    }
}

TEST_F(ExpanderEditorTest, PlaceholderTokensEditTheirFilterChain)
{
    VariableTextView* view = pane->outputTextView();
    selectAll(view);
    // A placeholder with two filters and one without any.
    type(view, "<${x.uppercase.md5}> |${x}|");
    EXPECT_EQ(outputTemplate(), "<${x.uppercase.md5}> |${x}|");
    auto tokens = view->tokens();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].cell->label(), "x");
    EXPECT_EQ(tokens[0].cell->backgroundColor(), QColor("#52C0FF"));
    EXPECT_EQ(tokens[1].cell->backgroundColor(), QColor("#bbbbbb"));

    auto* cell = dynamic_cast<OutputVariableCell*>(tokens[0].cell);
    ASSERT_NE(cell, nullptr);
    // The cell offers the pattern's input variable names, here only x.
    EXPECT_EQ(cell->inputVariableNames(), QStringList { "x" });
    cell->show(tokens[0].frame, view);
    OutputVariableViewController* editor = cell->outputVariableViewController();
    FilterChainModel& model = *editor->filterModel();
    // The two filters, uppercase then md5.
    ASSERT_EQ(model.rowCount(), 2);
    // Moves the md5 row to row 0 through the model's drag-and-drop calls, as a drag in the list
    // would.
    std::unique_ptr<QMimeData> drag(model.mimeData({ model.index(1) }));
    ASSERT_TRUE(model.dropMimeData(drag.get(), Qt::MoveAction, 0, 0, {}));
    // Ends the drag state so the reordered chain counts as finished.
    editor->state().endDrag();
    QApplication::activePopupWidget()->close();
    // Closing the popover writes the reordered chain into the template.
    EXPECT_EQ(outputTemplate(), "<${x.md5.uppercase}> |${x}|");
}

TEST_F(ExpanderEditorTest, TheInsertVariableButtonFollowsTheFocus)
{
    using State = ExpanderAndPatternViewController::InsertVariableButtonState;
    // A one-line field has nothing a variable could be inserted into.
    pane->nameField()->setFocus();
    EXPECT_EQ(pane->insertVariableButtonState(), State::disabled);
    EXPECT_FALSE(pane->addVariableButton()->isEnabled());
    pane->outputTextView()->setFocus();
    // In the output view, the button offers a menu of the input variables.
    EXPECT_EQ(pane->insertVariableButtonState(), State::enabledWithMenu);
    EXPECT_TRUE(pane->addVariableButton()->canShowMenu());
    // One entry, for the pattern's only variable x.
    ASSERT_EQ(pane->outputTextViewController()->insertVariableMenu()->actions().size(), 1);

    // Choosing a variable from the menu inserts its placeholder at the selection.
    selectAll(pane->outputTextView());
    pane->outputTextViewController()->insertVariableMenu()->actions().front()->trigger();
    // The inserted placeholder replaces the whole selected template.
    EXPECT_EQ(outputTemplate(), "${x}");

    // With no input variable, the button says so.
    expanderInEdit->setPattern(u"plain");
    pane->outputTextView()->setFocus();
    // With nothing to insert, addVariable raises one alert.
    pane->addVariable();
    ASSERT_EQ(recording->userInterface->alerts.size(), 1u);
    EXPECT_EQ(toUtf8(recording->userInterface->alerts.front().messageText), "No input variable defined");

    // openHelp goes through the opener given in SetUp.
    pane->openHelp();
    ASSERT_EQ(urls->opened.size(), 1u);
    EXPECT_EQ(urls->opened.front().toString().toStdString(), Websites::language()) << "the build's web host";
}

TEST_F(ExpanderEditorTest, TheKeyboardReachesTheButtonsAndLeavesTheTextViews)
{
    using State = ExpanderAndPatternViewController::InsertVariableButtonState;
    // Tab never types into the one-line pattern: it moves on.
    const std::string before = pattern();
    pane->patternTextView()->setFocus();
    QTest::keyClick(pane->patternTextView(), Qt::Key_Tab);
    EXPECT_EQ(pattern(), before);
    EXPECT_FALSE(pane->patternTextView()->hasFocus());

    // Ctrl+Tab leaves the output view for the Insert Variable button, which then acts for
    // the output view; the help button takes the focus too.
    pane->outputTextView()->setFocus();
    QWidget* focus = pane->outputTextView();
    // At most 10 Ctrl+Tab presses, each sent to the widget that then has the focus.
    for (int step = 0; step < 10 && focus != pane->addVariableButton(); ++step) {
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
        focus = QApplication::focusWidget();
    }
    ASSERT_EQ(focus, pane->addVariableButton());
    EXPECT_EQ(pane->insertVariableButtonState(), State::enabledWithMenu);
    // Space on the focused button must pop the menu up exactly once.
    QSignalSpy popped(pane->addVariableButton(), &MenuButton::aboutToPopUpMenu);
    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_EQ(popped.size(), 1);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // The help button is found by its "?" text and must accept Tab focus.
    const auto helpButtons = pane->findChildren<QToolButton*>();
    EXPECT_TRUE(std::any_of(helpButtons.begin(), helpButtons.end(), [](QToolButton* button) {
        return button->text() == QStringLiteral("?") && button->focusPolicy() & Qt::TabFocus;
    }));
}

// Each completion for the line as "label:completion", for example "filter:uppercase".
QStringList offered(orv::OrvTextView& view, const QString& line)
{
    QStringList result;
    for (const auto& completion : view.completionController().completions(line))
        result.push_back(completion->label() + ":" + completion->completion());
    return result;
}

TEST_F(ExpanderEditorTest, CompletionsMenusAndFieldsFollowTheExpander)
{
    // The pattern offers the type keywords after "${name:" and the identified expanders after "exp(".
    EXPECT_EQ(offered(*pane->patternTextView(), "a ${x:").filter(QRegularExpression("^type:")).size(), 8);
    const QStringList expanders = offered(*pane->patternTextView(), "a ${x:exp(");
    EXPECT_TRUE(expanders.filter(QRegularExpression("^expander:")).isEmpty()); // the library has no identifiers

    // Eleven input variables: the output offers their names and the first nine get shortcuts.
    QString declarations;
    // Builds " ${v1:word}" through " ${v11:word}".
    for (int i = 1; i <= 11; ++i)
        declarations += QString(" ${v%1:word}").arg(i);
    expanderInEdit->setPattern(icuString("p" + declarations));
    pane->outputTextView()->setFocus();
    EXPECT_EQ(offered(*pane->outputTextView(), "${").size(), 11);
    EXPECT_TRUE(offered(*pane->outputTextView(), "${v1.").contains("filter:uppercase"));
    const auto items = pane->outputTextViewController()->insertVariableMenu()->actions();
    ASSERT_EQ(items.size(), 11);
    // Ctrl+Meta+Alt with 1 to 9 go to the first nine items; the tenth and eleventh get none.
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::META | Qt::ALT | Qt::Key_1));
    EXPECT_EQ(items[8]->shortcut(), QKeySequence(Qt::CTRL | Qt::META | Qt::ALT | Qt::Key_9));
    EXPECT_TRUE(items[9]->shortcut().isEmpty());
    EXPECT_TRUE(pane->outputTextViewController()->insertVariableMenuItem()->isEnabled());
    // An unknown kind makes the pattern invalid, which disables the menu item.
    expanderInEdit->setPattern(u"${broken:nosuchkind}");
    EXPECT_FALSE(pane->outputTextViewController()->insertVariableMenuItem()->isEnabled());

    // The fields write into the expander.
    pane->nameField()->setText("Renamed");
    // setText does not emit textEdited, so the signal is emitted by hand, as typing would emit it.
    Q_EMIT pane->nameField()->textEdited("Renamed");
    pane->identifierField()->setText("my.id");
    Q_EMIT pane->identifierField()->textEdited("my.id");
    // No signal is emitted by hand here, so the description is written on a plain text change.
    pane->descriptionView()->setPlainText("About *it*");
    pane->enabledCheckBox()->setChecked(false);
    EXPECT_EQ(toUtf8(expanderInEdit->name()), "Renamed");
    EXPECT_EQ(toUtf8(expanderInEdit->identifier()), "my.id");
    EXPECT_EQ(toUtf8(expanderInEdit->expanderDescription()), "About *it*");
    EXPECT_FALSE(expanderInEdit->isEnabled());
}

TEST_F(ExpanderEditorTest, APressInsideTheSelectionStartsANewOneInsteadOfDragging)
{
    VariableTextView* view = pane->patternTextView();
    selectAll(view);
    ASSERT_TRUE(view->textCursor().hasSelection());
    // 30 pixels left of the caret at the selection's end, on the selected text.
    const QPoint inside = view->cursorRect(view->textCursor()).center() - QPoint(30, 0);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, inside);
    QTest::mouseMove(view->viewport(), inside + QPoint(40, 0));
    // A 40-pixel press, drag and release inside the selection. The pattern stays as it was, and
    // the new selection does not start at 0.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, inside + QPoint(40, 0));
    EXPECT_EQ(pattern(), "a1 ${x:word}");
    EXPECT_NE(view->textCursor().selectionStart(), 0);
}

TEST(VariableCell, GeometryFollowsTheLabel)
{
    VariableCell cell(QStringLiteral("name"));
    QFont font;
    font.setPixelSize(12);
    cell.setFont(font);
    const QSizeF label = cell.labelSize();
    // The cell is the label plus 13 pixels in width and 2 in height.
    EXPECT_DOUBLE_EQ(cell.cellSize().width(), label.width() + 13);
    EXPECT_DOUBLE_EQ(cell.cellSize().height(), label.height() + 2);
    // Half of the extra height over the 12-pixel font, plus an offset that starts at 2. Example: a
    // 14-pixel label gives (16 - 12) * 0.5 + 2 = 4.
    EXPECT_DOUBLE_EQ(cell.baselineDistance(), (label.height() + 2 - 12) * 0.5 + 2.0);
    cell.setAdditionalBaselineOffset(0);
    // A zero offset leaves only the centred part, and the width does not change.
    EXPECT_DOUBLE_EQ(cell.baselineDistance(), (label.height() + 2 - 12) * 0.5);
    EXPECT_DOUBLE_EQ(cell.cellSize().width(), label.width() + 13);
}

} // namespace
} // namespace quillet
