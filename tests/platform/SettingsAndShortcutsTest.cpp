/*
 * Tests the settings store, the shortcut type, the global-shortcut binder and the shortcut
 * recorder against each other. UserDefaults keeps values in an INI file through QSettings and
 * keeps registered defaults in memory, while the command line reads the same file into
 * InMemorySettings through settingsfile::apply; several tests write through one and check the
 * other agrees. Binder tests hand GlobalShortcutBinder a FakeGrabber whose grabbed set the test
 * owns, then fire the press and lost handlers the binder installed to stand for desktop events.
 * Settings::setShared and ShortcutRecorder's recording observer are process-wide, so the tests
 * that set them reset them before returning.
 */
#include "expansion/TextSettings.h"
#include "front/SettingsFile.h"
#include "platform/GlobalShortcutBinder.h"
#include "platform/Shortcut.h"
#include "platform/UserDefaults.h"
#include "preferences/ShortcutRecorder.h"
#include "support/TestSupport.h"

#include "OrvTextView/Shortcut/Shortcut.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace quillet {
namespace {

/// Settings over a fresh INI file of the test's own.
class SettingsTest : public ::testing::Test {
protected:
    // Each call opens a new QSettings on the same file, so a second call stands for the
    // application's next start reading what the first one stored.
    std::shared_ptr<UserDefaults> makeDefaults()
    {
        return std::make_shared<UserDefaults>(std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat));
    }
    // The tests also open this path with a bare QSettings to check what was actually written,
    // apart from what UserDefaults answers.
    QString settingsFile() const { return QString::fromStdString((m_folder.path() / "Quillet.ini").string()); }

    // One temporary folder per test, so no test sees another's INI files.
    test::TempDir m_folder;
};

TEST_F(SettingsTest, RegisteredDefaultsAnswerUntilAValueIsStoredAndAreNeverWritten)
{
    auto defaults = makeDefaults();
    defaults->registerApplicationDefaults();

    EXPECT_TRUE(defaults->boolForKey(UserDefaultsKey::IndentWithSpaces));
    EXPECT_TRUE(defaults->boolForKey(UserDefaultsKey::EnableSounds));
    EXPECT_TRUE(defaults->boolForKey(UserDefaultsKey::EnableErrorSound));
    EXPECT_TRUE(defaults->boolForKey(UserDefaultsKey::MainWindowVisibleOnStart));
    EXPECT_FALSE(defaults->boolForKey(UserDefaultsKey::DidOpenIntro));
    EXPECT_FALSE(defaults->boolForKey(UserDefaultsKey::StartApplicationAutomatically));
    // boolForKey answers false, but value() is invalid, so registration leaves this key without
    // any default.
    EXPECT_FALSE(defaults->value(UserDefaultsKey::StartApplicationAutomatically).isValid());
    EXPECT_EQ(defaults->integerForKey(UserDefaultsKey::IndentSize), 4);
    EXPECT_EQ(defaults->integerForKey(UserDefaultsKey::MaximumCharactersInLine), 80);
    EXPECT_EQ(defaults->shortcut(UserDefaultsKey::ExpandTextShortcut), (Shortcut { 14, 0x180000 }));
    EXPECT_EQ(defaults->shortcut(UserDefaultsKey::ShowExpandersShortcut), (Shortcut { 14, 0x1C0000 }));
    EXPECT_EQ(defaults->shortcut(UserDefaultsKey::ShowExpanderBrowserShortcut), (Shortcut { 49, 0x120000 }));
    // After registering and reading every default the file still has no keys: defaults live only
    // in memory.
    EXPECT_TRUE(QSettings(settingsFile(), QSettings::IniFormat).allKeys().isEmpty());

    // A stored value wins, also over the next start's registration.
    defaults->setValue(UserDefaultsKey::IndentSize, 2);
    defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, Shortcut { 40, Shortcut::commandKeyMask });
    // A fresh reader over the same file stands for the next start; registering again must not hide
    // the stored values.
    auto nextStart = makeDefaults();
    nextStart->registerApplicationDefaults();
    EXPECT_EQ(nextStart->integerForKey(UserDefaultsKey::IndentSize), 2);
    // The plain string key reads the same entry as the enum key, so the enum is stored under that
    // name.
    EXPECT_EQ(nextStart->integerValue("IndentSize"), 2);
    EXPECT_EQ(nextStart->shortcut(UserDefaultsKey::ExpandTextShortcut), (Shortcut { 40, Shortcut::commandKeyMask }));
    // The editor-window shortcut lives under its key with the final s.
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value("ShowExpandersShortcuts"), QVariant());
    nextStart->setShortcut(UserDefaultsKey::ShowExpandersShortcut, Shortcut { 1, 0 });
    EXPECT_TRUE(QSettings(settingsFile(), QSettings::IniFormat).contains("ShowExpandersShortcuts"));
}

