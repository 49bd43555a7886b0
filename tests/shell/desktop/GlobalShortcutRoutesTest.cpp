/*
 * Checks how the app tells the user to reach its global actions under X11 key grabs, Wayland with
 * the global shortcuts portal, and Wayland without it. A table test covers introductionGuidance
 * alone; the fixture builds a headless App and defaults in a temporary folder with a notification
 * server on the session bus, and start launches an AppDelegate with a Grabs key grabber and
 * MenuActions over it. The tests then read the introduction's shortcut page, the preferences'
 * guides and the notices the server received, and drive presses through the portal or
 * activateGlobalAction.
 */
#include "FakeBusServices.h"
#include "FakeGlobalShortcutsPortal.h"

#include "intro/IntroImageView.h"
#include "intro/IntroPageController.h"
#include "intro/IntroWindow.h"
#include "library/App.h"
#include "platform/GlobalShortcutRoutes.h"
#include "platform/UserDefaults.h"
#include "preferences/ShortcutRecorder.h"
#include "preferences/ShortcutsPreferencesViewController.h"
#include "shell/AppDelegate.h"
#include "shell/MenuActions.h"
#include "support/TestSupport.h"
#include "text/UserErrorDescriptionType.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <algorithm>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test::BusService;
using test::waitFor;

// A KeyGrabber whose grabs succeed exactly when it is made available; it never reports a press, so
// presses reach the app through activateGlobalAction or the portal's Activated signal.
class Grabs final : public KeyGrabber {
public:
    explicit Grabs(bool available)
        : m_available(available)
    {
    }
    bool isAvailable() const override { return m_available; }
    bool grab(const Shortcut&, bool) override { return m_available; }
    void ungrab(const Shortcut&) override { }
    void setPressHandler(std::function<void(const Shortcut&, KeyboardHold)>) override { }
    void setLostHandler(std::function<void(const Shortcut&)>) override { }

private:
    bool m_available;
};

// Texts of every line edit named ShortcutCommand anywhere beneath the widget, since findChildren
// searches recursively; these hold the commands a user would paste into the desktop's settings.
QStringList commandsIn(const QWidget* widget)
{
    QStringList commands;
    for (const auto* field : widget->findChildren<QLineEdit*>(QStringLiteral("ShortcutCommand")))
        commands << field->text();
    return commands;
}

