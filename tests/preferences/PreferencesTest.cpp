/*
 * Checks the preferences user interface against a UserDefaults store kept in an INI file inside a
 * per-test temporary folder. Each test builds view controllers, window controllers or menus on
 * that store and drives their widgets as a user would, with clicks, key presses and tab
 * selections. It then checks both the stored keys and what the widgets show, whichever side made
 * the change. The fixture registers the application defaults before any controller exists, so
 * first-opening expectations rest on those registered values. Tests that show a window wait for it
 * to be exposed or active before sending input, and they wait on layout with qWaitFor rather than
 * reading sizes at once.
 */
#include "platform/StartAtLogin.h"
#include "platform/UserDefaults.h"
#include "preferences/GeneralPreferencesViewController.h"
#include "preferences/PreferencesTabViewController.h"
#include "preferences/PreferencesWindowController.h"
#include "preferences/ShortcutRecorder.h"
#include "preferences/ShortcutsPreferencesViewController.h"
#include "preferences/TextPreferencesViewController.h"
#include "shell/MenuController.h"
#include "shell/StatusMenu.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Gives each test its own settings file in its own temporary folder, so keys written by one test
// never reach the next.
class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest()
    {
        // The file lives in m_dir, which is declared before m_defaults and so is constructed first
        // and destroyed last, outliving the QSettings that writes to it.
        const QString file = QString::fromStdString((m_dir.path() / "Quillet.conf").string());
        m_defaults = std::make_unique<UserDefaults>(std::make_unique<QSettings>(file, QSettings::IniFormat));
        // Must run before any controller reads a key: first-opening checks such as IndentSize 4 or
        // EnableSounds true come only from these registered values.
        m_defaults->registerApplicationDefaults();
    }

    // Paths built here, such as the autostart folder, live inside the temporary folder and go away
    // with it.
    QString path(const char* name) const { return QString::fromStdString((m_dir.path() / name).string()); }

    test::TempDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
};

TEST_F(PreferencesTest, TheGeneralAndTextTabsShowStoreAndFollowTheirKeys)
{
    // With no StartAtLogin object, this test touches only the stored keys and writes no autostart
    // entry.
    GeneralPreferencesViewController general(*m_defaults, nullptr);
    TextPreferencesViewController text(*m_defaults);
    // Widgets are looked up by object name, so renaming one makes findChild return null and the
    // ASSERT below stop the test.
    auto* sounds = general.findChild<QCheckBox*>(QStringLiteral("EnableSounds"));
    auto* errorSound = general.findChild<QCheckBox*>(QStringLiteral("EnableErrorSound"));
    auto* login = general.findChild<QCheckBox*>(QStringLiteral("StartApplicationAutomatically"));
    auto* spaces = text.findChild<QCheckBox*>(QStringLiteral("IndentWithSpaces"));
    auto* size = text.findChild<QSpinBox*>(QStringLiteral("IndentSize"));
    ASSERT_TRUE(sounds && errorSound && login && spaces && size);

    // The registered defaults on a first opening.
    EXPECT_TRUE(sounds->isChecked());
    EXPECT_TRUE(errorSound->isChecked());
    EXPECT_FALSE(login->isChecked());
    EXPECT_TRUE(spaces->isChecked());
    EXPECT_EQ(size->value(), 4);

    // The user's changes are stored.
    errorSound->click();
    // Clicking one box writes only its own key: EnableSounds stays true although the error-sound
    // box was turned off.
    EXPECT_FALSE(m_defaults->boolForKey(UserDefaultsKey::EnableErrorSound));
    EXPECT_TRUE(m_defaults->boolForKey(UserDefaultsKey::EnableSounds));
    size->setValue(2);
    EXPECT_EQ(m_defaults->integerForKey(UserDefaultsKey::IndentSize), 2);
    spaces->click();
    EXPECT_FALSE(m_defaults->boolForKey(UserDefaultsKey::IndentWithSpaces));
    // With IndentWithSpaces off, the size spin box is disabled but keeps its stored value.
    EXPECT_FALSE(size->isEnabled()) << "the size counts spaces only";

    // Changes made elsewhere show.
    m_defaults->setValue(UserDefaultsKey::EnableSounds, false);
    EXPECT_FALSE(sounds->isChecked());
    m_defaults->setValue(UserDefaultsKey::IndentWithSpaces, true);
    EXPECT_TRUE(spaces->isChecked());
    EXPECT_TRUE(size->isEnabled());
    m_defaults->remove(UserDefaultsKey::IndentSize);
    // The spin box was last set to 2; removing the key makes it read the registered default again,
    // so it shows 4 rather than keeping 2.
    EXPECT_EQ(size->value(), 4);
}

