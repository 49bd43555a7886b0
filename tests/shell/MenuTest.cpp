/*
 * Tests the tray menu and its wiring. MenuControllerTest checks that two menu items show the
 * shortcuts stored in UserDefaults and follow them as they change. MenuActionsTest builds a
 * headless App over a temporary library, gives MenuActions its services and connects the
 * StatusMenu; each test then triggers items by object name. Browser openings are caught by a
 * UrlRecorder, quitting is counted instead of ending the process, and windows are read back
 * through MenuActions' accessors. Later tests cover the windows' accessibility and Escape, the
 * introduction's pages, items that appear only once their windows are registered, and an editor
 * menu bar that shares the tray's very actions.
 */
#include "intro/IntroImageView.h"
#include "intro/IntroPageController.h"
#include "intro/IntroWindow.h"
#include "library/App.h"
#include "library/ResourceLocator.h"
#include "library/Websites.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesTabViewController.h"
#include "shell/MenuActions.h"
#include "shell/MenuController.h"
#include "shell/PopupAccessibility.h"
#include "shell/StatusMenu.h"
#include "shell/UrlRecorder.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace quillet {
namespace {

// Builds UserDefaults over an INI file named Quillet.conf inside the given folder, so each fixture
// starts from an empty store of its own.
std::unique_ptr<UserDefaults> defaultsIn(const test::TempDir& dir)
{
    const QString file = QString::fromStdString((dir.path() / "Quillet.conf").string());
    return std::make_unique<UserDefaults>(std::make_unique<QSettings>(file, QSettings::IniFormat));
}

// The shortcuts the two items are expected to show once registerApplicationDefaults has run; later
// steps compare against them again once a stored value is removed.
const QKeySequence editorKeys(QKeyCombination(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, Qt::Key_E));
const QKeySequence browserKeys(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Space));

// Members initialize in declaration order, and that order is relied on here: m_dir exists before
// m_defaults reads its path, and m_menu exists before m_controller takes its two items.
class MenuControllerTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults = defaultsIn(m_dir);
    StatusMenu m_menu;
    MenuController m_controller { *m_defaults, m_menu.expandersMenuItem(), m_menu.expanderBrowserMenuItem() };
};

TEST_F(MenuControllerTest, TheDefaultShortcutsShowOnceTheDefaultsAreRegistered)
{
    // awakeFromNib runs before any default is registered, so the empty shortcut shows the
    // controller reads only what the store holds. Registering afterwards must update both items
    // without another call, so the controller follows later changes on its own.
    m_controller.awakeFromNib();
    EXPECT_TRUE(m_menu.expandersMenuItem()->shortcut().isEmpty()) << "nothing is stored on a first launch";

    m_defaults->registerApplicationDefaults();
    EXPECT_EQ(m_menu.expandersMenuItem()->shortcut(), editorKeys);
    EXPECT_EQ(m_menu.expanderBrowserMenuItem()->shortcut(), browserKeys);
}