TEST_F(SettingsTest, TheCommandLineReadsTheIndentationTheApplicationStored)
{
    auto defaults = makeDefaults();
    defaults->setValue(UserDefaultsKey::IndentWithSpaces, false);
    defaults->setValue(UserDefaultsKey::IndentSize, 3);
    // A shortcut entry sits in the same file, and the command-line reader must still pick the
    // indentation keys out of it.
    defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, defaultshortcuts::expandText);

    InMemorySettings commandLine;
    // Plain defaults must match the application's: the size of 80 below comes from here, as
    // nothing stored it.
    registerPlainDefaults(commandLine);
    settingsfile::apply(settingsFile().toStdString(), commandLine);

    EXPECT_EQ(commandLine.boolValue("IndentWithSpaces"), false);
    EXPECT_EQ(commandLine.integerValue("IndentSize"), 3);
    EXPECT_EQ(commandLine.integerValue("MaximumCharactersInLine"), 80);
}

/// Lines of a hand-edited settings file, and the indentation unit both readers must make of them.
struct StoredValueCase {
    // Used as the SCOPED_TRACE label, so a failure names its case.
    const char* name;
    // Appended after a [General] header; embedded newlines give several entries.
    const char* lines;
    // Expected TextSettings::indentString(): one space per unit of size, a tab when spaces are
    // off, empty for a size of zero or less with spaces on.
    const char16_t* indentUnit;
};

TEST_F(SettingsTest, TheApplicationAndTheCommandLineReadEveryStoredValueAlike)
{
    // Any size not read as a plain whole number falls back to the default of 4, a size at or below
    // zero gives no indentation, a size above the preferences' range is kept, a false-like
    // IndentWithSpaces gives a tab whatever the size, and unrecognised Boolean text keeps spaces.
    // For example "IndentSize=2\nIndentSize=3" gives three spaces, and a key under [Other] is
    // ignored, leaving four.
    const StoredValueCase cases[] = {
        { "missing", "", u"    " },
        { "plain size", "IndentSize=8", u"        " },
        { "signed size", "IndentSize=+2", u"  " },
        { "quoted size", "IndentSize=\"8\"", u"        " },
        { "typed int", "IndentSize=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\b)", u"        " },
        { "typed long", "IndentSize=@Variant(\\0\\0\\0\\x4\\0\\0\\0\\0\\0\\0\\0\\x3)", u"   " },
        { "typed negative int", "IndentSize=@Variant(\\0\\0\\0\\x2\\xff\\xff\\xff\\xfd)", u"" },
        { "typed text", "IndentSize=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x2\\0\\x36)", u"      " },
        { "typed Boolean as a size", "IndentSize=@Variant(\\0\\0\\0\\x1\\x1)", u"    " },
        { "typed form spelled out", "IndentSize=@Variant(int 8)", u"    " },
        { "typed bytes", "IndentSize=@ByteArray(8)", u"    " },
        { "variant garbage", "IndentSize=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\tgarbage)", u"    " },
        { "zero: no indentation", "IndentSize=0", u"" },
        { "typed zero", "IndentSize=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0)", u"" },
        { "negative: no indentation", "IndentSize=-3", u"" },
        { "above what the preferences offer", "IndentSize=17", u"                 " },
        { "letters", "IndentSize=abc", u"    " },
        { "spaces inside quotes", "IndentSize=\" 8 \"", u"    " },
        { "trailing letters", "IndentSize=8px", u"    " },
        { "fraction", "IndentSize=2.5", u"    " },
        { "huge", "IndentSize=99999999999999999999", u"    " },
        { "empty", "IndentSize=", u"    " },
        { "list", "IndentSize=1, 2", u"    " },
        { "the later entry wins", "IndentSize=2\nIndentSize=3", u"   " },
        { "in another section", "[Other]\nIndentSize=2", u"    " },
        { "tabs", "IndentWithSpaces=false\nIndentSize=2", u"\t" },
        { "tabs with size 0", "IndentWithSpaces=false\nIndentSize=0", u"\t" },
        { "capital false", "IndentWithSpaces=FALSE", u"\t" },
        { "zero for false", "IndentWithSpaces=0", u"\t" },
        { "typed false", "IndentWithSpaces=@Variant(\\0\\0\\0\\x1\\0)", u"\t" },
        { "spaces on, size 0", "IndentWithSpaces=true\nIndentSize=0", u"" },
        { "maybe", "IndentWithSpaces=maybe", u"    " },
        { "yes", "IndentWithSpaces=yes", u"    " },
        { "two", "IndentWithSpaces=2", u"    " },
        { "typed int as a Boolean", "IndentWithSpaces=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0)", u"    " },
        { "quoted spaces", "IndentWithSpaces=\" false \"", u"    " },
    };
    // Numbers the files so each case's file name differs.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own per case: QSettings keeps what it read of a file for a while.
        const auto file = m_folder.path() / ("case" + std::to_string(++index) + ".ini");
        // The [General] header puts the keys where both readers look for unsectioned values.
        test::writeFile(file, std::string("[General]\n") + c.lines + "\n");

        auto application = std::make_shared<UserDefaults>(
            std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat));
        // Registration is needed so the fallback cases see the same default of 4 as the command
        // line's plain defaults.
        application->registerApplicationDefaults();
        auto commandLine = std::make_shared<InMemorySettings>();
        registerPlainDefaults(*commandLine);
        settingsfile::apply(file, *commandLine);

        // Each reader in turn becomes the shared Settings that indentString consults; the streamed
        // name tells which reader disagreed.
        for (const auto& reader : std::initializer_list<std::shared_ptr<Settings>> { application, commandLine }) {
            Settings::setShared(reader);
            EXPECT_EQ(TextSettings::indentString(), icu::UnicodeString(c.indentUnit))
                << (reader == application ? "application" : "command line");
        }
    }
    // Leaves a fresh in-memory store as the shared settings, so later tests do not read through a
    // UserDefaults over this test's temporary file.
    Settings::setShared(std::make_shared<InMemorySettings>());
}

