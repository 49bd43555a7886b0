/*
 * Binds the program's global shortcuts through the desktop's global shortcuts portal over D-Bus.
 * bind registers the application id when one is given, then probes the interface version,
 * subscribes to the Activated and ShortcutsChanged signals, and creates a session that carries the
 * shortcuts. Each portal method goes through callWithRequest, whose Request object waits for the
 * Response signal and hands (response, results) to a callback once. m_assigned maps entry ids to
 * the desktop's trigger descriptions and drives both the status and isBound. m_busy and
 * m_bindAgain queue a rebind when a stored shortcut changes during a bind; a rebind closes the
 * session and creates a new one. Activations for the current session go to the activation handler,
 * or to the suspended handler while suspensions are counted.
 */
#include "platform/GlobalShortcutsPortal.h"

#include "platform/ShortcutsLog.h"
#include "platform/UserDefaults.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>

namespace quillet {

namespace {

// The Request interface carries the Response signal that ends each call, the Session interface's
// Close ends a session, and the Properties interface's Get reads the portal's version.
constexpr const char* requestInterface = "org.freedesktop.portal.Request";
constexpr const char* sessionInterface = "org.freedesktop.portal.Session";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
// The portal may have to be started first; until it answers the shortcuts read as not bound.
constexpr int callTimeoutMilliseconds = 10000;
// The same in every session: a desktop names its settings entry for the application's
// shortcuts after it, and a new token at each bind would leave a stale entry behind.
constexpr const char* sessionToken = "quillet";

/// One shortcut as the portal's methods and signals carry it: an id and its properties.
struct PortalShortcut {
    // The shortcut's identifier, matched against Entry::id in every lookup.
    QString id;
    QVariantMap properties;
};

// Writes the (sa{sv}) structure that the portal's shortcut lists use; takeShortcuts accepts only
// an array of exactly this shape.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Reads the same (sa{sv}) structure back; the constructor registers both directions with
// qDBusRegisterMetaType.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

/// The keys other than letters, digits and function keys, by keysym and name (as xkbcommon
/// spells it).
constexpr std::pair<uint32_t, const char*> namedKeysyms[] = {
    { '=', "equal" },
    { '-', "minus" },
    { ']', "bracketright" },
    { '[', "bracketleft" },
    { '\'', "apostrophe" },
    { ';', "semicolon" },
    { '\\', "backslash" },
    { ',', "comma" },
    { '/', "slash" },
    { '.', "period" },
    { '`', "grave" },
    { ' ', "space" },
    { 0xff0d, "Return" },
    { 0xff09, "Tab" },
    { 0xff08, "BackSpace" },
    { 0xff1b, "Escape" },
    { 0xff63, "Insert" },
    { 0xff50, "Home" },
    { 0xff55, "Page_Up" },
    { 0xffff, "Delete" },
    { 0xff57, "End" },
    { 0xff56, "Page_Down" },
    { 0xff51, "Left" },
    { 0xff52, "Up" },
    { 0xff53, "Right" },
    { 0xff54, "Down" },
    { 0xff8d, "KP_Enter" },
};

/// The keysym name of the key (as xkbcommon spells it); empty for one it does not name.
QString keysymName(uint32_t keysym)
{
    // Lowercase letters and digits are their own keysym, so 'e' gives "e". An uppercase letter
    // falls through to the table, matches nothing and gives an empty name.
    if ((keysym >= 'a' && keysym <= 'z') || (keysym >= '0' && keysym <= '9'))
        return QString(QChar(char16_t(keysym)));
    // For example, 0xffc2 gives 0xffc2 - 0xffbe + 1 = 5, that is "F5".
    if (keysym >= 0xffbe && keysym <= 0xffcd) // F1 to F16
        return QStringLiteral("F%1").arg(keysym - 0xffbe + 1);
    // Linear search; the first entry with this keysym wins.
    for (const auto& [sym, name] : namedKeysyms)
        if (sym == keysym)
            return QString::fromLatin1(name);
    return {};
}

/// The keysym of a key's name in a trigger ("e", "E", "space", "Space", "F5"); none for another.
std::optional<uint32_t> keysymNamed(const QString& name)
{
    // A single ASCII letter or digit maps to its lowercase code, so "E" gives 'e'. A lone "F" is
    // caught here as a letter and never reaches the function-key branch.
    if (name.size() == 1 && name.at(0).isLetterOrNumber() && name.at(0).unicode() < 0x80)
        return name.at(0).toLower().unicode();
    bool number = false;
    // "F5" gives mid(1) = "5", so the keysym is 0xffbe + 4. "F17" and "Fx" fail this test and fall
    // through to the table.
    if (name.size() >= 2 && name.at(0).toUpper() == QLatin1Char('F'))
        if (const uint function = name.mid(1).toUInt(&number); number && function >= 1 && function <= 16)
            return 0xffbe + function - 1;
    // The comparison ignores case, so "Space" matches "space" and "return" matches "Return".
    for (const auto& [sym, symName] : namedKeysyms)
        if (name.compare(QLatin1String(symName), Qt::CaseInsensitive) == 0)
            return sym;
    return std::nullopt;
}

/// The shortcut of a trigger description as the desktops write it ("Ctrl+Alt+E", "CTRL+ALT+e",
/// "Meta+Shift+Space", "LOGO+F5"); none for any other text.
std::optional<Shortcut> shortcutOfTrigger(const QString& trigger)
{
    // Every part but the last is a modifier, and the last part is the key. For "Ctrl+Alt+E" the
    // state becomes 4|8 = 12 and the keysym becomes 'e'.
    const QStringList parts = trigger.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    uint16_t state = 0; // X11's: Shift 1, Control 4, Mod1 (Alt) 8, Mod4 (Super) 64
    for (qsizetype at = 0; at + 1 < parts.size(); ++at) {
        // An unknown modifier rejects the whole trigger rather than being skipped.
        const QString modifier = parts.at(at).trimmed().toLower();
        if (modifier == QLatin1String("ctrl") || modifier == QLatin1String("control"))
            state |= 4;
        else if (modifier == QLatin1String("alt"))
            state |= 8;
        else if (modifier == QLatin1String("shift"))
            state |= 1;
        else if (modifier == QLatin1String("logo") || modifier == QLatin1String("super")
            || modifier == QLatin1String("meta"))
            state |= 64;
        else
            return std::nullopt;
    }
    const auto keysym = keysymNamed(parts.last().trimmed());
    return keysym ? Shortcut::fromX11(*keysym, state) : std::nullopt;
}

QString stringOf(const QVariant& value)
{
    // Object paths come as either type ("session_handle" is a string by mistake of the portal).
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    // Any other value is taken as text; a value that does not convert gives an empty string, which
    // callers treat as no session.
    return value.toString();
}

} // namespace

} // namespace quillet

