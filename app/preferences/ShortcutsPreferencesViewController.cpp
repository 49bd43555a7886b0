#include "preferences/ShortcutsPreferencesViewController.h"

#include "OrvTextView/Misc/ReadableText.h"
#include "platform/GlobalShortcutRoutes.h"
#include "platform/UserDefaults.h"
#include "preferences/ShortcutRecorder.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillet {

namespace {

/// A command's field: as wide as the command where there is room, and narrower (the command
/// then scrolls in it) where there is not, so that its Copy button stays in view in a narrow
/// window (a half-screen tile).
class CommandField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QSize sizeHint() const override
    {
        QSize size = QLineEdit::sizeHint();
        size.setWidth(std::max(size.width(), fontMetrics().horizontalAdvance(text()) + 16));
        return size;
    }
};

/// A command to copy: selectable, with a button that copies it.
QWidget* commandLine(const QString& command, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* field = new CommandField(command, line);
    field->setObjectName(QStringLiteral("ShortcutCommand"));
    field->setReadOnly(true);
    field->setAccessibleName(QObject::tr("Command"));
    QFont code(QStringLiteral("monospace"));
    code.setStyleHint(QFont::Monospace);
    field->setFont(code);
    field->setMinimumWidth(QFontMetrics(code).horizontalAdvance(QLatin1Char('m')) * 12);
    field->setCursorPosition(0);
    auto* copy = new QPushButton(QObject::tr("Copy"), line);
    copy->setAccessibleName(QObject::tr("Copy %1").arg(command));
    QObject::connect(copy, &QPushButton::clicked, line, [command] { QGuiApplication::clipboard()->setText(command); });
    row->addWidget(field, 1);
    row->addWidget(copy);
    return line;
}

} // namespace

