#pragma once

#include "front/UserDefaultsKey.h"
#include "platform/Shortcut.h"

#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

namespace quillet {

class UserDefaults;

/// Records a global shortcut into a settings key.
///
/// Shows the shortcut stored under its key (and follows later changes). A click starts
/// recording: the next key with at least one modifier (function keys need none) is stored
/// in the shared stored form; Escape cancels; Backspace or Delete clears the shortcut, so
/// that the key holds "no shortcut". Leaving the control cancels recording. A chord that
/// another of Quillet's shortcuts holds is refused (see setOwnerLookup). Its accessible name
/// is its title followed by what it shows ("Expand text: Ctrl+Alt+E").
class ShortcutRecorder final : public QPushButton {
    Q_OBJECT

public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    /// Told true when a recorder starts recording and false when it stops: the application
    /// lets go of its global shortcuts meanwhile, so that a chord it holds reaches the
    /// recorder instead of running its action. Main thread only; none by default.
    static void setRecordingObserver(std::function<void(bool recording)> observer);
    /// The desktop heard the shortcut for Quillet before any window could (its portal's
    /// activation): the recorder that records stores it as if it had been typed. False when
    /// none records.
    static bool recordHeardShortcut(const Shortcut& shortcut);

    /// The label it stands beside ("Expand text:"), the first part of its accessible name.
    void setTitle(const QString& title);
    /// Names the other shortcut of Quillet that holds a chord, empty when none does; a chord
    /// with an owner is refused (refused() says why) and the stored shortcut stays.
    void setOwnerLookup(std::function<QString(const Shortcut&)> ownerOf);

    /// Ties the recorder to the key of the settings.
    void setAssociatedUserDefaultsKey(UserDefaults& defaults, UserDefaultsKey key);

    bool isRecording() const { return m_recording; }
    void setRecording(bool recording);
    /// The shortcut shown; none when the key holds none.
    std::optional<Shortcut> shortcut() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void shortcutChanged();
    /// A recorded chord was refused; the message says why.
    void refused(const QString& message);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh();
    void record(const Shortcut& shortcut);

    QPointer<UserDefaults> m_defaults;
    UserDefaultsKey m_key = UserDefaultsKey::ExpandTextShortcut;
    QString m_title;
    std::function<QString(const Shortcut&)> m_ownerOf;
    bool m_recording = false;
};

} // namespace quillet