TEST_F(MenuControllerTest, EachItemFollowsItsOwnShortcutKeyAsItIsRecordedClearedOrReset)
{
    m_defaults->registerApplicationDefaults();
    m_controller.awakeFromNib();
    // f5Keys is what the editor item is expected to show for this stored value.
    const Shortcut f5 { 96, Shortcut::commandKeyMask };
    const QKeySequence f5Keys(QKeyCombination(Qt::ControlModifier, Qt::Key_F5));

    struct Step {
        const char* name;
        std::function<void(UserDefaults&)> change;
        QKeySequence expanders;
        QKeySequence browser;
    };
    // The steps run in order on one store, and each expects the state the earlier ones left. The
    // editor item stays empty after its clear until its key is removed, and then the default
    // returns. The browser item stays empty after its clear, and stays empty after "E:F" is
    // stored. So a stored value that does not decode shows no shortcut rather than the default.
    const Step steps[] = {
        { "RecordEditorShortcut", [&](UserDefaults& d) { d.setShortcut(UserDefaultsKey::ShowExpandersShortcut, f5); },
            f5Keys, browserKeys },
        { "ClearEditorShortcut",
            [](UserDefaults& d) { d.setShortcut(UserDefaultsKey::ShowExpandersShortcut, std::nullopt); }, {},
            browserKeys },
        { "ClearBrowserShortcut",
            [](UserDefaults& d) { d.setShortcut(UserDefaultsKey::ShowExpanderBrowserShortcut, std::nullopt); }, {},
            {} },
        { "ExpandShortcutTouchesNeither",
            [&](UserDefaults& d) { d.setShortcut(UserDefaultsKey::ExpandTextShortcut, f5); }, {}, {} },
        { "RemovingTheStoredValueShowsTheDefaultAgain",
            [](UserDefaults& d) { d.remove(UserDefaultsKey::ShowExpandersShortcut); }, editorKeys, {} },
        { "UndecodableDataIsNoShortcut",
            [](UserDefaults& d) { d.setValue(UserDefaultsKey::ShowExpanderBrowserShortcut, QStringLiteral("E:F")); },
            editorKeys, {} },
    };
    for (const Step& step : steps) {
        // Names the step in every failure message from this iteration.
        SCOPED_TRACE(step.name);
        step.change(*m_defaults);
        EXPECT_EQ(m_menu.expandersMenuItem()->shortcut(), step.expanders);
        EXPECT_EQ(m_menu.expanderBrowserMenuItem()->shortcut(), step.browser);
    }
}

/// The status menu wired to its actions, with the library in a temporary folder.
class MenuActionsTest : public ::testing::Test {
protected:
    // All members are built before this body runs, so m_dir's path is ready for the bundles file
    // and m_defaults already exists. terminate only counts calls, so the quit item can be
    // triggered without ending the process. Accessibility trust is always answered true.
    // connectMenu comes last, once every service is set.
    MenuActionsTest()
    {
        App::Environment environment = App::Environment::headless();
        environment.bundlesFilePath = m_dir.path() / "bundles.qlbundles";
        m_app = std::make_unique<App>(environment);
        m_defaults->registerApplicationDefaults();
        MenuActions::Services services;
        services.defaults = m_defaults.get();
        services.intro.app = [this]() -> App& { return *m_app; };
        services.resources = std::make_shared<DirectoryResourceLocator>(DirectoryResourceLocator::defaultRoot());
        services.intro.isAccessibilityTrusted = [](bool) { return true; };
        services.terminate = [this] { ++m_terminations; };
        m_actions = std::make_unique<MenuActions>(services);
        m_actions->connectMenu(m_menu);
    }

    // ASSERT_NE here returns only from trigger, not from the calling test, which goes on and fails
    // its own checks. processEvents lets work that the action posts to the event loop run before
    // the caller looks.
    void trigger(const char* name)
    {
        QAction* item = m_menu.item(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
        QCoreApplication::processEvents();
    }

    // m_dir is declared before m_defaults because the default member initializer of m_defaults
    // reads its path.
    test::TempDir m_dir;
    std::unique_ptr<App> m_app;
    std::unique_ptr<UserDefaults> m_defaults = defaultsIn(m_dir);
    StatusMenu m_menu;
    std::unique_ptr<MenuActions> m_actions;
    int m_terminations = 0;
};

TEST_F(MenuActionsTest, EachPageItemOpensItsPageInTheBrowser)
{
    // Each item must open exactly one address, the one the Websites helper builds; the update
    // check passes the application's version into it.
    const std::pair<const char*, std::string> cases[] = {
        { "goToSupport", Websites::support() },
        { "goToIntroduction", Websites::introduction() },
        { "goToQuilletLanguage", Websites::language() },
        { "sendFeedback", Websites::feedback() },
        { "checkForUpdates", Websites::updates(QCoreApplication::applicationVersion().toStdString()) },
    };
    for (const auto& [name, address] : cases) {
        SCOPED_TRACE(name);
        // A fresh recorder per item, so the size check sees only that item's opening.
        test::UrlRecorder recorder;
        trigger(name);
        ASSERT_EQ(recorder.urls().size(), 1);
        EXPECT_EQ(recorder.urls().front(), QUrl(QString::fromStdString(address)));
    }
}

TEST_F(MenuActionsTest, TheAcknowledgementsOpenAsARealFile)
{
    test::UrlRecorder recorder;
    trigger("showAcknowledgments");
    ASSERT_EQ(recorder.urls().size(), 1);
    const QUrl url = recorder.urls().front();
    // The address must be a local file that really exists, found through the
    // DirectoryResourceLocator the fixture supplied.
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), QStringLiteral("acknowledgements.html"));
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile());
}

