/*
 * Tests the client that registers the application's three global shortcuts with the desktop's
 * GlobalShortcuts portal over the session bus. The fixture gives each test its own INI-backed
 * UserDefaults and, on request, exports FakeGlobalShortcutsPortal under the portal's service name
 * and object path. bind() then builds the client, records each id it activates, and binds the
 * three ids to their defaults keys. The client talks to the bus asynchronously, so most
 * expectations about its status, triggers or activations are polled with waitFor. The cases cover
 * trigger formatting, triggers the desktop assigns, rebinding after a recorded shortcut, backend
 * variants, suspension while recording, and portals that are missing or refuse.
 */
#include "FakeBusServices.h"
#include "FakeGlobalShortcutsPortal.h"

#include "platform/GlobalShortcutsPortal.h"
#include "platform/UserDefaults.h"
#include "preferences/ShortcutRecorder.h"
#include "support/TestSupport.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quillet {
namespace {

using test::BusService;
using test::FakeGlobalShortcutsPortal;
using test::waitFor;

// Read together, the rows fix the modifier mapping: commandKeyMask gives CTRL, optionKeyMask ALT,
// controlKeyMask LOGO and shiftKeyMask SHIFT, and the key name follows the modifiers after a plus.
TEST(PortalTriggerTest, TheStoredShortcutReadsAsTheDesktopsTrigger)
{
    const struct {
        Shortcut shortcut;
        const char* trigger;
    } rows[] = {
        { defaultshortcuts::expandText, "CTRL+ALT+e" },
        { defaultshortcuts::showExpanders, "CTRL+ALT+LOGO+e" },
        { defaultshortcuts::showExpanderBrowser, "CTRL+SHIFT+space" },
        { { 96, Shortcut::shiftKeyMask }, "SHIFT+F5" },
        { { 24, Shortcut::commandKeyMask }, "CTRL+equal" },
        { { 116, Shortcut::optionKeyMask }, "ALT+Page_Up" },
        { { 36, Shortcut::controlKeyMask }, "LOGO+Return" },
    };
    // Streaming the expected trigger names the failing row, since the loop otherwise reports every
    // row from the same line.
    for (const auto& row : rows)
        EXPECT_EQ(portalTrigger(row.shortcut), QString::fromLatin1(row.trigger)) << row.trigger;
}

/// The portal client over settings of its own, against the stand-in portal when there is one.
class GlobalShortcutsPortalTest : public ::testing::Test {
protected:
    GlobalShortcutsPortalTest()
    {
        // The INI file sits in the test's own folder, so stored shortcuts do not carry over
        // between tests.
        m_defaults = std::make_shared<UserDefaults>(std::make_unique<QSettings>(
            QString::fromStdString((m_folder.path() / "Quillet.ini").string()), QSettings::IniFormat));
        // This is what makes the three shortcut keys hold the defaultshortcuts values that the
        // preferred triggers below are compared against.
        m_defaults->registerApplicationDefaults();
    }

    void startFakePortal()
    {
        // The BusService owns the object and exports it under the portal's name and path, where
        // the client looks for it; resetting m_fake takes it off the bus again.
        m_fake = std::make_unique<BusService>(std::make_unique<FakeGlobalShortcutsPortal>(),
            QString::fromLatin1(GlobalShortcutsPortal::serviceName),
            QString::fromLatin1(GlobalShortcutsPortal::objectPath));
    }
    // Valid only after startFakePortal, since it dereferences m_fake.
    FakeGlobalShortcutsPortal& fake() { return m_fake->object<FakeGlobalShortcutsPortal>(); }

    /// Binds the three shortcuts; the ids the desktop activates are written down.
    std::unique_ptr<GlobalShortcutsPortal> bind()
    {
        // The client is handed the defaults and reacts to later setShortcut calls on them, so
        // m_defaults must outlive each portal returned here.
        auto portal = std::make_unique<GlobalShortcutsPortal>(QDBusConnection::sessionBus(), *m_defaults);
        // The handler captures the fixture, so activations land in m_activated only while the
        // fixture lives.
        portal->setActivationHandler([this](const QString& id) { m_activated << id; });
        // Each entry pairs the id the desktop reports back, a description for the desktop's
        // settings, and the defaults key whose stored shortcut becomes the preferred trigger.
        portal->bind({ { QStringLiteral("expand"), QStringLiteral("Expand"), UserDefaultsKey::ExpandTextShortcut },
            { QStringLiteral("show-editor"), QStringLiteral("Editor"), UserDefaultsKey::ShowExpandersShortcut },
            { QStringLiteral("toggle-browser"), QStringLiteral("Browser"),
                UserDefaultsKey::ShowExpanderBrowserShortcut } });
        return portal;
    }