// A FIFO with no writer, a link to /dev/zero and a folder are each put where the settings file is
// expected; the read must skip them rather than block or read endlessly.
TEST_F(SettingsTest, ASettingsFileThatIsNoRegularFileIsNeverReadAndNeverBlocks)
{
    const auto file = m_folder.path() / "Quillet.ini";
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "fifo", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); } },
        { "link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", file); } },
        { "folder", [&] { std::filesystem::create_directory(file); } },
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // Clears the previous case's object; a symbolic link is removed itself, not its target.
        std::filesystem::remove(file);
        make();
        InMemorySettings commandLine;
        registerPlainDefaults(commandLine);
        settingsfile::apply(file, commandLine);
        // Nothing was applied, so the plain default of 4 remains.
        EXPECT_EQ(commandLine.integerForKey("IndentSize"), 4);
    }
}

// Setting, clearing a shortcut with nullopt and removing each emit valueChanged once, with the key
// as the first argument.
TEST_F(SettingsTest, EveryChangeIsAnnouncedWithItsKey)
{
    auto defaults = makeDefaults();
    QSignalSpy spy(defaults.get(), &UserDefaults::valueChanged);

    defaults->setValue(UserDefaultsKey::EnableSounds, false);
    defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, std::nullopt);
    defaults->remove(UserDefaultsKey::EnableSounds);

    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].value<UserDefaultsKey>(), UserDefaultsKey::EnableSounds);
    EXPECT_EQ(spy[1][0].value<UserDefaultsKey>(), UserDefaultsKey::ExpandTextShortcut);
    EXPECT_EQ(spy[2][0].value<UserDefaultsKey>(), UserDefaultsKey::EnableSounds);
}