TEST_F(MenuActionsTest, TheWindowItemsShowTheirWindowsAndQuitEndsTheApplication)
{
    trigger("showPreferences");
    ASSERT_NE(m_actions->preferencesWindow(), nullptr);
    EXPECT_TRUE(m_actions->preferencesWindow()->isVisible());
    QWidget* preferences = m_actions->preferencesWindow();
    // The window opens on the shortcuts tab, and its title follows whichever tab is selected.
    EXPECT_EQ(preferences->windowTitle(), QStringLiteral("Shortcuts"));
    auto* tabs = preferences->findChild<PreferencesTabViewController*>();
    ASSERT_NE(tabs, nullptr);
    tabs->tabs().setSelectedItem(PreferencesTabViewController::Tab::general);
    EXPECT_EQ(preferences->windowTitle(), QStringLiteral("General")) << "the selected tab titles the window";
    // Closing and triggering again must bring back the same window object, shown again, rather
    // than a new one.
    preferences->close();
    trigger("showPreferences");
    EXPECT_EQ(m_actions->preferencesWindow(), preferences) << "the preferences window is kept";
    EXPECT_TRUE(preferences->isVisible());

    trigger("showAbout");
    ASSERT_NE(m_actions->aboutWindow(), nullptr);
    EXPECT_TRUE(m_actions->aboutWindow()->isVisible());
    // A null pixmap would mean no application icon could be loaded for the windows.
    EXPECT_FALSE(applicationIcon().pixmap(32).isNull()) << "the About window and the windows show Quillet's icon";

    trigger("showIntroduction");
    IntroWindow* intro = m_actions->introWindow();
    ASSERT_NE(intro, nullptr);
    EXPECT_TRUE(intro->isVisible());
    // A second trigger while the introduction is open returns the window already shown.
    trigger("showIntroduction");
    EXPECT_EQ(m_actions->introWindow(), intro) << "one introduction at a time";
    intro->close();

    // Nothing earlier in this test may have called terminate; quit must call it exactly once.
    EXPECT_EQ(m_terminations, 0);
    trigger("quit");
    EXPECT_EQ(m_terminations, 1);
}