    /// Presses the shortcut of the id in a session other than the client's, then in the
    /// client's: only the second may run, and it arrives after the first would have.
    bool onlyTheSessionsPressRuns(const QString& session, const QString& otherSession, const QString& id)
    {
        // Cleared first, so only presses made by this call are counted.
        m_activated.clear();
        m_fake->invoke("press", Q_ARG(QString, otherSession), Q_ARG(QString, id));
        m_fake->invoke("press", Q_ARG(QString, session), Q_ARG(QString, id));
        // waitFor returns false if nothing arrives; the equality then requires exactly one
        // activation, carrying this id.
        return waitFor([&] { return !m_activated.isEmpty(); }) && m_activated == QStringList { id };
    }

    // Declared before m_defaults, so by C++'s reverse order of member destruction it outlives the
    // settings that write into it.
    test::TempDir m_folder;
    std::shared_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BusService> m_fake;
    QStringList m_activated;
};

TEST_F(GlobalShortcutsPortalTest, TheStoredShortcutsArePreferredAndWhatTheDesktopAssignedIsShownAndRun)
{
    startFakePortal();
    // expand gets keys of the desktop's own, show-editor an empty trigger, and toggle-browser
    // nothing at all.
    fake().assign(QStringLiteral("expand"), QStringLiteral("Super+E"));
    fake().assign(QStringLiteral("show-editor"), QString());
    auto portal = bind();
    ASSERT_TRUE(waitFor([&] { return portal->status() == GlobalShortcutsPortal::Status::Bound; }));

    // A single BindShortcuts call covers all three ids, each carrying its stored shortcut as
    // preferred_trigger.
    const auto binds = fake().binds();
    ASSERT_EQ(binds.size(), 1u);
    const std::map<QString, QString> preferred { { QStringLiteral("expand"), QStringLiteral("CTRL+ALT+e") },
        { QStringLiteral("show-editor"), QStringLiteral("CTRL+ALT+LOGO+e") },
        { QStringLiteral("toggle-browser"), QStringLiteral("CTRL+SHIFT+space") } };
    ASSERT_EQ(binds[0].shortcuts.size(), 3u);
    for (const auto& [id, properties] : binds[0].shortcuts) {
        EXPECT_EQ(properties.value(QStringLiteral("preferred_trigger")).toString(), preferred.at(id));
        EXPECT_FALSE(properties.value(QStringLiteral("description")).toString().isEmpty());
    }
    // The desktop's choice, not the preference.
    EXPECT_EQ(portal->assignedTrigger(UserDefaultsKey::ExpandTextShortcut), QStringLiteral("Super+E"));
    // An empty assigned trigger still counts as bound: the id was accepted but has no keys.
    EXPECT_TRUE(portal->isBound(UserDefaultsKey::ShowExpandersShortcut));
    EXPECT_EQ(portal->assignedTrigger(UserDefaultsKey::ShowExpandersShortcut), QString());
    // The fake assigned nothing here, so toggle-browser reads as its preferred trigger.
    EXPECT_EQ(
        portal->assignedTrigger(UserDefaultsKey::ShowExpanderBrowserShortcut), QStringLiteral("CTRL+SHIFT+space"));

    EXPECT_TRUE(onlyTheSessionsPressRuns(binds[0].session, QStringLiteral("/elsewhere"), QStringLiteral("expand")));
    EXPECT_TRUE(
        onlyTheSessionsPressRuns(binds[0].session, QStringLiteral("/elsewhere"), QStringLiteral("toggle-browser")));

    // The user gives it other keys in the desktop's settings: told at once, or asked for.
    m_fake->invoke("reassign", Q_ARG(QString, binds[0].session), Q_ARG(QString, QStringLiteral("expand")),
        Q_ARG(QString, QStringLiteral("Ctrl+Shift+E")));
    // reassign makes the portal announce the change, so the client updates without being asked.
    EXPECT_TRUE(waitFor([&] {
        return portal->assignedTrigger(UserDefaultsKey::ExpandTextShortcut) == QStringLiteral("Ctrl+Shift+E");
    }));
    fake().assign(QStringLiteral("show-editor"), QStringLiteral("Super+Shift+E"));
    // Here the fake's table changes silently, so the new trigger appears only after refresh asks
    // the portal again.
    portal->refresh();
    EXPECT_TRUE(waitFor([&] {
        return portal->assignedTrigger(UserDefaultsKey::ShowExpandersShortcut) == QStringLiteral("Super+Shift+E");
    }));
}

TEST_F(GlobalShortcutsPortalTest, ARecordedShortcutIsBoundAgainInANewSessionOfTheSameToken)
{
    startFakePortal();
    auto portal = bind();
    ASSERT_TRUE(waitFor([&] { return portal->status() == GlobalShortcutsPortal::Status::Bound; }));
    // Key 7 with commandKeyMask is expected below to read as CTRL+x, both as the preferred trigger
    // and, because the fake assigns nothing, as the assigned one.
    m_defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, Shortcut { 7, Shortcut::commandKeyMask });
    // Both conditions are waited for, because status still reads Bound from the first session
    // before the rebind starts.
    ASSERT_TRUE(waitFor(
        [&] { return fake().binds().size() == 2 && portal->status() == GlobalShortcutsPortal::Status::Bound; }));