TEST_F(SettingsTest, AClearedShortcutStaysClearedButARemovedOneFallsBackToTheDefault)
{
    auto defaults = makeDefaults();
    defaults->registerApplicationDefaults();

    // Storing nullopt records an explicit empty shortcut that beats the registered default.
    defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, std::nullopt);
    EXPECT_EQ(defaults->shortcut(UserDefaultsKey::ExpandTextShortcut), std::nullopt);
    // Removing deletes the stored entry, so the registered default answers again.
    defaults->remove(UserDefaultsKey::ExpandTextShortcut);
    EXPECT_EQ(defaults->shortcut(UserDefaultsKey::ExpandTextShortcut), defaultshortcuts::expandText);
}

// The stored form is "keyCode:modifiers" in decimal.
TEST(ShortcutTest, TheStoredFormDecodesOnlyKnownKeys)
{
    // Unknown key codes, missing or extra fields, signs, spaces, a modifier value out of range, an
    // empty string and other typed forms all decode to nullopt rather than to a partial shortcut.
    // In the dropped-bit case 1572865 is 0x180000 plus 1, and the extra bit is discarded.
    const std::vector<std::pair<QString, std::optional<Shortcut>>> cases {
        { "14:1572864", Shortcut { 14, 0x180000 } },
        { "49:1179648", Shortcut { 49, 0x120000 } },
        { "36:0", Shortcut { 36, 0 } },
        // Modifier bits other than the four are dropped.
        { "14:1572865", Shortcut { 14, 0x180000 } },
        { "10:0", std::nullopt }, // no key has code 10
        { "14", std::nullopt },
        { "14:", std::nullopt },
        { "-14:0", std::nullopt },
        { "14:1:2", std::nullopt },
        { " 14:0", std::nullopt },
        { "14:99999999999", std::nullopt },
        { "", std::nullopt },
        { "@ByteArray(garbage)", std::nullopt },
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(Shortcut::decode(stored), expected) << stored.toStdString();
    // encoded() and decode() must round-trip.
    EXPECT_EQ(Shortcut::decode(defaultshortcuts::showExpanders.encoded()), defaultshortcuts::showExpanders);
}

TEST(ShortcutTest, TheDesktopReadsCommandAsCtrlOptionAsAltControlAsSuper)
{
    // text is the displayed name, keysym the X11 keysym, x11 the X11 modifier mask; the Qt
    // conversion below reads bit 1 as Shift, 4 as Control, 8 as Alt and 64 as Meta.
    struct Case {
        Shortcut shortcut;
        const char* text;
        uint32_t keysym;
        uint16_t x11;
    };
    const std::vector<Case> cases {
        { defaultshortcuts::expandText, "Ctrl+Alt+E", 'e', 4 | 8 },
        { defaultshortcuts::showExpanders, "Ctrl+Alt+Super+E", 'e', 4 | 8 | 64 },
        { defaultshortcuts::showExpanderBrowser, "Ctrl+Shift+Space", ' ', 4 | 1 },
        { Shortcut { 36, 0 }, "Return", 0xff0d, 0 },
        { Shortcut { 53, Shortcut::optionKeyMask }, "Alt+Escape", 0xff1b, 8 },
    };
    // Each case is checked from the shortcut to text, keysym and X11 mask, and back again from X11
    // and from Qt.
    for (const auto& c : cases) {
        EXPECT_EQ(c.shortcut.displayText(), QString::fromLatin1(c.text));
        EXPECT_EQ(c.shortcut.keysym(), c.keysym) << c.text;
        EXPECT_EQ(c.shortcut.x11Modifiers(), c.x11) << c.text;
        EXPECT_EQ(Shortcut::fromX11(c.keysym, c.x11), c.shortcut) << c.text;
        // The Qt modifiers are built from the same X11 bits, so the X11 and Qt paths must agree on
        // every modifier.
        EXPECT_EQ(Shortcut::fromQt(c.shortcut.qtKey(),
                      int((c.x11 & 1 ? Qt::ShiftModifier : Qt::NoModifier)
                          | (c.x11 & 4 ? Qt::ControlModifier : Qt::NoModifier)
                          | (c.x11 & 8 ? Qt::AltModifier : Qt::NoModifier)
                          | (c.x11 & 64 ? Qt::MetaModifier : Qt::NoModifier))),
            c.shortcut)
            << c.text;
    }
    EXPECT_EQ(defaultshortcuts::showExpanderBrowser.keySequence(), QKeySequence(QStringLiteral("Ctrl+Shift+Space")));
    // What displayText names Super, QKeySequence spells Meta.
    EXPECT_EQ(defaultshortcuts::showExpanders.keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Meta+E")));
    // Shift gives the capital letter's keysym: still the E key.
    EXPECT_EQ(Shortcut::fromX11('E', 1 | 4), (Shortcut { 14, Shortcut::shiftKeyMask | Shortcut::commandKeyMask }));
}

TEST(ShortcutTest, EveryStoredKeyRoundTripsAndTheTextViewKnowsItByTheSameCode)
{
    int known = 0;
    // Every code in 0..127 is tried; those that decode with no modifiers count as known keys.
    for (uint16_t keyCode = 0; keyCode < 128; ++keyCode) {
        const auto shortcut = Shortcut::decode(QStringLiteral("%1:0").arg(keyCode));
        if (!shortcut)
            continue;
        ++known;
        // ASSERT because the next line dereferences the keysym.
        ASSERT_TRUE(shortcut->keysym()) << keyCode;
        EXPECT_EQ(Shortcut::fromX11(*shortcut->keysym(), 0), shortcut) << keyCode;
        EXPECT_EQ(Shortcut::fromQt(shortcut->qtKey(), 0), shortcut) << keyCode;
        // Local shortcuts in the editor and global ones here must name a key alike.
        EXPECT_EQ(orv::Shortcut::keyCodeForKey(shortcut->qtKey()), std::optional<int>(keyCode)) << keyCode;
    }
    // Pins the number of known keys, so adding or dropping a key from the table fails here.
    EXPECT_EQ(known, 79);
    // Keys with spelled-out names, checked for their display text alone.
    const std::pair<uint16_t, const char*> namedKeys[]
        = { { 105, "F13" }, { 107, "F14" }, { 113, "F15" }, { 106, "F16" }, { 114, "Insert" } };
    for (const auto& [keyCode, text] : namedKeys) {
        const Shortcut shortcut { keyCode, 0 };
        EXPECT_EQ(shortcut.displayText(), QString::fromLatin1(text));
    }
}

// Stands in for the desktop's key grabbing: it refuses one shortcut, records the display text of
// each grab into a set the test owns, and keeps the binder's handlers so the test can fire presses
// and losses.
class FakeGrabber final : public KeyGrabber {
public:
    // The set lives in the test, so it can still be read after the binder takes ownership of the
    // grabber.
    explicit FakeGrabber(std::set<QString>* grabbed)
        : m_grabbed(grabbed)
    {
    }
    bool isAvailable() const override { return true; }
    bool grab(const Shortcut& shortcut, bool holdKeysAfter) override
    {
        // Refusing the shortcut in taken stands for one held by another client.
        if (shortcut == taken)
            return false;
        m_grabbed->insert(shortcut.displayText());
        // Only grabs asked to hold the following keys are recorded here.
        if (holdKeysAfter)
            holding.insert(shortcut.displayText());
        return true;
    }
    // Erases by display text, so grabs are tracked by their text and equal texts share one entry.
    void ungrab(const Shortcut& shortcut) override { m_grabbed->erase(shortcut.displayText()); }
    void setPressHandler(std::function<void(const Shortcut&, KeyboardHold)> handler) override
    {
        // Keeps the binder's handler so the test can call it in place of a real key press.
        press = std::move(handler);
    }
    void setLostHandler(std::function<void(const Shortcut&)> handler) override { lost = std::move(handler); }
    /// Another client took the shortcut while the process was stopped.
    void takeAway(const Shortcut& shortcut)
    {
        // The grab is gone and taken is set first, so the binder's handler sees a shortcut it can
        // no longer grab until the test clears taken.
        m_grabbed->erase(shortcut.displayText());
        taken = shortcut;
        lost(shortcut);
    }

    // Set by the binder; tests call it after binding to stand for a press that arrives with a
    // keyboard hold.
    std::function<void(const Shortcut&, KeyboardHold)> press;
    std::function<void(const Shortcut&)> lost;
    // Tests assign { 0, 0 } here to stand for the other program letting go.
    Shortcut taken { 0, 0 };
    /// The shortcuts grabbed so that the keys after them wait.
    std::set<QString> holding;

private:
    std::set<QString>* m_grabbed;
};

TEST_F(SettingsTest, OnlyAHoldingBindingKeepsTheKeysTypedAfterItsShortcutWaiting)
{
    auto defaults = makeDefaults();
    defaults->registerApplicationDefaults();
    std::set<QString> grabbed;
    auto grabber = std::make_unique<FakeGrabber>(&grabbed);
    FakeGrabber* keys = grabber.get();
    GlobalShortcutBinder binder(*defaults, std::move(grabber));
    int releases = 0;
    // Each hold counts one release when it is let go, so releases shows when and how often holds
    // end.
    auto hold = [&] { return KeyboardHold([&] { ++releases; }); };
    int releasesWhenShown = -1;
    // Records how many holds had ended when the plain action ran; 1 means the binder released this
    // press's hold before calling it.
    binder.bindShortcut(UserDefaultsKey::ShowExpandersShortcut, [&] { releasesWhenShown = releases; });
    KeyboardHold kept;
    // The holding binding gets the hold itself; the test keeps it to release later.
    binder.bindShortcutHoldingKeys(
        UserDefaultsKey::ExpandTextShortcut, [&](KeyboardHold held) { kept = std::move(held); });

    // The grabber holds the keys after the expand shortcut alone; a hold that comes with
    // another still goes before the action.
    EXPECT_EQ(keys->holding, (std::set<QString> { "Ctrl+Alt+E" }));
    keys->press(defaultshortcuts::showExpanders, hold());
    EXPECT_EQ(releasesWhenShown, 1) << "the keys go on before the window opens";

    keys->press(defaultshortcuts::expandText, hold());
    // Still 1: the holding binding did not release the hold passed to it.
    EXPECT_EQ(releases, 1);
    kept.release();
    // release() on the kept hold runs its callback once.
    EXPECT_EQ(releases, 2);

    keys->press(defaultshortcuts::showExpanderBrowser, hold()); // bound to nothing
    // A press for an unbound shortcut still has its hold released.
    EXPECT_EQ(releases, 3);
}

TEST_F(SettingsTest, TheBinderFollowsTheStoredShortcutWithoutBindingAgain)
{
    auto defaults = makeDefaults();
    defaults->registerApplicationDefaults();
    std::set<QString> grabbed;
    auto grabber = std::make_unique<FakeGrabber>(&grabbed);
    FakeGrabber* keys = grabber.get();
    // Set before the binder exists so a later grab of this shortcut fails.
    keys->taken = Shortcut { 40, Shortcut::commandKeyMask }; // held by another application
    GlobalShortcutBinder binder(*defaults, std::move(grabber));
    int expansions = 0;
    // Binding grabs the currently stored shortcut, here the registered default.
    binder.bindShortcut(UserDefaultsKey::ExpandTextShortcut, [&] { ++expansions; });

    EXPECT_EQ(grabbed, (std::set<QString> { "Ctrl+Alt+E" }));
    keys->press(defaultshortcuts::expandText, {});
    EXPECT_EQ(expansions, 1);

    // Only the stored value changes; the binder ungrabs the old shortcut and grabs the new one
    // from the change notice alone.
    defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, Shortcut { 2, Shortcut::commandKeyMask });
    EXPECT_EQ(grabbed, (std::set<QString> { "Ctrl+D" }));
    keys->press(defaultshortcuts::expandText, {});
    EXPECT_EQ(expansions, 1) << "the old shortcut must be let go";
    keys->press(Shortcut { 2, Shortcut::commandKeyMask }, {});
    EXPECT_EQ(expansions, 2);

    // Clearing lets go of the grab and leaves the key unbound.
    defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, std::nullopt);
    EXPECT_TRUE(grabbed.empty());
    EXPECT_EQ(binder.boundShortcut(UserDefaultsKey::ExpandTextShortcut), std::nullopt);

    // A shortcut another application holds is not bound, and said once however often it is
    // tried; the next change binds again.
    QSignalSpy unavailable(&binder, &GlobalShortcutBinder::shortcutUnavailable);
    // The grab fails, the key stays unbound and is marked held elsewhere; one shortcutUnavailable
    // carries the key and then the shortcut.
    defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, keys->taken);
    // A retry that fails again is not announced a second time.
    binder.retryUnavailableShortcuts();
    EXPECT_EQ(binder.boundShortcut(UserDefaultsKey::ExpandTextShortcut), std::nullopt);
    EXPECT_TRUE(binder.isHeldElsewhere(UserDefaultsKey::ExpandTextShortcut));
    ASSERT_EQ(unavailable.count(), 1);
    EXPECT_EQ(unavailable[0][1].value<Shortcut>(), keys->taken);
    // Removing restores the default, which the binder grabs.
    defaults->remove(UserDefaultsKey::ExpandTextShortcut);
    EXPECT_EQ(binder.boundShortcut(UserDefaultsKey::ExpandTextShortcut), defaultshortcuts::expandText);

    // Once the other program lets go, a retry (the preferences opening) takes it.
    defaults->setShortcut(UserDefaultsKey::ExpandTextShortcut, keys->taken);
    const Shortcut heldBefore = keys->taken;
    keys->taken = Shortcut { 0, 0 };
    binder.retryUnavailableShortcuts();
    EXPECT_EQ(binder.boundShortcut(UserDefaultsKey::ExpandTextShortcut), heldBefore);
    // Still one signal: neither the second failed setting nor the successful retry announced
    // again.
    EXPECT_EQ(unavailable.count(), 1);
}