// The macro has to stand at global scope, which is why the namespace is closed and reopened around
// it.
Q_DECLARE_METATYPE(quillet::PortalShortcut)

namespace quillet {

// Turns a stored shortcut into the portal's trigger text in the fixed order CTRL, ALT, SHIFT,
// LOGO. The command mask maps to CTRL and the control mask maps to LOGO; command plus option with
// 'e' gives "CTRL+ALT+e". The result is empty when the key has no name, and then no preferred
// trigger is sent.
QString portalTrigger(const Shortcut& shortcut)
{
    const auto keysym = shortcut.keysym();
    const QString key = keysym ? keysymName(*keysym) : QString();
    if (key.isEmpty())
        return {};
    QStringList parts;
    if (shortcut.modifierFlags & Shortcut::commandKeyMask)
        parts << QStringLiteral("CTRL");
    if (shortcut.modifierFlags & Shortcut::optionKeyMask)
        parts << QStringLiteral("ALT");
    if (shortcut.modifierFlags & Shortcut::shiftKeyMask)
        parts << QStringLiteral("SHIFT");
    if (shortcut.modifierFlags & Shortcut::controlKeyMask)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

/// A call's Request object: its Response, once, to the answer.
class GlobalShortcutsPortal::Request final : public QObject {
    Q_OBJECT
public:
    // The portal object is the parent, so a pending Request is destroyed along with it.
    Request(QDBusConnection connection, std::function<void(uint, const QVariantMap&)> answer, QObject* parent)
        : QObject(parent)
        , m_connection(std::move(connection))
        , m_answer(std::move(answer))
    {
    }
    // Dropping the D-Bus match here keeps a destroyed Request from being called by a late
    // Response.
    ~Request() override { unwatch(); }

    // Called twice per call: first with the predicted path before the call, then with the path the
    // portal returns. The same path is a no-op; a different one moves the subscription.
    void watch(const QString& path)
    {
        if (path == m_path)
            return;
        unwatch();
        m_path = path;
        m_connection.connect(QString::fromLatin1(serviceName), m_path, QString::fromLatin1(requestInterface),
            QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    }

    /// Answers at once (the call failed) unless the Response came first.
    void fail()
    {
        // Acts only if the answer has not been consumed yet, and gives a non-zero response, which
        // every callback treats as failure.
        if (m_answer)
            finish(2, {});
    }

private Q_SLOTS:
    // The Response carries (uint response, a{sv} results). The results arrive either as a
    // QDBusArgument that still has to be demarshalled or as a map that is already converted.
    void onResponse(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2 || !m_answer)
            return;
        QVariantMap results;
        if (const QVariant& value = arguments.at(1); value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> results;
        else
            results = value.toMap();
        finish(arguments.at(0).toUInt(), results);
    }

private:
    void finish(uint response, const QVariantMap& results)
    {
        // The answer is moved out and cleared before it runs, so a second Response or a late fail
        // finds nothing to call. deleteLater keeps this object alive while the callback, which may
        // start new calls, runs.
        auto answer = std::move(m_answer);
        m_answer = nullptr;
        unwatch();
        deleteLater();
        answer(response, results);
    }
    void unwatch()
    {
        if (m_path.isEmpty())
            return;
        m_connection.disconnect(QString::fromLatin1(serviceName), m_path, QString::fromLatin1(requestInterface),
            QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
        m_path.clear();
    }

    QDBusConnection m_connection;
    std::function<void(uint, const QVariantMap&)> m_answer;
    QString m_path;
};

GlobalShortcutsPortal::GlobalShortcutsPortal(QDBusConnection connection, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_defaults(defaults)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Rebinds when the stored shortcut of one of the portal's entries changes. While the portal is
    // still being checked or is missing there is no session to redo. During a bind, the change is
    // only flagged, and bindEnded rebinds afterwards.
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](UserDefaultsKey key) {
        const bool ours
            = std::any_of(m_entries.begin(), m_entries.end(), [key](const Entry& entry) { return entry.key == key; });
        if (!ours || m_status == Status::Checking || m_status == Status::Missing)
            return;
        if (m_busy) {
            m_bindAgain = true;
            return;
        }
        bindAgain();
    });
}

GlobalShortcutsPortal::~GlobalShortcutsPortal()
{
    // Closes without a continuation, so Close is sent without waiting for an answer.
    closeSession();
}

void GlobalShortcutsPortal::bind(std::vector<Entry> entries, const QString& applicationId)
{
    // New entries replace the previous ones. An empty application id skips the registry, and a
    // failed registration is only logged; either way the interface is probed next.
    m_entries = std::move(entries);
    if (applicationId.isEmpty()) {
        askForTheInterface();
        return;
    }
    QDBusMessage registration
        = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
            QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    registration << applicationId << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(registration, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError())
            qCDebug(shortcutsLog).noquote()
                << "The portal did not register the application:" << finished->error().message();
        askForTheInterface();
    });
}

