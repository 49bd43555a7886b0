// The two variable editors as the user drives them: kind chooser, fields, tables, the
// embedded expander chooser, the filter menu and row dragging.

#include "docs/views/QtText.h"
#include "editor/FilterChainModel.h"
#include "editor/InputVariableViewController.h"
#include "editor/OutputVariableViewController.h"
#include "expansion/ExpanderController.h"
#include "expansion/Filter.h"
#include "expansion/FilterStore.h"
#include "support/FakeExpander.h"
#include "text/UnicodeConversion.h"
#include "variables/VariableFactory.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace quillet {
namespace {

std::string writtenBack(const InputVariableViewController& editor)
{
    const auto declaration = const_cast<InputVariableViewController&>(editor).state().declarationToWriteBack();
    return declaration ? toUtf8(*declaration) : std::string("<none>");
}

class InputVariableViewControllerTest : public ::testing::Test {
protected:
    // The library holds two fake expanders, "inner" and "other". The editor's lambda captures this
    // and reads the member on each call. library is declared before editor, so it is built first.
    InputVariableViewControllerTest()
        : library { test::FakeExpander::make(u"inner", u"in${w:word}"),
            test::FakeExpander::make(u"other", u"ot${w:word}") }
        , editor([this] { return library; })
    {
        // Shown so that isVisible() reflects which boxes the current kind reveals.
        editor.show();
    }

    void load(const icu::UnicodeString& declaration)
    {
        // Each load builds a fresh controller over the library and hands it to the editor along
        // with the parsed variable.
        auto controller = std::make_shared<ExpanderController>(library);
        editor.setVariable(VariableFactory().parseVariable(declaration, nullptr, *controller), controller);
    }

    std::vector<ExpanderPtr> library;
    InputVariableViewController editor;
};

TEST_F(InputVariableViewControllerTest, TheWidgetsShowAndEditEveryPartOfTheVariable)
{
    load(u"${count:number=1}");
    EXPECT_EQ(editor.kindChooser()->currentText(), "Number");
    EXPECT_EQ(editor.nameField()->text(), "count");
    EXPECT_EQ(editor.defaultValueField()->text(), "1");
    EXPECT_TRUE(editor.defaultValueBox()->isVisible());
    EXPECT_FALSE(editor.keyValueBox()->isVisible());
    EXPECT_FALSE(editor.valueBox()->isVisible());
    EXPECT_FALSE(editor.textBox()->isVisible());
    EXPECT_FALSE(editor.selectableValueBox()->isVisible());
    EXPECT_FALSE(editor.errorLabel()->isVisible());

    // Typing: a character the name may not hold shows the message and keeps the last valid name.
    editor.nameField()->setFocus();
    // This makes "count-x", which has a character a name may not hold. Return commits it, so the
    // error shows and the old name stays.
    QTest::keyClicks(editor.nameField(), "-x");
    QTest::keyClick(editor.nameField(), Qt::Key_Return);
    EXPECT_TRUE(editor.errorLabel()->isVisible());
    EXPECT_EQ(editor.errorLabel()->text(), "Name may consists of letters, numbers and _ character.");
    EXPECT_EQ(writtenBack(editor), "${count:number=1}");
    editor.nameField()->selectAll();
    QTest::keyClicks(editor.nameField(), "total");
    QTest::keyClick(editor.nameField(), Qt::Key_Return);
    EXPECT_FALSE(editor.errorLabel()->isVisible());
    EXPECT_EQ(writtenBack(editor), "${total:number=1}");

    // The kind chooser: switch cases are typed into the table.
    editor.kindChooser()->setCurrentIndex(editor.kindChooser()->findText("Switch"));
    EXPECT_TRUE(editor.keyValueBox()->isVisible());
    // The row is added through the state rather than the button, giving the table one row whose
    // key and value cells are then filled.
    editor.state().addKeyValue();
    ASSERT_EQ(editor.keyValueTable()->rowCount(), 1);
    editor.keyValueTable()->item(0, 0)->setText("1");
    editor.keyValueTable()->item(0, 1)->setText("one");
    // The default "=1" from the number kind is carried over to the switch.
    EXPECT_EQ(writtenBack(editor), "${total:switch(1:one)=1}");

    // The expander kind offers the library's expanders; choosing one embeds it.
    editor.kindChooser()->setCurrentIndex(editor.kindChooser()->findText("Expander"));
    EXPECT_TRUE(editor.selectableValueBox()->isVisible());
    EXPECT_FALSE(editor.defaultValueBox()->isVisible());
    ASSERT_EQ(editor.expanderChooser()->count(), 2);
    editor.expanderChooser()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated in Qt, since that signal is reserved for user
    // choices, so it is emitted by hand to embed the expander.
    Q_EMIT editor.expanderChooser()->activated(1);
    // The expander kind takes no default, so "=1" is dropped from the declaration.
    EXPECT_EQ(writtenBack(editor), "${total:exp(other)}");

    // Back to Switch: the case typed earlier is still there.
    editor.kindChooser()->setCurrentIndex(editor.kindChooser()->findText("Switch"));
    EXPECT_EQ(editor.keyValueTable()->item(0, 1)->text(), "one");
    EXPECT_EQ(writtenBack(editor), "${total:switch(1:one)=1}");

    // A name still being typed counts once another part changes, and stays in its field.
    editor.nameField()->selectAll();
    QTest::keyClicks(editor.nameField(), "sum");
    // Without Return the typed "sum" is not committed yet, so the declaration still uses "total".
    EXPECT_EQ(writtenBack(editor), "${total:switch(1:one)=1}");
    editor.kindChooser()->setCurrentIndex(editor.kindChooser()->findText("Text"));
    EXPECT_EQ(editor.nameField()->text(), "sum");
    EXPECT_EQ(writtenBack(editor), "${sum:text=1}");
}

/// The first node named `name` in the accessibility tree under `node`.
QAccessibleInterface* findInTree(QAccessibleInterface* node, const QString& name, int depth = 0)
{
    // Searches depth-first, checking each node before its children. Recursion stops below depth
    // 12, and a null node yields nullptr.
    if (!node || depth > 12)
        return nullptr;
    if (node->text(QAccessible::Name) == name)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* found = findInTree(node->child(i), name, depth + 1))
            return found;
    return nullptr;
}

