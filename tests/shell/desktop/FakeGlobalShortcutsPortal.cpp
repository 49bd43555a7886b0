/*
 * Serves the global shortcuts portal on the bus for tests, with one exported session object per
 * accepted CreateSession. Each portal call records what it was asked, updates the shortcuts each
 * open session holds in m_bound, and returns the caller's Request path while the Response signal
 * follows on the event loop. boundIn turns held shortcuts into the listed form, using the trigger
 * a test set with assign or reassign. The bus slots and the test's setters and getters all share
 * state under m_mutex; Close ends a session and frees its path for reuse.
 */
#include "FakeGlobalShortcutsPortal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QTimer>

namespace quillet::test {

FakePortalSession::FakePortalSession(FakeGlobalShortcutsPortal& portal, QString path)
    : QObject(&portal)
    , m_portal(portal)
    , m_path(std::move(path))
{
}

void FakePortalSession::Close()
{
    // Gone at once: a session of the same path may be made again.
    connection().unregisterObject(m_path);
    // sessionClosed drops the held shortcuts, which lets CreateSession accept this path again;
    // deleteLater is used because this slot is still running on the object.
    m_portal.sessionClosed(m_path);
    deleteLater();
}

FakeGlobalShortcutsPortal::FakeGlobalShortcutsPortal()
{
    // Registered at construction so the bus can marshal a(sa{sv}) in BindShortcuts's arguments and
    // in ShortcutsChanged.
    qDBusRegisterMetaType<FakePortalShortcut>();
    qDBusRegisterMetaType<QList<FakePortalShortcut>>();
}

void FakeGlobalShortcutsPortal::assign(const QString& id, const QString& trigger)
{
    QMutexLocker lock(&m_mutex);
    // Holds for the id in every session, and an empty trigger still counts as assigned.
    m_assigned[id] = trigger;
}

void FakeGlobalShortcutsPortal::decline()
{
    QMutexLocker lock(&m_mutex);
    m_decline = true;
}

void FakeGlobalShortcutsPortal::setBackend(Backend backend)
{
    QMutexLocker lock(&m_mutex);
    m_backend = backend;
}

QStringList FakeGlobalShortcutsPortal::sessionTokens() const
{
    QMutexLocker lock(&m_mutex);
    return m_tokens;
}

std::vector<FakeGlobalShortcutsPortal::Bind> FakeGlobalShortcutsPortal::binds() const
{
    QMutexLocker lock(&m_mutex);
    return m_binds;
}

QStringList FakeGlobalShortcutsPortal::sessions() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessions;
}

QStringList FakeGlobalShortcutsPortal::closedSessions() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

void FakeGlobalShortcutsPortal::sessionClosed(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_closed << path;
    m_bound.erase(path);
}

QString FakeGlobalShortcutsPortal::callerPath(const QString& kind, const QString& token) const
{
    // A unique name such as ":1.42" becomes "1_42", giving ".../request/1_42/<token>"; message()
    // is only valid while a bus call is being handled.
    QString sender = message().service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, sender, token);
}

QDBusObjectPath FakeGlobalShortcutsPortal::respond(
    const QVariantMap& options, uint response, const QVariantMap& results)
{
    const QString path
        = callerPath(QStringLiteral("request"), options.value(QStringLiteral("handle_token")).toString());
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    // Response codes follow the portal's Request interface: 0 success, 1 cancelled by the user, 2
    // any other ending.
    signal << response << results;
    // As the portal does, after the call's own answer.
    QTimer::singleShot(0, this, [connection = connection(), signal] { connection.send(signal); });
    return QDBusObjectPath(path);
}