void GlobalShortcutsPortal::askForTheInterface()
{
    // Reading the interface's version property serves as the probe: an error means the portal has
    // no global shortcuts, and the status becomes Missing.
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
        QString::fromLatin1(propertiesInterface), QStringLiteral("Get"));
    get << QString::fromLatin1(interfaceName) << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(get, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError()) {
            qCInfo(shortcutsLog).noquote()
                << "The session's portal offers no global shortcuts:" << reply.error().message();
            setStatus(Status::Missing);
            return;
        }
        m_version = reply.value().variant().toUInt();
        // Signals are subscribed only after the probe succeeds, and onActivated and
        // onShortcutsChanged still filter by session.
        m_connection.connect(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
            QString::fromLatin1(interfaceName), QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
        m_connection.connect(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
            QString::fromLatin1(interfaceName), QStringLiteral("ShortcutsChanged"), this,
            SLOT(onShortcutsChanged(QDBusMessage)));
        createSession();
    });
}

QString GlobalShortcutsPortal::token()
{
    // A fresh handle token for each call, such as "quillet1" and then "quillet2", so request paths
    // never collide.
    return QStringLiteral("quillet%1").arg(++m_tokens);
}

void GlobalShortcutsPortal::callWithRequest(const QString& method, QVariantList arguments, int optionsIndex,
    std::function<void(uint, const QVariantMap&)> answer)
{
    const QString handleToken = token();
    // optionsIndex is the position of the options map in this method's arguments; the handle token
    // is added to that map.
    QVariantMap options = arguments.at(optionsIndex).toMap();
    options.insert(QStringLiteral("handle_token"), handleToken);
    arguments[optionsIndex] = options;
    // Watched before the call: the Response may come before the call's own answer.
    QString sender = m_connection.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    auto* request = new Request(m_connection, std::move(answer), this);
    request->watch(QStringLiteral("%1/request/%2/%3").arg(QLatin1String(objectPath), sender, handleToken));

    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(serviceName), QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName), method);
    call.setArguments(arguments);
    // The watcher is a child of the Request, so once the Request finishes and is deleted, a late
    // reply to the call is dropped with it.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, callTimeoutMilliseconds), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request, method](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            qCInfo(shortcutsLog).noquote()
                << "The global shortcuts portal refused" << method << ":" << reply.error().message();
            request->fail();
            return;
        }
        // A portal older than the handle tokens answers on a path of its own.
        request->watch(reply.value().path());
    });
}