TEST_F(InputVariableViewControllerTest, TheErrorIsInTheAccessibilityTreeAsAnAlertNamedByItsMessage)
{
    load(u"${count:number=1}");
    editor.defaultValueField()->setFocus();
    editor.defaultValueField()->setText("many");
    // setText does not emit editingFinished, so the test emits it to make the editor check "many".
    Q_EMIT editor.defaultValueField()->editingFinished();
    const QString message = "Default value must be a number.";
    ASSERT_EQ(editor.errorLabel()->text(), message);
    QAccessibleInterface* error = findInTree(QAccessible::queryAccessibleInterface(&editor), message);
    ASSERT_NE(error, nullptr) << "the message is in the tree";
    EXPECT_EQ(error->object(), editor.errorLabel());
    EXPECT_EQ(error->role(), QAccessible::AlertMessage);
    EXPECT_EQ(error->text(QAccessible::Description), "Error");
}

TEST_F(InputVariableViewControllerTest, TheEmbeddedExpanderChooserIsLabelledByItsTitle)
{
    // On Linux a combo box's accessible name is its choice: the title names it through the
    // label relation, as a screen reader reads it.
    load(u"${e:exp(other)}");
    QAccessibleInterface* chooser = QAccessible::queryAccessibleInterface(editor.expanderChooser());
    ASSERT_NE(chooser, nullptr);
    const auto labels = chooser->relations(QAccessible::Label);
    // Exactly one label relation is expected, and its target is the title "Expander".
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), "Expander");
}

TEST_F(InputVariableViewControllerTest, EnumElementsAreEditedInTheirTable)
{
    load(u"${g:enum(a,b)=b}");
    EXPECT_TRUE(editor.valueBox()->isVisible());
    ASSERT_EQ(editor.valueTable()->rowCount(), 2);
    editor.valueTable()->item(0, 0)->setText("c");
    EXPECT_EQ(writtenBack(editor), "${g:enum(c,b)=b}");
    // Emptying an element is refused: the message shows and the declaration keeps "c,b".
    editor.valueTable()->item(1, 0)->setText("");
    EXPECT_EQ(editor.errorLabel()->text(), "Values cannot be empty.");
    EXPECT_EQ(writtenBack(editor), "${g:enum(c,b)=b}");
}

// Finds the first tool button under editor, at any depth, whose accessible name matches, or
// returns nullptr.
QToolButton* buttonNamed(const QWidget& editor, const QString& accessibleName)
{
    for (auto* button : editor.findChildren<QToolButton*>()) {
        if (button->accessibleName() == accessibleName)
            return button;
    }
    return nullptr;
}