    const auto binds = fake().binds();
    EXPECT_EQ(binds[1].shortcuts.at(QStringLiteral("expand")).value(QStringLiteral("preferred_trigger")).toString(),
        QStringLiteral("CTRL+x"));
    EXPECT_EQ(portal->assignedTrigger(UserDefaultsKey::ExpandTextShortcut), QStringLiteral("CTRL+x"));
    // One token, so that the desktop's settings keep one entry for Quillet: the old session was
    // closed before the new one was made under the same path.
    const QStringList tokens = fake().sessionTokens();
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[1], tokens[0]);
    // Only the first session is closed; the second stays open for the press check that follows.
    EXPECT_EQ(fake().closedSessions(), QStringList { binds[0].session });
    EXPECT_TRUE(onlyTheSessionsPressRuns(binds[1].session, QStringLiteral("/elsewhere"), QStringLiteral("expand")));
}

TEST_F(GlobalShortcutsPortalTest, EveryShippedBackendBindsListsAndRunsTheSessionsShortcuts)
{
    using Backend = FakeGlobalShortcutsPortal::Backend;
    const struct {
        Backend backend;
        // BindShortcuts calls a bind takes: none where the shortcuts were bound on creation, as
        // that backend opens its shortcut settings in front of the user at each one.
        std::size_t bindCalls;
    } rows[] = { { Backend::Published, 1 }, { Backend::BindsOnCreation, 0 }, { Backend::ListsNothing, 1 } };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.backend));
        // The previous row's service is dropped first, so each row starts with a new portal and
        // empty session lists.
        m_fake.reset();
        // The previous row recorded CTRL+x for expand; restoring the default keeps each row's
        // first bind alike.
        m_defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, defaultshortcuts::expandText);
        startFakePortal();
        fake().setBackend(row.backend);
        fake().assign(QStringLiteral("expand"), QStringLiteral("Super+E"));
        auto portal = bind();
        ASSERT_TRUE(waitFor([&] { return portal->status() == GlobalShortcutsPortal::Status::Bound; }));
        EXPECT_EQ(portal->assignedTrigger(UserDefaultsKey::ExpandTextShortcut), QStringLiteral("Super+E"));
        EXPECT_EQ(
            portal->assignedTrigger(UserDefaultsKey::ShowExpanderBrowserShortcut), QStringLiteral("CTRL+SHIFT+space"));
        // sessions() is used rather than binds(), because the BindsOnCreation backend makes no
        // BindShortcuts calls.
        EXPECT_TRUE(onlyTheSessionsPressRuns(
            fake().sessions().at(0), QStringLiteral("/elsewhere"), QStringLiteral("show-editor")));

        // A recorded shortcut: bound again, in a session of the same token.
        m_defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, Shortcut { 7, Shortcut::commandKeyMask });
        ASSERT_TRUE(waitFor(
            [&] { return fake().sessions().size() == 2 && portal->status() == GlobalShortcutsPortal::Status::Bound; }));
        const QStringList tokens = fake().sessionTokens();
        ASSERT_EQ(tokens.size(), 2);
        EXPECT_EQ(tokens[1], tokens[0]);
        // Two sessions per row: 2 calls for Published and ListsNothing, 0 for BindsOnCreation.
        EXPECT_EQ(fake().binds().size(), 2 * row.bindCalls);
        EXPECT_TRUE(
            onlyTheSessionsPressRuns(fake().sessions().at(1), QStringLiteral("/elsewhere"), QStringLiteral("expand")));
    }
}