TEST_F(SettingsTest, AShortcutAnotherProgramTookWhileThisOneWasStoppedIsToldAndTakenAgainOnARetry)
{
    auto defaults = makeDefaults();
    defaults->registerApplicationDefaults();
    std::set<QString> grabbed;
    auto grabber = std::make_unique<FakeGrabber>(&grabbed);
    FakeGrabber* keys = grabber.get();
    GlobalShortcutBinder binder(*defaults, std::move(grabber));
    int expansions = 0;
    binder.bindShortcut(UserDefaultsKey::ExpandTextShortcut, [&] { ++expansions; });
    // A second binding shows that a loss affects only the key whose shortcut was taken.
    binder.bindShortcut(UserDefaultsKey::ShowExpandersShortcut, [] {});
    QSignalSpy unavailable(&binder, &GlobalShortcutBinder::shortcutUnavailable);
    ASSERT_EQ(binder.boundShortcut(UserDefaultsKey::ExpandTextShortcut), defaultshortcuts::expandText);

    // Each time it is lost it is told once, as a shortcut another program holds; the other
    // binding keeps its own.
    for (int round = 1; round <= 2; ++round) {
        // The lost handler unbinds the key and announces it as unavailable.
        keys->takeAway(defaultshortcuts::expandText);
        EXPECT_EQ(binder.boundShortcut(UserDefaultsKey::ExpandTextShortcut), std::nullopt) << round;
        EXPECT_EQ(binder.boundShortcut(UserDefaultsKey::ShowExpandersShortcut), defaultshortcuts::showExpanders);
        ASSERT_EQ(unavailable.count(), round);
        EXPECT_EQ(unavailable.last()[0].value<UserDefaultsKey>(), UserDefaultsKey::ExpandTextShortcut);
        EXPECT_EQ(unavailable.last()[1].value<Shortcut>(), defaultshortcuts::expandText);
        // Retrying while the other program still holds it changes nothing and adds no signal.
        binder.retryUnavailableShortcuts();
        EXPECT_EQ(binder.boundShortcut(UserDefaultsKey::ExpandTextShortcut), std::nullopt) << "still the other's";
        EXPECT_EQ(unavailable.count(), round);

        keys->taken = Shortcut { 0, 0 }; // the other program let it go
        binder.retryUnavailableShortcuts();
        EXPECT_EQ(binder.boundShortcut(UserDefaultsKey::ExpandTextShortcut), defaultshortcuts::expandText) << round;
        keys->press(defaultshortcuts::expandText, {});
        // One expansion per round shows the regrabbed shortcut reaches the bound action again.
        EXPECT_EQ(expansions, round);
    }
}