TEST_F(MenuActionsTest, EscapeClosesThePreferencesTheIntroductionAndAboutFramesToAScreenReader)
{
    // As the application starts.
    showPopupsToAssistiveTechnologies();
    // Each case pairs the item that opens a window with a way to read that window back after the
    // trigger.
    struct Case {
        const char* item;
        std::function<QWidget*()> window;
    };
    const Case cases[] = {
        { "showPreferences", [this] { return m_actions->preferencesWindow(); } },
        { "showIntroduction", [this] { return m_actions->introWindow(); } },
        { "showAbout", [this] { return m_actions->aboutWindow(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        trigger(c.item);
        // QPointer becomes null if Escape deletes the window, so the last check accepts a window
        // that was deleted as well as one that was only hidden.
        QPointer<QWidget> window = c.window();
        ASSERT_NE(window, nullptr);
        // Waiting for activation lets focus settle, so the key press below reaches the window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
        ASSERT_NE(frame, nullptr);
        // Both the Window role and a non-empty name are required for the window to be announced as
        // a named frame.
        EXPECT_EQ(frame->role(), QAccessible::Window) << "a frame, not a filler";
        EXPECT_FALSE(frame->text(QAccessible::Name).isEmpty());
        // The links read as links, that a press opens.
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // Only labels whose text holds an anchor tag are links; every other label is skipped.
            if (!label->text().contains(QStringLiteral("<a ")))
                continue;
            QAccessibleInterface* link = QAccessible::queryAccessibleInterface(label);
            EXPECT_EQ(link->role(), QAccessible::Link) << label->text().toStdString();
            // A name without '<' shows that the markup is stripped before it is read out.
            EXPECT_FALSE(link->text(QAccessible::Name).contains(QLatin1Char('<')));
            ASSERT_NE(link->actionInterface(), nullptr);
            EXPECT_TRUE(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        // Whole on its screen, wherever the desktop would have put it.
        const QRect screen = window->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(window->geometry())) << window->geometry().x() << "," << window->geometry().y();
        // The key goes to the focused widget when there is one, else to the window itself.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(!window || !window->isVisible());
    }
}

TEST_F(MenuActionsTest, CompletingTheIntroductionFromTheMenuIsRememberedAndItShowsTheExpandShortcut)
{
    // A stored Expand shortcut other than the default, so the shortcut page must show the stored
    // keys, expected as Ctrl+F5, in its text and its picture.
    m_defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, Shortcut { 96, Shortcut::commandKeyMask });
    trigger("showIntroduction");
    IntroWindow* intro = m_actions->introWindow();
    ASSERT_NE(intro, nullptr);
    auto* pages = qobject_cast<IntroPageController*>(intro->content());
    ASSERT_NE(pages, nullptr);
    // Two steps forward from the first page reach the shortcut page, confirmed by its object name.
    for (int i = 0; i < 2; ++i)
        pages->navigateForward();
    ASSERT_EQ(pages->selectedPage()->objectName(), QStringLiteral("ShortcutIntroViewController"));
    const QList<QLabel*> labels = pages->selectedPage()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(
        labels.begin(), labels.end(), [](QLabel* label) { return label->text().contains(QStringLiteral("Ctrl+F5")); }));
    // The picture shows the same keys.
    auto* keys = pages->selectedPage()->findChild<IntroImageView*>(QStringLiteral("ShortcutKeys"));
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->isValid());
    EXPECT_EQ(keys->accessibleName(), QStringLiteral("Ctrl+F5"));
    // Steps on to index 7, where the done button is looked up. DidOpenIntro must still be false
    // there: paging through is not recorded, only the click on done is.
    while (pages->selectedIndex() < 7)
        pages->navigateForward();
    EXPECT_FALSE(m_defaults->boolForKey(UserDefaultsKey::DidOpenIntro));

    auto* done = pages->selectedPage()->findChild<QPushButton*>(QStringLiteral("done"));
    ASSERT_NE(done, nullptr);
    done->click();
    EXPECT_TRUE(m_defaults->boolForKey(UserDefaultsKey::DidOpenIntro));
    // Runs pending deferred deletions, so the window that done closed is gone and introWindow
    // reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_actions->introWindow(), nullptr);
}