TEST_F(GlobalShortcutsPortalTest, WhileARecorderRecordsTheDesktopsActivationIsRecordedNotRun)
{
    startFakePortal();
    fake().assign(QStringLiteral("show-editor"), QStringLiteral("Ctrl+Alt+K"));
    auto portal = bind();
    ASSERT_TRUE(waitFor([&] { return portal->status() == GlobalShortcutsPortal::Status::Bound; }));
    const QString session = fake().sessions().at(0);
    // As the application wires them.
    ShortcutRecorder::setRecordingObserver(
        [&](bool on) { on ? portal->suspendActivations() : portal->resumeActivations(); });
    // The handler receives the defaults key of the pressed id; when triggerShortcut yields no
    // shortcut for it, nothing is recorded.
    portal->setSuspendedActivationHandler([&](UserDefaultsKey key) {
        if (const auto heard = portal->triggerShortcut(key))
            ShortcutRecorder::recordHeardShortcut(*heard);
    });
    const struct {
        const char* pressed;
        const char* recorded; // in the browser's key
    } rows[] = {
        { "expand", "Ctrl+Alt+E" }, // the desktop gave it the preferred keys
        { "show-editor", "Ctrl+Alt+K" }, // keys of the desktop's own
    };
    // The first bind counts as one BindShortcuts call, and each recording adds another.
    std::size_t binds = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pressed);
        // A new recorder each row, destroyed at the end of the iteration, so no row starts out
        // recording.
        ShortcutRecorder recorder;
        // Recording into a bound shortcut's key changes it, which is why each row leads to another
        // bind.
        recorder.setAssociatedUserDefaultsKey(*m_defaults, UserDefaultsKey::ShowExpanderBrowserShortcut);
        recorder.setRecording(true);
        m_activated.clear();
        m_fake->invoke("press", Q_ARG(QString, session), Q_ARG(QString, QString::fromLatin1(row.pressed)));
        EXPECT_TRUE(waitFor([&] { return !recorder.isRecording(); }));
        // expand was assigned nothing, so it records its preferred CTRL+ALT+e as Ctrl+Alt+E;
        // show-editor records the Ctrl+Alt+K assigned above.
        EXPECT_EQ(recorder.text(), QString::fromLatin1(row.recorded));
        // Empty because activations stay suspended while the recorder records.
        EXPECT_TRUE(m_activated.isEmpty());
        // The recorded shortcut is bound again.
        ++binds;
        ASSERT_TRUE(waitFor([&] {
            return fake().binds().size() == binds && portal->status() == GlobalShortcutsPortal::Status::Bound;
        }));
    }
    // Recording over, the desktop's press runs its action again.
    EXPECT_TRUE(onlyTheSessionsPressRuns(
        fake().binds().back().session, QStringLiteral("/elsewhere"), QStringLiteral("expand")));
    // The static observer captures portal by reference, so it is cleared before portal is
    // destroyed and later tests run.
    ShortcutRecorder::setRecordingObserver(nullptr);
}

TEST_F(GlobalShortcutsPortalTest, NothingIsBoundWhereThePortalOffersNoGlobalShortcutsOrTheUserDeclines)
{
    enum class Desktop { NoPortal, PortalWithoutShortcuts, UserDeclines };
    const struct {
        Desktop desktop;
        GlobalShortcutsPortal::Status status;
    } rows[] = {
        { Desktop::NoPortal, GlobalShortcutsPortal::Status::Missing },
        { Desktop::PortalWithoutShortcuts, GlobalShortcutsPortal::Status::Missing },
        { Desktop::UserDeclines, GlobalShortcutsPortal::Status::Refused },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.desktop));
        m_fake.reset();
        // An object of another type sits at the portal's name and path, so the service answers but
        // offers no global shortcuts.
        if (row.desktop == Desktop::PortalWithoutShortcuts)
            m_fake = std::make_unique<BusService>(std::make_unique<test::FakePortal>(0),
                QString::fromLatin1(GlobalShortcutsPortal::serviceName),
                QString::fromLatin1(GlobalShortcutsPortal::objectPath));
        if (row.desktop == Desktop::UserDeclines) {
            startFakePortal();
            fake().decline();
        }
        // bind() is called even with nothing on the bus; only the status tells what happened.
        auto portal = bind();
        ASSERT_TRUE(waitFor([&] { return portal->status() == row.status; }));
        for (const auto key : { UserDefaultsKey::ExpandTextShortcut, UserDefaultsKey::ShowExpandersShortcut,
                 UserDefaultsKey::ShowExpanderBrowserShortcut })
            EXPECT_FALSE(portal->isBound(key));
        if (row.desktop == Desktop::UserDeclines) {
            ASSERT_EQ(fake().binds().size(), 1u);
            // A press the desktop still reports for that session runs nothing.
            m_fake->invoke(
                "press", Q_ARG(QString, fake().binds()[0].session), Q_ARG(QString, QStringLiteral("expand")));
            // Recording a new shortcut makes the client ask the portal again, even after a
            // refusal.
            m_defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, Shortcut { 7, Shortcut::commandKeyMask });
            // Recording another shortcut asks again.
            EXPECT_TRUE(waitFor([&] { return fake().binds().size() == 2; }));
            // Checked only after the second bind has been seen, by which time the earlier press
            // has had its chance to run.
            EXPECT_TRUE(m_activated.isEmpty());
        }
    }
}

} // namespace
} // namespace quillet