TEST_F(InputVariableViewControllerTest, TheMinusButtonRemovesTheRowThePlusButtonJustAdded)
{
    struct Case {
        bool removeAfterwards;
        const char* expected;
    };
    // Both cases load the same switch; "down:" has an empty value because only the key is typed.
    const Case cases[] = {
        { false, "${b:switch(to:..<,through:...,down:)}" },
        { true, "${b:switch(to:..<,through:...)}" },
    };
    // The window must be active so that focus moves. The keystrokes below go to whatever
    // QApplication::focusWidget() returns.
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removeAfterwards ? "removed" : "kept");
        load(u"${b:switch(to:..<,through:...)}");
        // The row the user was on before.
        editor.keyValueTable()->setCurrentCell(1, 0);
        QToolButton* add = buttonNamed(editor, QStringLiteral("Add case"));
        ASSERT_NE(add, nullptr);
        // The click is expected to open an editor in the new row's key cell and give it focus.
        add->click();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("down"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents(); // the table commits the typed text once back in the loop
        // The new row must be current so that the minus button removes it rather than row 1, which
        // was current before.
        EXPECT_EQ(editor.keyValueTable()->currentRow(), 2);
        if (c.removeAfterwards) {
            QToolButton* remove = buttonNamed(editor, QStringLiteral("Remove case"));
            ASSERT_NE(remove, nullptr);
            remove->click();
        }
        EXPECT_EQ(writtenBack(editor), c.expected);
    }
}

// Maps filters to their ids, keeping the chain's order.
std::vector<std::string> keywords(const std::vector<const Filter*>& filters)
{
    std::vector<std::string> result;
    for (const Filter* filter : filters)
        result.push_back(toUtf8(filter->id()));
    return result;
}

// Matches an action by its tooltip, which the test expects to equal the filter's keyword. Returns
// nullptr when no action matches.
QAction* menuAction(QMenu* menu, const icu::UnicodeString& keyword)
{
    for (QAction* action : menu->actions()) {
        if (action->toolTip() == qtString(keyword))
            return action;
    }
    return nullptr;
}

TEST(OutputVariableViewControllerTest, AFilterChainEditedInTheEditorReadsBackInOrder)
{
    OutputVariableViewController editor;
    editor.setVariables({ "name", "other" });
    editor.show();
    auto& store = FilterStore::shared();
    editor.setVariable(std::make_shared<OutputVariable>(
        u"name", std::vector<const Filter*> { &store.filter(u"uppercase"), &store.filter(u"md5") }));
    EXPECT_EQ(editor.nameField()->currentText(), "name");
    EXPECT_EQ(editor.nameField()->count(), 2);
    FilterChainModel& model = *editor.filterModel();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0)).toString(), qtString(store.filter(u"uppercase").name()));
    // The menu offers one action per filter in the shared store.
    ASSERT_EQ(editor.addFilterMenu()->actions().size(), static_cast<qsizetype>(store.allFilters().size()));

    // Add a filter from the menu, then drag the last row into the gap above the first.
    menuAction(editor.addFilterMenu(), u"lowercase")->trigger();
    ASSERT_EQ(model.rowCount(), 3);
    std::unique_ptr<QMimeData> drag(model.mimeData({ model.index(2) }));
    ASSERT_TRUE(drag);
    // The drag payload names the dragged row, 2, under the editor's own format.
    EXPECT_EQ(drag->data("com.orvanta.Quillet.Filter"), "2");
    // Dropping onto an item (row -1 with a valid parent) is refused. So is dropping at row 2, the
    // gap the dragged row already fills.
    EXPECT_FALSE(model.canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, model.index(0)));
    EXPECT_FALSE(model.canDropMimeData(drag.get(), Qt::MoveAction, 2, 0, {}));
    ASSERT_TRUE(model.dropMimeData(drag.get(), Qt::MoveAction, 0, 0, {}));
    // The move at row 0 turns uppercase, md5, lowercase into lowercase, uppercase, md5.
    EXPECT_EQ(keywords(editor.variable()->filters()), (std::vector<std::string> { "lowercase", "uppercase", "md5" }));
    EXPECT_EQ(model.data(model.index(0)).toString(), qtString(store.filter(u"lowercase").name()));

    // A drag that names another row than this editor handed out is refused.
    QMimeData foreign;
    foreign.setData("com.orvanta.Quillet.Filter", "1");
    EXPECT_FALSE(model.dropMimeData(&foreign, Qt::MoveAction, 3, 0, {}));

    // An empty name is reported only when editing is committed.
    editor.nameField()->setEditText("");
    editor.commitEditing();
    EXPECT_EQ(editor.errorLabel()->text(), "Name cannot be empty");
    editor.nameField()->setEditText("other");
    editor.commitEditing();
    EXPECT_FALSE(editor.errorLabel()->isVisible());
    // The placeholder joins the name and the filter ids with dots, in chain order.
    EXPECT_EQ(toUtf8(*editor.state().placeholderToWriteBack()), "${other.lowercase.uppercase.md5}");
}

} // namespace
} // namespace quillet