TEST_F(PreferencesTest, StartingAtLoginWritesAndRemovesTheAutostartEntry)
{
    // The entry is given the folder it writes into and the program path it names; both point into
    // the test's own folder or are fixed strings, so no real autostart folder is touched.
    StartAtLogin startAtLogin(*m_defaults, AutostartEntry(path("autostart"), QStringLiteral("/usr/bin/quillet-app")));
    GeneralPreferencesViewController general(*m_defaults, &startAtLogin);
    auto* login = general.findChild<QCheckBox*>(QStringLiteral("StartApplicationAutomatically"));

    // The first click stores true and writes the entry file; the second click below removes the
    // file again.
    login->click();
    EXPECT_TRUE(m_defaults->boolForKey(UserDefaultsKey::StartApplicationAutomatically));
    EXPECT_TRUE(startAtLogin.entry().exists());

    login->click();
    EXPECT_FALSE(startAtLogin.entry().exists());

    // Set by anyone, the key is followed.
    m_defaults->setValue(UserDefaultsKey::StartApplicationAutomatically, true);
    EXPECT_TRUE(startAtLogin.entry().exists());
    EXPECT_TRUE(login->isChecked());

    // A stale entry (the program has moved) is written again at start-up.
    StartAtLogin moved(*m_defaults, AutostartEntry(path("autostart"), QStringLiteral("/opt/quillet/quillet-app")));
    moved.applyStoredValue();
    QFile file(moved.entry().filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The trailing newline makes the match cover the whole Exec line, not a prefix of a longer
    // path.
    EXPECT_TRUE(file.readAll().contains("Exec=/opt/quillet/quillet-app\n"));
}

TEST_F(PreferencesTest, AnAutostartFolderThatCannotBeMadeTurnsTheCheckBoxBackAndSaysWhy)
{
    // A file where the folder should be: no one, root included, can make the folder.
    QFile blocker(path("config"));
    // An empty regular file named "config" means "config/autostart" cannot be created as a folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StartAtLogin startAtLogin(*m_defaults,
        AutostartEntry(path("config") + QStringLiteral("/autostart"), QStringLiteral("/usr/bin/quillet-app")));
    GeneralPreferencesViewController general(*m_defaults, &startAtLogin);
    // Shown so that isVisible on the error label can become true; hidden parents make every child
    // report not visible.
    general.show();
    // The spy is attached before the click, so the single failed emission is counted.
    QSignalSpy failures(&startAtLogin, &StartAtLogin::failed);
    auto* login = general.findChild<QCheckBox*>(QStringLiteral("StartApplicationAutomatically"));

    login->click();
    EXPECT_EQ(failures.size(), 1);
    // On failure the key is rolled back to false and the checkbox is unchecked, rather than
    // leaving a stored true with no entry behind it.
    EXPECT_FALSE(m_defaults->boolForKey(UserDefaultsKey::StartApplicationAutomatically));
    EXPECT_FALSE(login->isChecked());
    QLabel* reason = general.loginErrorLabel();
    EXPECT_TRUE(reason->isVisible());
    EXPECT_FALSE(reason->text().isEmpty());
    // Every line of the reason shows: the label gets the height its text takes at its width.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reason->height() >= reason->heightForWidth(reason->width()); }, 2000))
        << reason->height() << " for " << reason->heightForWidth(reason->width());
    // Requiring more than one font line proves the reason wraps, so the height check above really
    // covers a multi-line label.
    EXPECT_GT(reason->heightForWidth(reason->width()), reason->fontMetrics().height()) << "a reason of two lines";
}