QVariant GlobalShortcutsPortal::portalShortcuts()
{
    // Rebuilds the shortcut list and m_preferred from the current stored shortcuts at each call.
    // Every entry is sent with its description, and with a preferred trigger only when the stored
    // shortcut has a portal trigger.
    QList<PortalShortcut> shortcuts;
    m_preferred.clear();
    for (const Entry& entry : m_entries) {
        QVariantMap properties { { QStringLiteral("description"), entry.description } };
        if (const auto stored = m_defaults.shortcut(entry.key)) {
            if (const QString trigger = portalTrigger(*stored); !trigger.isEmpty()) {
                properties.insert(QStringLiteral("preferred_trigger"), trigger);
                m_preferred[entry.id] = trigger;
            }
        }
        shortcuts.push_back({ entry.id, properties });
    }
    return QVariant::fromValue(shortcuts);
}

void GlobalShortcutsPortal::createSession()
{
    // A fresh bind starts: any queued rebind is consumed, and acceptance is reset until this
    // bind's answers arrive.
    m_busy = true;
    m_bindAgain = false;
    m_accepted = false;
    setStatus(Status::Binding);
    // The shortcuts go here too: a backend that binds only what it is given on creation
    // ignores BindShortcuts' list, and the others ignore an option they do not know.
    const QVariantMap options { { QStringLiteral("session_handle_token"), QString::fromLatin1(sessionToken) },
        { QStringLiteral("shortcuts"), portalShortcuts() } };
    callWithRequest(QStringLiteral("CreateSession"), { options }, 0, [this](uint response, const QVariantMap& results) {
        const QString session = stringOf(results.value(QStringLiteral("session_handle")));
        // A non-zero response or a missing handle ends the bind, and bindEnded then sets the
        // status from what m_assigned holds.
        if (response != 0 || session.isEmpty()) {
            qCInfo(shortcutsLog) << "The global shortcuts portal made no session; answer" << response;
            bindEnded();
            return;
        }
        m_session = session;
        // A backend that binds what it is given on creation lists it in its answer: that is
        // the binding, and BindShortcuts would bind nothing more there, only open the desktop's
        // shortcut settings in front of the user, as that backend does at each call.
        m_assigned.clear();
        takeShortcuts(results.value(QStringLiteral("shortcuts")));
        // With three entries all listed in the answer, the bind is complete without BindShortcuts.
        // A partial list is discarded, and BindShortcuts asks for all of them.
        if (m_assigned.size() == m_entries.size()) {
            m_accepted = true;
            bindEnded();
            return;
        }
        m_assigned.clear();
        bindInSession();
    });
}