TEST_F(SettingsTest, TheRecorderTakesAChordTheApplicationHolds)
{
    auto defaults = makeDefaults();
    defaults->registerApplicationDefaults();
    std::set<QString> grabbed;
    // The binder owns the grabber; the test keeps only the grabbed set.
    GlobalShortcutBinder binder(*defaults, std::make_unique<FakeGrabber>(&grabbed));
    binder.bindShortcutHoldingKeys(UserDefaultsKey::ExpandTextShortcut, [](KeyboardHold) {});
    binder.bindShortcut(UserDefaultsKey::ShowExpanderBrowserShortcut, [] {});
    // As the application wires them: while a recorder records, the desktop's keys reach it.
    ShortcutRecorder::setRecordingObserver([&](bool on) { on ? binder.suspendGrabs() : binder.resumeGrabs(); });
    // Escape ends recording without a change, so both grabs return; Ctrl+Alt+E stores the expand
    // shortcut's chord for the browser key, and since grabbed holds display texts the two bindings
    // give one entry.
    const std::pair<Qt::Key, std::set<QString>> presses[] = { { Qt::Key_Escape, { "Ctrl+Alt+E", "Ctrl+Shift+Space" } },
        { Qt::Key_E, { "Ctrl+Alt+E" } } }; // Escape keeps the shortcut; the held chord is taken
    for (const auto& [key, grabbedAfter] : presses) {
        ShortcutRecorder recorder;
        recorder.setAssociatedUserDefaultsKey(*defaults, UserDefaultsKey::ShowExpanderBrowserShortcut);
        recorder.setRecording(true);
        // Each pass makes a new recorder and starts recording, which suspends the grabs.
        EXPECT_TRUE(grabbed.empty()) << "nothing is held while recording";
        // A suspended grab must not be reported as taken by another program.
        for (const auto key : { UserDefaultsKey::ExpandTextShortcut, UserDefaultsKey::ShowExpanderBrowserShortcut })
            EXPECT_FALSE(binder.isHeldElsewhere(key)) << "let go while recording is not held by another program";
        QTest::keyClick(&recorder, key, key == Qt::Key_E ? Qt::ControlModifier | Qt::AltModifier : Qt::NoModifier);
        EXPECT_EQ(grabbed, grabbedAfter);
    }
    // The observer is static; clearing it stops later recorders from calling into this test's
    // destroyed binder.
    ShortcutRecorder::setRecordingObserver(nullptr);
}