TEST_F(PreferencesTest, EachRecorderShowsStoresAndClearsItsOwnKeyAndTheMenuFollows)
{
    ShortcutsPreferencesViewController shortcuts(*m_defaults);
    StatusMenu menu;
    MenuController menuController(*m_defaults, menu.expandersMenuItem(), menu.expanderBrowserMenuItem());
    // Called by hand before any recording, since the menu checks below expect the menu items to
    // carry the stored shortcuts from the start.
    menuController.awakeFromNib();
    // Shown so that the simulated mouse clicks and key presses reach the recorders.
    shortcuts.show();

    struct Case {
        const char* name;
        ShortcutRecorder* view;
        UserDefaultsKey key;
        Shortcut registered;
        QAction* menuItem;
    };
    // ExpandText has no menu item, so its null menuItem skips every menu check for that case.
    const Case cases[] = {
        { "ExpandText", shortcuts.expandTextShortcutView(), UserDefaultsKey::ExpandTextShortcut,
            defaultshortcuts::expandText, nullptr },
        { "ShowExpanders", shortcuts.showExpandersShortcutView(), UserDefaultsKey::ShowExpandersShortcut,
            defaultshortcuts::showExpanders, menu.expandersMenuItem() },
        { "ShowExpanderBrowser", shortcuts.showExpanderBrowserShortcutView(),
            UserDefaultsKey::ShowExpanderBrowserShortcut, defaultshortcuts::showExpanderBrowser,
            menu.expanderBrowserMenuItem() },
    };
    // The value the store must hold after Ctrl+Shift+F5 is typed; the test thereby requires Qt's
    // Control modifier to be stored as commandKeyMask.
    const Shortcut f5 { 96, Shortcut::commandKeyMask | Shortcut::shiftKeyMask };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.view, nullptr);
        EXPECT_EQ(c.view->shortcut(), c.registered) << "a first opening shows the registered default";
        if (c.menuItem) {
            // The menu text is the title, a tab, then the same key names the recorder shows.
            EXPECT_TRUE(c.menuItem->text().endsWith(QLatin1Char('\t') + c.view->text()))
                << "the menu names the keys as the preferences do: " << c.menuItem->text().toStdString();
        }

        // A click starts recording; the next key press ends it and stores the chord at once.
        QTest::mouseClick(c.view, Qt::LeftButton);
        ASSERT_TRUE(c.view->isRecording());
        QTest::keyClick(c.view, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(m_defaults->shortcut(c.key), f5);
        if (c.menuItem) {
            EXPECT_EQ(c.menuItem->shortcut(),
                QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F5)));
        }

        // A second click starts recording again, and Backspace clears the shortcut instead of
        // recording it, leaving nullopt both in the store and in the view.
        QTest::mouseClick(c.view, Qt::LeftButton);
        QTest::keyClick(c.view, Qt::Key_Backspace);
        EXPECT_EQ(m_defaults->shortcut(c.key), std::nullopt);
        EXPECT_EQ(c.view->shortcut(), std::nullopt);
        if (c.menuItem) {
            EXPECT_TRUE(c.menuItem->shortcut().isEmpty()) << "a cleared shortcut leaves no key equivalent";
            // Clearing also drops the tab and key names from the menu text, not only the action's
            // shortcut.
            EXPECT_FALSE(c.menuItem->text().contains(QLatin1Char('\t')));
        }
    }
    // Each recording went to its own key only: the others were cleared in their own turn.
    const QString file = QString::fromStdString((m_dir.path() / "Quillet.conf").string());
    // A separate QSettings on the same path reads the keys by the names under which they are
    // stored.
    QSettings stored(file, QSettings::IniFormat);
    EXPECT_TRUE(stored.contains(QStringLiteral("ShowExpandersShortcuts")));
    EXPECT_FALSE(stored.contains(QStringLiteral("ShowExpandersShortcut")));
}