void GlobalShortcutsPortal::bindInSession()
{
    // The arguments are the session path, the shortcuts, an empty parent window and the options
    // map, which is index 3.
    const QVariantList arguments { QVariant::fromValue(QDBusObjectPath(m_session)), portalShortcuts(), QString(),
        QVariantMap() };
    callWithRequest(QStringLiteral("BindShortcuts"), arguments, 3, [this](uint response, const QVariantMap& results) {
        m_assigned.clear();
        // Only response 0 counts as accepted; any other answer ends the bind with nothing
        // assigned.
        m_accepted = response == 0;
        if (!m_accepted) {
            qCInfo(shortcutsLog) << "The desktop bound no global shortcut; answer" << response;
            bindEnded();
            return;
        }
        takeShortcuts(results.value(QStringLiteral("shortcuts")));
        // Accepted without a list (KDE's backend from Plasma 6.3.90, once its dialog is
        // accepted), or with an empty one: the session itself tells what it holds.
        if (m_assigned.empty()) {
            listAfterBind();
            return;
        }
        bindEnded();
    });
}

void GlobalShortcutsPortal::listAfterBind()
{
    const QVariantList arguments { QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap() };
    // The session is captured so that an answer arriving after the session has been replaced is
    // ignored.
    const QString session = m_session;
    callWithRequest(
        QStringLiteral("ListShortcuts"), arguments, 1, [this, session](uint response, const QVariantMap& results) {
            if (session != m_session)
                return;
            if (response == 0)
                takeShortcuts(results.value(QStringLiteral("shortcuts")));
            else
                qCInfo(shortcutsLog) << "The desktop did not list the bound global shortcuts; answer" << response;
            bindEnded();
        });
}

void GlobalShortcutsPortal::bindEnded()
{
    // m_busy is cleared before a queued rebind can start. changed is emitted even when the status
    // stays the same, because the triggers themselves may differ.
    m_busy = false;
    QStringList bound;
    for (const auto& [id, trigger] : m_assigned)
        bound << QStringLiteral("%1 (%2)").arg(id, trigger);
    qCDebug(shortcutsLog).noquote() << "The desktop bound" << m_assigned.size()
                                    << "global shortcuts:" << bound.join(QStringLiteral(", "));
    setStatus(m_assigned.empty() ? Status::Refused : Status::Bound);
    Q_EMIT changed();
    if (m_bindAgain)
        bindAgain();
}

void GlobalShortcutsPortal::bindAgain()
{
    // A session binds once: the new trigger goes to a new one, under the same token, made once
    // the old one is gone.
    m_busy = true;
    // closeSession waits for Close's answer before calling createSession, so the new session
    // reuses the fixed token only after the old one is gone.
    m_bindAgain = false;
    closeSession([this] { createSession(); });
}

void GlobalShortcutsPortal::refresh()
{
    // Re-lists only an accepted session that is not being rebound. The answer is dropped if the
    // session changed, a bind started or acceptance was lost in the meantime.
    if (!m_accepted || m_busy)
        return;
    const QVariantList arguments { QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap() };
    const QString session = m_session;
    callWithRequest(
        QStringLiteral("ListShortcuts"), arguments, 1, [this, session](uint response, const QVariantMap& results) {
            if (response != 0 || session != m_session || !m_accepted || m_busy)
                return;
            m_assigned.clear();
            takeShortcuts(results.value(QStringLiteral("shortcuts")));
            setStatus(m_assigned.empty() ? Status::Refused : Status::Bound);
            Q_EMIT changed();
        });
}