ShortcutsPreferencesViewController::ShortcutsPreferencesViewController(
    UserDefaults& defaults, GlobalShortcutRoutes* routes, QWidget* parent)
    : QWidget(parent)
    , m_routes(routes)
{
    setObjectName(QStringLiteral("ShortcutsPreferencesViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    // In a narrow window a label goes above its field instead of pushing it out of view.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->addLayout(form);

    const auto recorder = [&](const QString& label, const char* name, UserDefaultsKey key) {
        auto* view = new ShortcutRecorder(this);
        view->setObjectName(QString::fromLatin1(name));
        view->setTitle(label);
        form->addRow(label, view);
        // What reaches Quillet for this shortcut, where that is more than the recorded keys.
        auto* guide = new QWidget(this);
        guide->setObjectName(QStringLiteral("ShortcutGuide"));
        auto* guideLayout = new QVBoxLayout(guide);
        guideLayout->setContentsMargins(0, 0, 0, 6);
        guideLayout->setSpacing(4);
        guide->hide();
        form->addRow(QString(), guide);
        m_guides[key] = guide;
        return view;
    };
    m_expandText = recorder(tr("Expand text:"), "expandTextShortcutView", UserDefaultsKey::ExpandTextShortcut);
    m_showExpanders
        = recorder(tr("Show expanders:"), "showExpandersShortcutView", UserDefaultsKey::ShowExpandersShortcut);
    m_showExpanderBrowser = recorder(tr("Show or hide the expander browser:"), "showExpanderBrowserShortcutView",
        UserDefaultsKey::ShowExpanderBrowserShortcut);

    // Each view then shows and records the shortcut stored under its key.
    m_expandText->setAssociatedUserDefaultsKey(defaults, UserDefaultsKey::ExpandTextShortcut);
    m_showExpanders->setAssociatedUserDefaultsKey(defaults, UserDefaultsKey::ShowExpandersShortcut);
    m_showExpanderBrowser->setAssociatedUserDefaultsKey(defaults, UserDefaultsKey::ShowExpanderBrowserShortcut);

    // One chord runs one of Quillet's shortcuts: a chord another of them holds is refused,
    // with a word under the recorders (and on the recorder, for a screen reader).
    m_refusal = new QLabel(this);
    m_refusal->setObjectName(QStringLiteral("ShortcutRefusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setTextFormat(Qt::PlainText);
    m_refusal->hide();
    layout->addWidget(m_refusal);
    const std::vector<std::pair<ShortcutRecorder*, QString>> owners { { m_expandText, tr("expand text") },
        { m_showExpanders, tr("show the expanders") },
        { m_showExpanderBrowser, tr("show or hide the expander browser") } };
    for (const auto& entry : owners) {
        ShortcutRecorder* view = entry.first;
        view->setOwnerLookup([owners, view](const Shortcut& chord) {
            for (const auto& [other, owner] : owners) {
                if (other != view && other->shortcut() == chord)
                    return owner;
            }
            return QString();
        });
        connect(view, &ShortcutRecorder::refused, this, [this, view](const QString& message) {
            m_refusal->setText(message);
            m_refusal->show();
            m_refused = view;
            describeRecorders();
            fitMessages();
        });
        connect(view, &ShortcutRecorder::shortcutChanged, this, [this] {
            m_refusal->hide();
            m_refused = nullptr;
            describeRecorders();
        });
    }

    auto* hint = new QLabel(tr("Click a shortcut and press the new keys. Backspace clears it, Escape keeps it."), this);
    hint->setWordWrap(true);
    orv::makeHint(hint);
    layout->addWidget(hint);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("ShortcutsNote"));
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_note->hide();
    layout->addWidget(m_note);
    layout->addStretch(1);

    if (m_routes) {
        connect(m_routes, &GlobalShortcutRoutes::changed, this, &ShortcutsPreferencesViewController::showGuides);
        showGuides();
    }
}

void ShortcutsPreferencesViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_routes)
        showGuides();
}

QWidget* ShortcutsPreferencesViewController::guideView(UserDefaultsKey key) const
{
    const auto found = m_guides.find(key);
    return found == m_guides.end() ? nullptr : found->second;
}

void ShortcutsPreferencesViewController::showGuides()
{
    auto route = ShortcutReach::Route::KeyGrab;
    for (const auto& [key, guide] : m_guides) {
        const ShortcutReach reach = m_routes->reach(key);
        // One note for all: the desktop's settings where any needs them, else the portal.
        if (reach.route == ShortcutReach::Route::DesktopSettings || route == ShortcutReach::Route::KeyGrab)
            route = reach.route;
        const ShortcutGuidance guidance = preferencesGuidance(key, reach);
        qDeleteAll(guide->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        if (!guidance.text.isEmpty()) {
            auto* text = new QLabel(guidance.text, guide);
            text->setObjectName(QStringLiteral("ShortcutGuideText"));
            text->setWordWrap(true);
            text->setTextFormat(Qt::PlainText);
            orv::makeHint(text);
            guide->layout()->addWidget(text);
        }
        for (const QString& command : guidance.commands)
            guide->layout()->addWidget(commandLine(command, guide));
        guide->setVisible(!guidance.text.isEmpty() || !guidance.commands.isEmpty());
    }
    describeRecorders();
    m_note->setText(preferencesNote(route));
    m_note->setVisible(!m_note->text().isEmpty());
    fitMessages();
}

void ShortcutsPreferencesViewController::describeRecorders()
{
    // What a screen reader says with the recorder's name: why its last chord was refused, or
    // else the line under it (another program holds its keys, the keys the desktop gave it).
    const std::pair<ShortcutRecorder*, UserDefaultsKey> recorders[] {
        { m_expandText, UserDefaultsKey::ExpandTextShortcut },
        { m_showExpanders, UserDefaultsKey::ShowExpandersShortcut },
        { m_showExpanderBrowser, UserDefaultsKey::ShowExpanderBrowserShortcut },
    };
    for (const auto& [recorder, key] : recorders) {
        QString description;
        if (recorder == m_refused) {
            description = m_refusal->text();
        } else if (const QWidget* guide = guideView(key); guide && !guide->isHidden()) {
            if (const auto* text = guide->findChild<QLabel*>(QStringLiteral("ShortcutGuideText")))
                description = text->text();
        }
        if (recorder->accessibleDescription() != description)
            recorder->setAccessibleDescription(description);
    }
}

void ShortcutsPreferencesViewController::fitMessages()
{
    // Once the new lines are laid out: the window grows until every message shows whole.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || !layout())
            return;
        layout()->activate();
        const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                         : layout()->totalSizeHint().height();
        if (needed > height())
            window()->resize(window()->width(), window()->height() + needed - height());
    });
}

} // namespace quillet