TEST_F(PreferencesTest, AChordAnotherOfQuilletsShortcutsHoldsIsRefusedAndEachRecorderNamesItsKeys)
{
    PreferencesWindowController window(*m_defaults, nullptr);
    // With animation at zero, tab changes resize the window at once, so waits and size checks
    // don't see a window mid-transition.
    window.tabViewController()->setAnimationDuration(0);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    // The shortcuts tab is found by type inside the shown window, so refusal labels sit in a real,
    // exposed window.
    auto& shortcuts = *window.window()->findChild<ShortcutsPreferencesViewController*>();
    struct Case {
        const char* name;
        ShortcutRecorder* view;
        QKeyCombination chord;
        /// The accessible name afterwards.
        QString accessibleName;
        /// Empty when the chord is taken.
        QString refusal;
    };
    // Cases run in order and build on each other. Ctrl+Alt+E is refused for the expanders because
    // expand text holds it, and Ctrl+Shift+Space is refused for expand text because the browser
    // holds it. Expand text then moves to Ctrl+Alt+Y, and taking Ctrl+Alt+Y again on its own
    // recorder is not refused. Finally the freed Ctrl+Alt+E goes to the browser.
    const Case cases[] = {
        { "TheExpandChordForTheExpanders", shortcuts.showExpandersShortcutView(), Qt::CTRL | Qt::ALT | Qt::Key_E,
            "Show expanders: " + shortcuts.showExpandersShortcutView()->text(),
            "Ctrl+Alt+E is already Quillet's shortcut to expand text. Choose other keys." },
        { "TheBrowserChordForExpanding", shortcuts.expandTextShortcutView(), Qt::CTRL | Qt::SHIFT | Qt::Key_Space,
            "Expand text: Ctrl+Alt+E",
            "Ctrl+Shift+Space is already Quillet's shortcut to show or hide the expander browser. Choose other keys." },
        { "AFreeChord", shortcuts.expandTextShortcutView(), Qt::CTRL | Qt::ALT | Qt::Key_Y, "Expand text: Ctrl+Alt+Y",
            {} },
        { "ItsOwnChordAgain", shortcuts.expandTextShortcutView(), Qt::CTRL | Qt::ALT | Qt::Key_Y,
            "Expand text: Ctrl+Alt+Y", {} },
        { "TheFreedExpandChordForTheBrowser", shortcuts.showExpanderBrowserShortcutView(),
            Qt::CTRL | Qt::ALT | Qt::Key_E, "Show or hide the expander browser: Ctrl+Alt+E", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured before recording, so a refused chord can be checked to leave the stored
        // shortcut unchanged.
        const auto before = c.view->shortcut();
        QTest::mouseClick(c.view, Qt::LeftButton);
        ASSERT_TRUE(c.view->isRecording());
        QTest::keyClick(c.view, c.chord.key(), c.chord.keyboardModifiers());
        // Recording ends whether the chord is accepted or refused.
        EXPECT_FALSE(c.view->isRecording());
        EXPECT_EQ(c.view->accessibleName(), c.accessibleName);
        QLabel* refusal = shortcuts.refusalView();
        ASSERT_TRUE(c.view->shortcut().has_value());
        // The accessible name must end with the display text of what is actually stored, so a
        // refusal never names the refused chord.
        EXPECT_TRUE(c.accessibleName.endsWith(": " + c.view->shortcut()->displayText())) << "what is stored is named";
        if (c.refusal.isEmpty()) {
            // An accepted chord also hides a refusal left by an earlier case; "AFreeChord" follows
            // a refused case.
            EXPECT_FALSE(refusal->isVisible());
            continue;
        }
        EXPECT_EQ(c.view->shortcut(), before) << "a refused chord leaves the stored one";
        EXPECT_TRUE(refusal->isVisible());
        EXPECT_EQ(refusal->text(), c.refusal);
        // The refusal is given to the recorder as its accessible description too, not only shown
        // in the label.
        EXPECT_EQ(c.view->accessibleDescription(), c.refusal);
        // Shown whole, in the window.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return refusal->height() >= refusal->heightForWidth(refusal->width()); }, 2000))
            << refusal->height() << " high for " << refusal->heightForWidth(refusal->width());
        // The label's rectangle, mapped into window coordinates, must lie inside the window, so no
        // part of the refusal is clipped off.
        EXPECT_TRUE(
            window.window()->rect().contains(QRect(refusal->mapTo(window.window(), QPoint(0, 0)), refusal->size())));
    }
}

TEST_F(PreferencesTest, EachTabGivesTheWindowItsOwnSizeAndTitle)
{
    PreferencesWindowController controller(*m_defaults, nullptr);
    PreferencesTabViewController* tabs = controller.tabViewController();
    // With animation off, each selection below resizes the window as soon as events are processed.
    tabs->setAnimationDuration(0);
    controller.showWindow();
    QCoreApplication::processEvents();
    // The window opens on the Shortcuts tab and takes that tab's title.
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("Shortcuts"));

    using Tab = PreferencesTabViewController::Tab;
    tabs->tabs().setSelectedItem(Tab::text);
    QCoreApplication::processEvents();
    const QSize text = controller.window()->size();
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("Text"));
    tabs->tabs().setSelectedItem(Tab::general);
    QCoreApplication::processEvents();
    const QSize general = controller.window()->size();
    // Different sizes show that the window shrinks to the selected tab instead of keeping the
    // largest tab's size.
    EXPECT_NE(text, general) << "the larger tab does not hold the smaller one at its size";

    tabs->tabs().setSelectedItem(Tab::text);
    QCoreApplication::processEvents();
    // Returning to Text gives back exactly the size measured before, so each tab's size is not
    // changed by visiting other tabs.
    EXPECT_EQ(controller.window()->size(), text);
    EXPECT_EQ(tabs->tabs().selectedItem(), Tab::text);
}

TEST_F(PreferencesTest, EscapeStopsARecordingFirstAndThenClosesTheWindow)
{
    PreferencesWindowController controller(*m_defaults, nullptr);
    controller.showWindow();
    // Waits for activation so the Escape presses are delivered to a focused window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    auto* recorder = controller.window()->findChild<ShortcutRecorder*>();
    ASSERT_NE(recorder, nullptr);
    const auto before = recorder->shortcut();

    // Recording is started directly instead of by a click, so the first Escape only has to end it.
    recorder->setRecording(true);
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(controller.window()->isVisible()) << "the first Escape only stops the recording";
    // Escape cancels the recording without clearing it, unlike Backspace, so the shortcut stays as
    // it was.
    EXPECT_EQ(recorder->shortcut(), before);

    // The second Escape goes to whatever holds focus, or to the window itself if nothing does.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : controller.window(), Qt::Key_Escape);
    EXPECT_FALSE(controller.window()->isVisible());
    controller.showWindow();
    // The same controller shows its window again, so the Escape hid the window rather than
    // destroying it.
    EXPECT_TRUE(controller.window()->isVisible()) << "closing only hides the window";
}

} // namespace
} // namespace quillet