void GlobalShortcutsPortal::closeSession(std::function<void()> then)
{
    // Assignments and acceptance are cleared first, so isBound reads false until the next bind
    // ends.
    m_accepted = false;
    m_assigned.clear();
    if (m_session.isEmpty()) {
        // With no session open, the continuation runs at once rather than after a D-Bus round
        // trip.
        if (then)
            then();
        return;
    }
    const QDBusMessage close = QDBusMessage::createMethodCall(
        QString::fromLatin1(serviceName), m_session, QString::fromLatin1(sessionInterface), QStringLiteral("Close"));
    // The handle is cleared before Close is answered, so Activated and ShortcutsChanged signals
    // for the old session are dropped.
    m_session.clear();
    if (!then) {
        // Nothing waits for the answer: the session goes with this process anyway.
        m_connection.send(close);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(close, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [then = std::move(then)](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (done->isError())
            qCInfo(shortcutsLog).noquote() << "The portal did not close the session:" << done->error().message();
        // The continuation runs even when Close fails, so a rebind still goes ahead.
        then();
    });
}

void GlobalShortcutsPortal::takeShortcuts(const QVariant& value)
{
    // Only an array with the exact (sa{sv}) signature is read, and anything else adds nothing.
    // Entries are added without clearing, so callers clear m_assigned first. Ids that match no
    // entry are dropped, and an entry with an empty trigger description still counts as assigned.
    QList<PortalShortcut> shortcuts;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() == QLatin1String("a(sa{sv})"))
            argument >> shortcuts;
    }
    for (const PortalShortcut& shortcut : shortcuts) {
        const bool known = std::any_of(
            m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.id == shortcut.id; });
        if (known)
            m_assigned[shortcut.id] = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    }
}

void GlobalShortcutsPortal::setStatus(Status status)
{
    // Emits changed only on a real change; callers that need listeners to re-read the triggers
    // emit changed themselves.
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT changed();
}

bool GlobalShortcutsPortal::isBound(UserDefaultsKey key) const
{
    // The first entry with this key decides.
    for (const Entry& entry : m_entries)
        if (entry.key == key)
            return m_assigned.count(entry.id) != 0;
    return false;
}

std::optional<Shortcut> GlobalShortcutsPortal::triggerShortcut(UserDefaultsKey key) const
{
    // Prefers the desktop's trigger parsed into a shortcut, such as "CTRL+ALT+e". When no trigger
    // is assigned or it does not parse, the stored shortcut is used.
    if (const auto assigned = shortcutOfTrigger(assignedTrigger(key)))
        return assigned;
    return m_defaults.shortcut(key);
}

QString GlobalShortcutsPortal::assignedTrigger(UserDefaultsKey key) const
{
    for (const Entry& entry : m_entries) {
        if (entry.key != key)
            continue;
        const auto found = m_assigned.find(entry.id);
        // Gives an empty string both when the entry is unassigned and when the desktop gave it no
        // description.
        return found == m_assigned.end() ? QString() : found->second;
    }
    return {};
}

void GlobalShortcutsPortal::onActivated(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // Activated carries the session handle first and the shortcut id second; signals for any other
    // session are ignored.
    if (arguments.size() < 2 || m_session.isEmpty())
        return;
    if (stringOf(arguments.at(0)) != m_session)
        return;
    const QString id = arguments.at(1).toString();
    const auto entry
        = std::find_if(m_entries.begin(), m_entries.end(), [&id](const Entry& each) { return each.id == id; });
    // A desktop may leave the bound shortcuts unlisted; those of an accepted bind are the session's.
    if (entry == m_entries.end() || !(m_assigned.count(id) || m_accepted))
        return;
    // While activations are suspended, the entry's settings key is passed to the suspended
    // handler; otherwise the id goes to the activation handler.
    if (m_suspensions > 0) {
        if (m_suspendedHandler)
            m_suspendedHandler(entry->key);
    } else if (m_activationHandler) {
        m_activationHandler(id);
    }
}

void GlobalShortcutsPortal::onShortcutsChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() || stringOf(arguments.at(0)) != m_session)
        return;
    // The desktop's list replaces all assignments, and the status follows from whether any of the
    // entries remain.
    m_assigned.clear();
    takeShortcuts(arguments.at(1));
    setStatus(m_assigned.empty() ? Status::Refused : Status::Bound);
    Q_EMIT changed();
}

} // namespace quillet

#include "GlobalShortcutsPortal.moc"