TEST_F(SettingsTest, TheRecorderStoresWhatIsTypedAndClearsOnBackspace)
{
    auto defaults = makeDefaults();
    defaults->registerApplicationDefaults();
    ShortcutRecorder recorder;
    recorder.setAssociatedUserDefaultsKey(*defaults, UserDefaultsKey::ShowExpanderBrowserShortcut);
    // Before recording the text shows the current stored shortcut.
    EXPECT_EQ(recorder.text(), QStringLiteral("Ctrl+Shift+Space"));

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Shortcut> stored;
        bool stillRecording;
    };
    // A lone modifier keeps recording; a plain letter needs a modifier and is ignored; Ctrl+Alt+K
    // stores key 40 with the expand default's modifier bits; F5 is taken without a modifier;
    // Escape ends recording and keeps F5; Backspace clears the shortcut to nullopt.
    const std::vector<Step> steps {
        { Qt::Key_Shift, Qt::ShiftModifier, defaultshortcuts::showExpanderBrowser, true },
        { Qt::Key_K, Qt::NoModifier, defaultshortcuts::showExpanderBrowser, true }, // needs a modifier
        { Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, Shortcut { 40, 0x180000 }, false },
        { Qt::Key_F5, Qt::NoModifier, Shortcut { 96, 0 }, false },
        { Qt::Key_Escape, Qt::NoModifier, Shortcut { 96, 0 }, false },
        { Qt::Key_Backspace, Qt::NoModifier, std::nullopt, false },
    };
    for (const auto& step : steps) {
        // Recording is restarted each step because a stored or cancelled chord ends it.
        recorder.setRecording(true);
        QTest::keyClick(&recorder, step.key, step.modifiers);
        EXPECT_EQ(defaults->shortcut(UserDefaultsKey::ShowExpanderBrowserShortcut), step.stored) << step.key;
        EXPECT_EQ(recorder.isRecording(), step.stillRecording) << step.key;
    }
    // The text shown when no shortcut is stored.
    EXPECT_EQ(recorder.text(), QStringLiteral("Record Shortcut"));

    // A change made elsewhere shows at once.
    defaults->setShortcut(UserDefaultsKey::ShowExpanderBrowserShortcut, Shortcut { 1, Shortcut::controlKeyMask });
    // The recorder follows changes made through UserDefaults; controlKeyMask shows as Super.
    EXPECT_EQ(recorder.text(), QStringLiteral("Super+S"));
}

} // namespace
} // namespace quillet