QDBusObjectPath FakeGlobalShortcutsPortal::CreateSession(const QVariantMap& options)
{
    const QString token = options.value(QStringLiteral("session_handle_token")).toString();
    const QString session = callerPath(QStringLiteral("session"), token);
    Backend backend = Backend::Published;
    {
        QMutexLocker lock(&m_mutex);
        // Recorded before the checks, so refused calls show too. The session object is made only
        // when the path is free, and as the portal's QObject child it is freed with the portal if
        // registration fails; either refusal answers 2.
        m_tokens << token;
        // A session of the same path that is still open is not made again.
        if (m_bound.count(session)
            || !connection().registerObject(
                session, new FakePortalSession(*this, session), QDBusConnection::ExportAllSlots))
            return respond(options, 2, {});
        m_sessions << session;
        // Inserting the empty map marks the session open.
        std::map<QString, QVariantMap>& bound = m_bound[session];
        backend = m_backend;
        if (backend == Backend::BindsOnCreation) {
            const QVariant given = options.value(QStringLiteral("shortcuts"));
            // Any other type or signature leaves the session empty, yet it is still accepted.
            if (given.canConvert<QDBusArgument>()
                && given.value<QDBusArgument>().currentSignature() == QLatin1String("a(sa{sv})")) {
                QList<FakePortalShortcut> shortcuts;
                given.value<QDBusArgument>() >> shortcuts;
                for (const FakePortalShortcut& shortcut : shortcuts)
                    bound[shortcut.id] = shortcut.properties;
            } // else, as that backend logs: "Wrong global shortcuts type"
        }
    }
    // boundIn locks m_mutex itself and QMutex is not recursive, so it must run after the locked
    // scope above has closed.
    QVariantMap results { { QStringLiteral("session_handle"), session } };
    if (backend == Backend::BindsOnCreation)
        results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(boundIn(session)));
    return respond(options, 0, results);
}

QDBusObjectPath FakeGlobalShortcutsPortal::BindShortcuts(const QDBusObjectPath& session,
    const QList<FakePortalShortcut>& shortcuts, const QString&, const QVariantMap& options)
{
    Backend backend = Backend::Published;
    {
        QMutexLocker lock(&m_mutex);
        // Every call is recorded in m_binds, declined ones and unknown sessions included.
        Bind bind { session.path(), {} };
        for (const FakePortalShortcut& shortcut : shortcuts)
            bind.shortcuts[shortcut.id] = shortcut.properties;
        m_binds.push_back(bind);
        if (m_decline)
            return respond(options, 1, {});
        backend = m_backend;
        // Replaces the session's set rather than adding to it; paths never made or already closed
        // are not added.
        if (backend != Backend::BindsOnCreation && m_bound.count(session.path()))
            m_bound[session.path()] = bind.shortcuts;
    }
    if (backend == Backend::ListsNothing)
        return respond(options, 0, {});
    return respond(options, 0, { { QStringLiteral("shortcuts"), QVariant::fromValue(boundIn(session.path())) } });
}

QList<FakePortalShortcut> FakeGlobalShortcutsPortal::boundIn(const QString& session) const
{
    QMutexLocker lock(&m_mutex);
    QList<FakePortalShortcut> bound;
    const auto held = m_bound.find(session);
    if (held == m_bound.end())
        return bound;
    for (const auto& [id, properties] : held->second) {
        const auto assigned = m_assigned.find(id);
        // E.g. preferred "Ctrl+F5" with assign("expand", "Super+E") lists "Super+E";
        // assign("expand", "") lists "" with no fallback.
        const QString trigger = assigned != m_assigned.end()
            ? assigned->second
            : properties.value(QStringLiteral("preferred_trigger")).toString();
        bound.push_back({ id,
            { { QStringLiteral("description"), properties.value(QStringLiteral("description")) },
                { QStringLiteral("trigger_description"), trigger } } });
    }
    return bound;
}

QDBusObjectPath FakeGlobalShortcutsPortal::ListShortcuts(const QDBusObjectPath& session, const QVariantMap& options)
{
    return respond(options, 0, { { QStringLiteral("shortcuts"), QVariant::fromValue(boundIn(session.path())) } });
}

void FakeGlobalShortcutsPortal::press(const QString& session, const QString& id)
{
    // The timestamp is 0, and neither the session nor the id is checked.
    Q_EMIT Activated(QDBusObjectPath(session), id, 0, {});
}

void FakeGlobalShortcutsPortal::reassign(const QString& session, const QString& id, const QString& trigger)
{
    assign(id, trigger);
    Q_EMIT ShortcutsChanged(QDBusObjectPath(session), boundIn(session));
}

} // namespace quillet::test