TEST(ShortcutGuidanceTest, NoKeysArePromisedThatNothingTakes)
{
    using Route = ShortcutReach::Route;
    // Each row is a reach and what its guidance must show. In the "bound without keys" row the
    // portal gave "" though "Ctrl+F5" was recorded, so no keys are shown and the expand command is
    // offered instead.
    const struct {
        const char* name;
        ShortcutReach reach;
        const char* keys;
        const char* saying;
        bool commands;
    } rows[] = {
        { "grabbed", { Route::KeyGrab, "Ctrl+F5", true, {} }, "Ctrl+F5", "Press Ctrl+F5 now", false },
        { "held by another program", { Route::KeyGrab, "Ctrl+F5", false, {} }, "", "Another program holds Ctrl+F5",
            false },
        { "none recorded", { Route::KeyGrab, "", false, {} }, "", "No expand shortcut is set", false },
        { "assigned by the desktop", { Route::Portal, "Ctrl+F5", false, "Super+E" }, "Super+E", "Press Super+E now",
            false },
        { "bound without keys", { Route::Portal, "Ctrl+F5", false, "" }, "", "gave it no keys", true },
        { "desktop settings", { Route::DesktopSettings, "Ctrl+F5", false, {} }, "", "keyboard settings", true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ShortcutGuidance intro = introductionGuidance(row.reach);
        EXPECT_EQ(intro.keys, QString::fromLatin1(row.keys));
        EXPECT_TRUE(intro.text.contains(QString::fromLatin1(row.saying))) << intro.text.toStdString();
        // The recorded keys are promised only where they are taken.
        EXPECT_EQ(intro.text.contains(QStringLiteral("press Ctrl+F5"), Qt::CaseInsensitive),
            row.reach.route == Route::KeyGrab && row.reach.grabbed);
        // The expand command appears exactly in the rows where no keys can reach the action.
        EXPECT_EQ(intro.commands.contains(QStringLiteral("quillet action expand")), row.commands);
    }
}

/// The application delegate and its windows in one kind of session each: X11, Wayland with
/// the portal's global shortcuts, Wayland without.
class GlobalShortcutRoutesTest : public ::testing::Test {
protected:
    GlobalShortcutRoutesTest()
    {
        // The bundle file lives in this test's own temporary folder.
        App::Environment environment = App::Environment::headless();
        environment.bundlesFilePath = m_folder.path() / "bundles.qlbundles";
        App::setShared(std::make_unique<App>(std::move(environment)));
        App::shared().isLoaded();
        m_defaults = std::make_shared<UserDefaults>(std::make_unique<QSettings>(
            QString::fromStdString((m_folder.path() / "Quillet.ini").string()), QSettings::IniFormat));
        // Set before any start, so the launch finds the introduction already opened; the tests
        // open it themselves with showIntroduction.
        m_defaults->setValue(UserDefaultsKey::DidOpenIntro, true);
    }
    ~GlobalShortcutRoutesTest() override
    {
        // Menu actions go first, since their shortcutRoutes callback reads m_delegate; the shared
        // App goes last, after everything that may use it.
        m_actions.reset();
        m_delegate.reset();
        App::setShared(nullptr);
    }

    void start(bool keyGrabs, bool wayland, bool startedByAction = false)
    {
        AppDelegate::Services services;
        services.defaults = m_defaults;
        services.keyGrabber = std::make_unique<Grabs>(keyGrabs);
        services.notifications = &m_controller;
        services.statusItem = false;
        services.waylandSession = wayland;
        m_delegate = std::make_unique<AppDelegate>(std::move(services));
        // Must come before applicationWillFinishLaunching; the last test shows it decides whether
        // the launch sends the bind notice.
        if (startedByAction)
            m_delegate->noteActionFromTheDesktop();
        m_delegate->applicationWillFinishLaunching();
        MenuActions::Services menu;
        menu.defaults = m_defaults.get();
        menu.intro.isAccessibilityTrusted = [](bool) { return true; };
        // Looked up on each call, so the menu always sees the current delegate's routes.
        menu.shortcutRoutes = [this] { return m_delegate->shortcutRoutes(); };
        m_actions = std::make_unique<MenuActions>(menu);
    }

    test::TempDir m_folder;
    std::shared_ptr<UserDefaults> m_defaults;
    // Declared before m_controller, so the notification server is on the bus when the controller
    // is made and is destroyed after it.
    BusService m_notificationServer { std::make_unique<test::FakeNotificationServer>(),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications") };
    UserNotificationController m_controller { QDBusConnection::sessionBus() };
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<MenuActions> m_actions;
};

TEST_F(GlobalShortcutRoutesTest, TheIntroductionAndThePreferencesTellHowTheShortcutsReachQuilletAndTheTryTakesThem)
{
    enum class Session { X11, WaylandWithPortal, WaylandWithoutPortal };
    // X11 grabs Ctrl+Alt+E; the portal assigns Super+E to expand and no keys to show-editor;
    // without a portal only the desktop's commands remain, and one notice asks the user to bind
    // them.
    const struct {
        Session session;
        const char* keys; // on the introduction's page, and in its text
        bool commands; // the commands for the desktop's settings, everywhere
        const char* editorGuide; // under the editor window's shortcut in the preferences
        const char* note; // under all of them
        std::size_t notices;
    } rows[] = {
        { Session::X11, "Ctrl+Alt+E", false, "", "", 0 },
        { Session::WaylandWithPortal, "Super+E", false, "Your desktop gave it no keys", "asks it again", 0 },
        { Session::WaylandWithoutPortal, "", true, "", "not heard", 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.session));
        std::unique_ptr<BusService> portal;
        if (row.session == Session::WaylandWithPortal) {
            // Put on the bus before start so the delegate's client finds it; being local to the
            // loop, it goes away only after the row's delegate is reset.
            portal = std::make_unique<BusService>(std::make_unique<test::FakeGlobalShortcutsPortal>(),
                QString::fromLatin1(GlobalShortcutsPortal::serviceName),
                QString::fromLatin1(GlobalShortcutsPortal::objectPath));
            auto& fake = portal->object<test::FakeGlobalShortcutsPortal>();
            fake.assign(QStringLiteral("expand"), QStringLiteral("Super+E"));
            // An empty trigger means bound without keys, which the editor's guide must report.
            fake.assign(QStringLiteral("show-editor"), QString());
        }
        start(row.session == Session::X11, row.session != Session::X11);
        if (GlobalShortcutsPortal* client = m_delegate->shortcutsPortal()) {
            // Waits, when the delegate has a portal client, until it is neither checking for the
            // portal nor binding, so the pages read the settled routes.
            ASSERT_TRUE(waitFor([&] {
                return client->status() != GlobalShortcutsPortal::Status::Checking
                    && client->status() != GlobalShortcutsPortal::Status::Binding;
            }));
        }

        m_actions->showIntroduction();
        auto* pages = qobject_cast<IntroPageController*>(m_actions->introWindow()->content());
        ASSERT_NE(pages, nullptr);
        // Two steps forward reach index 2, the page about the shortcut.
        pages->navigateForward();
        pages->navigateForward();
        ASSERT_EQ(pages->selectedIndex(), 2);
        const QWidget* page = pages->selectedPage();
        const QString keys = QString::fromLatin1(row.keys);
        const auto* picture = page->findChild<IntroImageView*>(QStringLiteral("ShortcutKeys"));
        // The key picture may be absent when no keys are promised; an empty name is then expected.
        EXPECT_EQ(picture ? picture->accessibleName() : QString(), keys);
        const QString text = page->findChild<QLabel*>(QStringLiteral("ShortcutGuide"))->text();
        EXPECT_EQ(text.contains(QStringLiteral("Press %1 now").arg(keys)), !keys.isEmpty()) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Ctrl+Alt+E now")), row.session == Session::X11);
        EXPECT_EQ(commandsIn(page).contains(QStringLiteral("quillet action expand")), row.commands);

        m_actions->showPreferences();
        auto* shortcuts = m_actions->preferencesWindow()->findChild<ShortcutsPreferencesViewController*>();
        ASSERT_NE(shortcuts, nullptr);
        const QWidget* editorGuide = shortcuts->guideView(UserDefaultsKey::ShowExpandersShortcut);
        const auto* editorText = editorGuide->findChild<QLabel*>(QStringLiteral("ShortcutGuideText"));
        // The editor's guide shows when it has a line to say or commands to offer; the note shows
        // whenever the row expects one.
        EXPECT_EQ(editorGuide->isVisibleTo(shortcuts), *row.editorGuide != 0 || row.commands);
        EXPECT_EQ(shortcuts->noteView()->isVisibleTo(shortcuts), *row.note != 0);
        EXPECT_TRUE(shortcuts->noteView()->text().contains(QString::fromLatin1(row.note)));
        EXPECT_TRUE(editorText ? editorText->text().contains(QString::fromLatin1(row.editorGuide)) : !*row.editorGuide);
        EXPECT_EQ(commandsIn(editorGuide).contains(QStringLiteral("quillet action show-editor")), row.commands);
        EXPECT_EQ(shortcuts->showExpandersShortcutView()->accessibleDescription(),
            editorText ? editorText->text() : QString())
            << "a screen reader hears the line with the recorder";
        const QWidget* expandGuide = shortcuts->guideView(UserDefaultsKey::ExpandTextShortcut);
        if (row.session == Session::WaylandWithPortal) {
            // The expand guide names the desktop's trigger, not the recorded keys.
            EXPECT_TRUE(expandGuide->findChild<QLabel*>()->text().contains(QStringLiteral("Super+E")));
        }

        // The press that comes through the desktop moves the introduction on, as the keys do.
        if (portal) {
            // press is invoked on the portal object for the first session it made, which emits
            // Activated on the bus.
            const QString session = portal->object<test::FakeGlobalShortcutsPortal>().sessions().at(0);
            portal->invoke("press", Q_ARG(QString, session), Q_ARG(QString, QStringLiteral("expand")));
        } else {
            EXPECT_TRUE(m_delegate->activateGlobalAction(QStringLiteral("expand")));
        }
        // Index 3 is the page after the shortcut page.
        EXPECT_TRUE(waitFor([&] { return pages->selectedIndex() == 3; }));

        auto& server = m_notificationServer.object<test::FakeNotificationServer>();
        // Notices arrive over the bus, so the count is awaited; only the Wayland row without a
        // portal expects one.
        EXPECT_TRUE(waitFor([&] { return server.notifications().size() == row.notices; }));
        m_actions.reset();
        m_delegate.reset();
        // Each notice must carry the command to bind in the desktop's settings.
        for (const auto& notice : server.notifications())
            EXPECT_TRUE(notice.body.contains(QStringLiteral("quillet action expand")));
    }
}

TEST_F(GlobalShortcutRoutesTest, ThePreferencesFitAHalfScreenTileWithTheirCopyButtonsInView)
{
    // Wayland without a portal: every shortcut shows its two commands, the widest content.
    start(false, true);
    // Missing is awaited so the preferences are built for the route without a portal, with
    // commands under every shortcut.
    ASSERT_TRUE(
        waitFor([&] { return m_delegate->shortcutsPortal()->status() == GlobalShortcutsPortal::Status::Missing; }));
    m_actions->showPreferences();
    QWidget* window = m_actions->preferencesWindow();
    ASSERT_NE(window, nullptr);
    constexpr int tileWidth = 640; // half of a 1280 pixels wide screen
    window->resize(tileWidth, window->height());
    const auto copyButtons = [window] {
        QList<QPushButton*> copies;
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Copy") && button->isVisibleTo(window))
                copies << button;
        return copies;
    };
    // Two commands for each of the three shortcuts, laid out in the window's new width.
    ASSERT_TRUE(waitFor([&] { return window->width() == tileWidth && copyButtons().size() == 6; }))
        << window->width() << " wide, at least " << window->minimumSizeHint().width();
    for (const QPushButton* button : copyButtons()) {
        // The button's rectangle in window coordinates must lie wholly inside the window, so no
        // copy button is cut off at the right edge.
        const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(window->rect().contains(place)) << button->accessibleName().toStdString();
    }
}

TEST_F(GlobalShortcutRoutesTest, AStartByTheDesktopsShortcutDoesNotAskTheUserToBindIt)
{
    auto& server = m_notificationServer.object<test::FakeNotificationServer>();
    // Both passes share one server whose notices accumulate, so each pass counts from before.
    for (const bool startedByAction : { false, true }) {
        SCOPED_TRACE(startedByAction);
        const std::size_t before = server.notifications().size();
        // Wayland without a portal: only the desktop's settings can run the actions.
        start(false, true, startedByAction);
        ASSERT_TRUE(
            waitFor([&] { return m_delegate->shortcutsPortal()->status() == GlobalShortcutsPortal::Status::Missing; }));
        // A mark sent after any notice would have been: once it is there, the notice is too.
        m_controller.deliver(UserNotificationBuilder().notification(
            BasicUserError(icu::UnicodeString(u"mark"), icu::UnicodeString(u"mark"))));
        ASSERT_TRUE(waitFor([&] {
            const auto notices = server.notifications();
            return notices.size() > before && notices.back().summary == QStringLiteral("mark");
        }));
        const auto notices = server.notifications();
        // Only notices after before are searched, since the first pass's notices stay on the
        // server.
        const bool told = std::any_of(notices.begin() + std::ptrdiff_t(before), notices.end(), [](const auto& notice) {
            return notice.summary == QStringLiteral("Bind Quillet's shortcuts in your desktop");
        });
        // The bind request appears exactly when the desktop's action did not start the app.
        EXPECT_EQ(told, !startedByAction);
        // Reset so the next pass's start makes a fresh delegate and menu.
        m_actions.reset();
        m_delegate.reset();
    }
}

} // namespace
} // namespace quillet
