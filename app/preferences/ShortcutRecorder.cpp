/*
 * A push button that records a shortcut into one UserDefaults key. A click toggles recording.
 * While recording, each key press, or a shortcut handed to recordHeardShortcut, becomes a Shortcut
 * that is checked against other owners, stored, and announced with shortcutChanged. A static
 * pointer names the recorder that last started recording, and one shared observer hears each start
 * and stop. The button's text and accessible name follow the stored value through the defaults'
 * valueChanged signal, and recording cannot start before setAssociatedUserDefaultsKey has given it
 * a key.
 */
#include "preferences/ShortcutRecorder.h"

#include "platform/UserDefaults.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace quillet {
namespace {

// Keys that only modify another one (Caps Lock and Num Lock included): pressed alone while
// recording, they are ignored, so the recording waits for the key they go with.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

bool isFunctionKey(int key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

// Function-local statics shared by every recorder; the QPointer turns null on its own when the
// recorder it names is destroyed.
std::function<void(bool)>& recordingObserver()
{
    static std::function<void(bool)> observer;
    return observer;
}

QPointer<ShortcutRecorder>& recordingNow()
{
    static QPointer<ShortcutRecorder> recorder;
    return recorder;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(QWidget* parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this] { setRecording(!m_recording); });
    refresh();
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Clears the shared pointer if it names this recorder, and lets the observer hear that the
    // recording ended.
    setRecording(false);
}

void ShortcutRecorder::setRecordingObserver(std::function<void(bool recording)> observer)
{
    recordingObserver() = std::move(observer);
}

void ShortcutRecorder::setTitle(const QString& title)
{
    m_title = title;
    refresh();
}

void ShortcutRecorder::setOwnerLookup(std::function<QString(const Shortcut&)> ownerOf)
{
    m_ownerOf = std::move(ownerOf);
}

void ShortcutRecorder::setAssociatedUserDefaultsKey(UserDefaults& defaults, UserDefaultsKey key)
{
    // Drops the connection to the earlier defaults, so that their changes no longer refresh this
    // button.
    if (m_defaults)
        disconnect(m_defaults, nullptr, this, nullptr);
    m_defaults = &defaults;
    m_key = key;
    connect(&defaults, &UserDefaults::valueChanged, this, [this](UserDefaultsKey changed) {
        if (changed == m_key)
            refresh();
    });
    refresh();
}

std::optional<Shortcut> ShortcutRecorder::shortcut() const
{
    return m_defaults ? m_defaults->shortcut(m_key) : std::nullopt;
}

void ShortcutRecorder::setRecording(bool recording)
{
    const bool was = m_recording;
    // Without defaults recording stays off, since keyPressEvent and record write through
    // m_defaults.
    m_recording = recording && m_defaults;
    if (m_recording)
        recordingNow() = this;
    else if (recordingNow() == this)
        recordingNow() = nullptr;
    // The observer hears only real changes: setRecording(false) on a recorder that is not
    // recording tells it nothing.
    if (m_recording != was && recordingObserver())
        recordingObserver()(m_recording);
    // Takes the focus so that the keys typed next arrive at this button.
    if (m_recording)
        setFocus(Qt::OtherFocusReason);
    refresh();
}

void ShortcutRecorder::refresh()
{
    if (m_recording) {
        setText(tr("Type Shortcut"));
    } else {
        const auto current = shortcut();
        setText(current ? current->displayText() : tr("Record Shortcut"));
    }
    // A screen reader hears the keys with the title, not the title alone.
    const QString name = m_title.isEmpty() ? text() : m_title + QLatin1Char(' ') + text();
    if (accessibleName() != name)
        setAccessibleName(name);
}

QSize ShortcutRecorder::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    // At least wide enough for a long shortcut's text plus 24 pixels, so the width does not jump
    // between shortcuts.
    size.setWidth(
        std::max(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Alt+Super+Shift+Space")) + 24));
    return size;
}

bool ShortcutRecorder::event(QEvent* event)
{
    // While recording, every key is the shortcut being recorded, not one of the window's
    // (Escape must stop the recording, not close the preferences).
    if (m_recording && event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as a key press here instead of firing a
        // shortcut.
        event->accept();
        return true;
    }
    return QPushButton::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    const int key = event->key();
    // Only these four modifiers count; others, such as the keypad's, are masked off.
    const Qt::KeyboardModifiers modifiers
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (isModifierKey(key))
        return;
    if (modifiers == Qt::NoModifier && key == Qt::Key_Escape) {
        setRecording(false);
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        m_defaults->setShortcut(m_key, std::nullopt);
        setRecording(false);
        refresh();
        Q_EMIT shortcutChanged();
        return;
    }
    // F1 to F35 may stand alone; any other key needs a modifier.
    if (modifiers == Qt::NoModifier && !isFunctionKey(key))
        return; // a global shortcut without a modifier would take the key from every application

    // With Shift held the key reports its shifted symbol; the keysym of the plain key, where
    // the platform gives it, names the key itself.
    std::optional<Shortcut> recorded;
    if (event->nativeVirtualKey() != 0 && (modifiers & Qt::ShiftModifier)) {
        // X11 modifier masks: Shift 1, Control 4, Mod1 (Alt) 8, Mod4 (Meta) 64; Ctrl+Shift gives
        // 5.
        uint16_t state = 0;
        if (modifiers & Qt::ShiftModifier)
            state |= 1;
        if (modifiers & Qt::ControlModifier)
            state |= 4;
        if (modifiers & Qt::AltModifier)
            state |= 8;
        if (modifiers & Qt::MetaModifier)
            state |= 64;
        recorded = Shortcut::fromX11(event->nativeVirtualKey(), state);
    }
    // Falls back to Qt's key and modifiers where there is no keysym or fromX11 gives nothing.
    if (!recorded)
        recorded = Shortcut::fromQt(key, int(modifiers));
    if (recorded)
        record(*recorded);
}

bool ShortcutRecorder::recordHeardShortcut(const Shortcut& shortcut)
{
    // False when no recorder is recording, so the shortcut is not recorded anywhere.
    ShortcutRecorder* recorder = recordingNow();
    if (!recorder || !recorder->m_recording)
        return false;
    recorder->record(shortcut);
    return true;
}

void ShortcutRecorder::record(const Shortcut& shortcut)
{
    // A non-empty owner means the keys already serve another action: recording stops, refused
    // carries the message, and nothing is stored.
    if (const QString owner = m_ownerOf ? m_ownerOf(shortcut) : QString(); !owner.isEmpty()) {
        setRecording(false);
        Q_EMIT refused(
            tr("%1 is already Quillet's shortcut to %2. Choose other keys.").arg(shortcut.displayText(), owner));
        return;
    }
    // The new shortcut is stored first, so that it is the one taken again when the grabs resume.
    m_defaults->setShortcut(m_key, shortcut);
    setRecording(false);
    refresh();
    Q_EMIT shortcutChanged();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    // Leaving the button ends the recording, so stray keys typed elsewhere are not recorded.
    if (m_recording)
        setRecording(false);
    QPushButton::focusOutEvent(event);
}

} // namespace quillet