TEST_F(MenuActionsTest, TheEditorAndBrowserItemsJoinTheMenuOnlyOnceTheirWindowsExist)
{
    // Before setEditorWindow the editor items are hidden, and the browser item is checked apart
    // because it waits on its own registration.
    const char* editorItems[] = { "showExpanders", "showPreviousView", "showNextView" };
    for (const char* name : editorItems)
        EXPECT_FALSE(m_menu.item(QString::fromLatin1(name))->isVisible()) << name;
    EXPECT_FALSE(m_menu.item(QStringLiteral("showOrHideExpanderBrowser"))->isVisible());

    int shown = 0;
    int mode = 0;
    int toggled = 0;
    // The second callback flips mode between 0 and 1, so previous and next each drive it once, and
    // together they return it to 0.
    m_actions->setEditorWindow([&shown] { ++shown; }, [&mode] { mode = 1 - mode; });
    for (const char* name : editorItems)
        EXPECT_TRUE(m_menu.item(QString::fromLatin1(name))->isVisible()) << name;
    EXPECT_FALSE(m_menu.item(QStringLiteral("showOrHideExpanderBrowser"))->isVisible());

    trigger("showExpanders");
    EXPECT_EQ(shown, 1);
    trigger("showPreviousView");
    EXPECT_EQ(mode, 1);
    trigger("showNextView");
    EXPECT_EQ(mode, 0) << "previous then next returns to the mode it had";

    // Only setExpanderBrowser reveals the browser item; setEditorWindow above left it hidden.
    m_actions->setExpanderBrowser([&toggled] { ++toggled; });
    EXPECT_TRUE(m_menu.item(QStringLiteral("showOrHideExpanderBrowser"))->isVisible());
    trigger("showOrHideExpanderBrowser");
    EXPECT_EQ(toggled, 1);
}

/// The items of a menu and of its submenus, by action name.
QStringList itemNames(const QList<QAction*>& actions)
{
    // Flattens recursively: a submenu adds its items' names instead of its own, and separators are
    // skipped, so menus grouped differently can still be compared.
    QStringList names;
    for (QAction* action : actions) {
        if (action->menu())
            names << itemNames(action->menu()->actions());
        else if (!action->isSeparator())
            names << action->objectName();
    }
    return names;
}

TEST_F(MenuActionsTest, TheEditorWindowsMenuBarOffersWhatTheTrayMenuOffersWithTheSameItems)
{
    // Both windows are registered first so that every item the tray holds is visible before the
    // bar is filled.
    m_actions->setEditorWindow([] {}, [] {});
    m_actions->setExpanderBrowser([] {});
    QMainWindow window;
    m_menu.fillMenuBar(*window.menuBar());

    QStringList expected = itemNames(m_menu.actions());
    expected.removeAll(QStringLiteral("showExpanders")); // the bar is in that window
    QStringList offered = itemNames(window.menuBar()->actions());
    // Sorting makes only the set of names count, duplicates included, not their order or grouping.
    expected.sort();
    offered.sort();
    EXPECT_EQ(offered, expected);

    // The same items, not copies: one action behind both menus.
    for (QAction* menuBarMenu : window.menuBar()->actions()) {
        // Each top-level entry of the bar is taken as a submenu; each non-separator item in it
        // must be the very QAction the tray menu holds under that name.
        for (QAction* item : menuBarMenu->menu()->actions()) {
            if (!item->isSeparator()) {
                EXPECT_EQ(item, m_menu.item(item->objectName())) << item->objectName().toStdString();
            }
        }
    }
    auto* applicationMenu = window.menuBar()->findChild<QMenu*>(QStringLiteral("applicationMenu"));
    ASSERT_NE(applicationMenu, nullptr);
    // Triggering Preferences from the bar's application menu must open the same window the tray
    // item opens.
    for (QAction* item : applicationMenu->actions()) {
        if (item->objectName() == QLatin1String("showPreferences"))
            item->trigger();
    }
    ASSERT_NE(m_actions->preferencesWindow(), nullptr);
    EXPECT_TRUE(m_actions->preferencesWindow()->isVisible());
    m_actions->preferencesWindow()->close();

    // Quit is on the keyboard in the window, without a tray.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Ctrl+Q on the shown window must reach the quit action; the count is 1 because nothing
    // earlier in this test quit.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(m_terminations, 1);
}

} // namespace
} // namespace quillet
