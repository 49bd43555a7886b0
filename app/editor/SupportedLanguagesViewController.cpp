/*
 * A checkable list shows every language in the shared store, and each tick is written straight
 * through to a holder of supported languages. A bundle reaches the model through
 * BundleLanguagesHolder, while an expander or any other holder is passed as it is. The controller
 * owns the model and the list view, and it observes the bundle or expander so that changes made
 * elsewhere refresh the ticks. Every setter first drops the previous observer and then resets the
 * model. A private delegate keeps rows readable on any palette and makes a click on a name tick
 * it. openedBy puts a new chooser in a popover that a tool button shows.
 */
#include "editor/SupportedLanguagesViewController.h"

#include "OrvTextView/Misc/QtColor.h"
#include "docs/views/QtText.h"
#include "editor/VariablePopover.h"
#include "languages/ProgrammingLanguageStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

// The bundle is held weakly: once it is gone, the list reads as empty and nothing throws.
ProgrammingLanguageList BundleLanguagesHolder::supportedLanguages() const
{
    auto bundle = m_bundle.lock();
    return bundle ? bundle->supportedLanguages() : ProgrammingLanguageList {};
}

// Only the containers that carry a language are replaced. Those without one are kept first, in
// their order, and one container per given language follows. For example, [A (none), B (Java), C
// (none)] with [Python] becomes [A, C, Python]. Nothing happens once the bundle is gone.
void BundleLanguagesHolder::setSupportedLanguages(const ProgrammingLanguageList& languages)
{
    auto bundle = m_bundle.lock();
    if (!bundle)
        return;
    std::vector<ProgrammingLanguageContainer> containers;
    for (const auto& container : bundle->supportedLanguageContainers()) {
        if (!container.programmingLanguage)
            containers.push_back(container);
    }
    for (const auto& language : languages)
        containers.emplace_back(language);
    bundle->setSupportedLanguageContainers(std::move(containers));
}

SupportedLanguagesModel::SupportedLanguagesModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void SupportedLanguagesModel::setHolder(std::shared_ptr<SupportedLanguagesHolder> holder)
{
    // The whole model resets. Every store language gets a fresh adapter bound to the new holder,
    // so a tick goes straight to that holder. A null holder leaves the list empty. The sort is
    // stable, so equal names keep the store's order.
    beginResetModel();
    m_holder = std::move(holder);
    m_rows.clear();
    if (m_holder) {
        for (const auto& language : ProgrammingLanguageStore::shared().allLanguages())
            m_rows.push_back(std::make_unique<ProgrammingLanguageCocoaAdapter>(language, m_holder));
        // Plain code-unit order of the names: "JSON" before "Java".
        std::stable_sort(
            m_rows.begin(), m_rows.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
    }
    endResetModel();
}

void SupportedLanguagesModel::refresh()
{
    // Only check states change, and which rows changed is unknown, so all rows are announced. The
    // guard keeps index(-1) from being used on an empty list.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), { Qt::CheckStateRole });
}

int SupportedLanguagesModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant SupportedLanguagesModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end answer an empty QVariant rather than reading out of range.
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const auto& row = *m_rows[index.row()];
    if (role == Qt::DisplayRole)
        return qtString(row.name());
    if (role == Qt::CheckStateRole)
        return row.chosen() ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool SupportedLanguagesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the check state can be set. Any other role, or a row out of range, is refused with
    // false.
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return false;
    // Only Qt::Checked ticks, so a Qt::PartiallyChecked value unticks. The holder is written
    // before the signal, so the view reads the new state.
    m_rows[index.row()]->setChosen(value.toInt() == Qt::Checked);
    Q_EMIT dataChanged(index, index, { Qt::CheckStateRole });
    return true;
}

Qt::ItemFlags SupportedLanguagesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // ItemIsUserCheckable lets the view toggle a click on the box itself. Clicks on the name are
    // handled by the delegate's editorEvent.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

namespace {

/// Gives every language row the chooser's row height.
class LanguageRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The style's width is kept. The height is at least rowHeight, so every row matches the
        // height sizeHint counts on.
        return { size.width(),
            std::max(size.height(), SupportedLanguagesViewController::rowHeight(option.fontMetrics)) };
    }

    /// The current row keeps the look's highlight, with its name in a colour that reads on it
    /// at 4.5:1: white letters on a light highlight (Breeze's) do not.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // This copy is what gets changed, so the caller's option stays as it was.
        QStyleOptionViewItem row(option);
        if (option.state & QStyle::State_Selected) {
            // Without window focus, the inactive palette group is used, matching what the style
            // draws.
            const QPalette::ColorGroup group
                = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
            // A translucent highlight is read as it shows, over the list's ground.
            const QColor bar = option.palette.color(group, QPalette::Highlight).toRgb();
            const QColor base = option.palette.color(group, QPalette::Base).toRgb();
            // Each channel is blended by the bar's alpha. For example, base 1.0, bar 0.2 and alpha
            // 0.5 give 1.0 + (0.2 − 1.0) × 0.5 = 0.6.
            const auto over = [&](float under, float colour) { return under + (colour - under) * bar.alphaF(); };
            const QColor ground = QColor::fromRgbF(
                over(base.redF(), bar.redF()), over(base.greenF(), bar.greenF()), over(base.blueF(), bar.blueF()));
            // The row is drawn on that ground as an unselected one, so that its box keeps its
            // look, in the first colour that reads there: the look's own for a highlight, its
            // text colour, or else black or white (small smoothed letters never show their whole
            // colour, so one only just at the bar would draw below it).
            QColor text = option.palette.color(group, QPalette::HighlightedText);
            if (orv::contrastRatio(text, ground) < 4.5)
                text = option.palette.color(group, QPalette::Text);
            if (orv::contrastRatio(text, ground) < 4.5)
                text = orv::contrastRatio(Qt::black, ground) > orv::contrastRatio(Qt::white, ground) ? Qt::black
                                                                                                     : Qt::white;
            // The ground is painted here and Selected is cleared, so the base paint adds no
            // highlight and uses the Text colour set below.
            painter->fillRect(option.rect, ground);
            row.state &= ~QStyle::State_Selected;
            row.palette.setColor(group, QPalette::Text, text);
        }
        QStyledItemDelegate::paint(painter, row, index);
        // The outline is drawn after the base paint, so it lies over the style's own box.
        outlineCheckBox(painter, row, index);
    }

protected:
    /// A click on a language's name ticks or unticks it, as a click on its box does.
    bool editorEvent(
        QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        // Only a left-button release inside the row but outside the box is handled here. A release
        // on the box falls through to the base class, which toggles it through the user-checkable
        // flag.
        if (event->type() == QEvent::MouseButtonRelease && model && index.isValid()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            if (mouse->button() == Qt::LeftButton && option.rect.contains(at)
                && !checkBoxRect(option, index).contains(at)) {
                const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                // setData's result is returned, so a successful toggle consumes the event.
                return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    /// The box's edge, in a colour that stands out from the list at 3:1: a style's own edge
    /// (a shade of the window's colour) all but vanishes on a dark list, and an unticked box
    /// with it.
    void outlineCheckBox(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QColor ground = option.palette.color(group, QPalette::Base);
        const QColor text = option.palette.color(group, QPalette::Text);
        // The disabled text colour is made opaque so that its contrast is measured as drawn. It is
        // then adjusted by orv::readableColor against the list's ground, with its text colour, for
        // 3:1.
        QColor edge = option.palette.color(QPalette::Disabled, QPalette::Text);
        edge.setAlpha(255);
        edge = orv::readableColor(edge, ground, text, 3.0);
        const QRect box = checkBoxRect(option, index);
        // save and restore keep the pen, brush and hints from leaking into later rows.
        painter->save();
        // Antialiasing is off so the one-pixel edge lands on whole pixels. The rect is shrunk by
        // one because a width-1 pen draws one pixel past the right and bottom.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(edge);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    QRect checkBoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem item = option;
        // initStyleOption fills in the check state and features, so the style places the indicator
        // where it is drawn. Clicks and the outline share this rect.
        initStyleOption(&item, index);
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, item.widget);
    }
};

} // namespace

int SupportedLanguagesViewController::rowHeight(const QFontMetrics& metrics)
{
    // Font height plus 8, at least 22: height 13 gives 22, and height 16 gives 24.
    return std::max(22, metrics.height() + 8);
}

// Worked example: frame width 1 gives 2. An indicator of 16 and a margin of 2 give 16 + 8 + 8 =
// 32. A widest name of 100 gives 2 + 32 + 100 + 16 = 150, which is raised to 220. Thirty rows of
// 24 give a height of 2 + 720 = 722.
QSize SupportedLanguagesViewController::sizeHint() const
{
    // Every language is always listed, so the size does not wait for the rows.
    const auto& languages = ProgrammingLanguageStore::shared().allLanguages();
    const QFontMetrics metrics = m_listView->fontMetrics();
    int widestName = 0;
    for (const auto& language : languages)
        widestName = std::max(widestName, metrics.horizontalAdvance(qtString(language->name())));
    const QStyle* style = m_listView->style();
    const int frame = 2 * m_listView->frameWidth();
    const int checkBox = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_listView)
        + 4 * style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_listView) + 8;
    const int width = std::max(220, frame + checkBox + widestName + 16);
    const int height = frame + static_cast<int>(languages.size()) * rowHeight(metrics);
    return { width, height };
}

SupportedLanguagesViewController::SupportedLanguagesViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SupportedLanguagesViewController"));
    // The model, list and delegate are all parented, so they go with the chooser. The event filter
    // catches the closing keys, and the focus proxy sends focus to the list.
    m_model = new SupportedLanguagesModel(this);
    m_listView = new QListView(this);
    m_listView->setObjectName(QStringLiteral("supportedLanguagesList"));
    m_listView->setAccessibleName(tr("Supported languages"));
    m_listView->setModel(m_model);
    // Uniform sizes let the view measure one row, which matches the delegate's fixed height.
    m_listView->setUniformItemSizes(true);
    m_listView->setItemDelegate(new LanguageRowDelegate(m_listView));
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setFocusPolicy(Qt::StrongFocus);
    m_listView->installEventFilter(this);
    setFocusProxy(m_listView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_listView);
}

SupportedLanguagesViewController::~SupportedLanguagesViewController()
{
    // The observer's callback captures this, so it is removed before the object goes away.
    stopObserving();
}

SupportedLanguagesViewController* SupportedLanguagesViewController::openedBy(QToolButton* button)
{
    // The chooser is returned so the caller can give it a holder. The click only shows the popover
    // while it is hidden, so a click while it shows does nothing in this slot.
    auto* chooser = new SupportedLanguagesViewController;
    chooser->setAccessibleName(tr("Supported languages"));
    auto* popover = new VariablePopover(chooser, button);
    popover->setObjectName(QStringLiteral("languagesPopover"));
    QObject::connect(button, &QToolButton::clicked, popover, [popover, button] {
        if (!popover->isVisible())
            popover->showRelativeTo(button->rect(), button);
    });
    return chooser;
}

void SupportedLanguagesViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is taken at once, and again on the next event-loop turn if the chooser is still
    // visible.
    takeFocus();
    // The menu that holds the chooser settles its own focus once it is up: take it after.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            takeFocus();
    });
}

void SupportedLanguagesViewController::takeFocus()
{
    // A current row is only chosen when none exists, so the row the user moved to stays current
    // between showings.
    if (!m_listView->currentIndex().isValid() && m_model->rowCount() > 0) {
        // The first ticked language, else the first row.
        QModelIndex first = m_model->index(0);
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->index(row).data(Qt::CheckStateRole).toInt() == Qt::Checked) {
                first = m_model->index(row);
                break;
            }
        }
        m_listView->setCurrentIndex(first);
    }
    m_listView->setFocus(Qt::PopupFocusReason);
}

bool SupportedLanguagesViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Return, Enter and Escape close the chooser's window. Every other key goes on to the list.
    if (watched == m_listView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Every tick is already written: closing keeps them all.
            window()->close();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SupportedLanguagesViewController::stopObserving()
{
    // The observed object is held weakly: if it is already gone, there is nothing to remove. The
    // reset keeps a later call from removing the observer twice.
    if (auto observed = m_observed.lock())
        observed->removeObserver(m_observer);
    m_observed.reset();
}

void SupportedLanguagesViewController::setExpander(const CustomExpanderPtr& expander)
{
    stopObserving();
    if (expander) {
        m_observed = expander;
        // Only a finished change to supportedLanguagesString refreshes the ticks. The expander
        // itself is also the model's holder.
        m_observer = expander->addObserver([this](Observable::Property property, Observable::Phase phase) {
            if (phase == Observable::Phase::didChange && property == Observable::Property::supportedLanguagesString)
                m_model->refresh();
        });
    }
    m_model->setHolder(expander);
}

void SupportedLanguagesViewController::setBundle(const BundlePtr& bundle)
{
    stopObserving();
    if (bundle) {
        m_observed = bundle;
        m_observer = bundle->addObserver([this](Observable::Property property, Observable::Phase phase) {
            if (phase == Observable::Phase::didChange && property == Observable::Property::supportedLanguagesString)
                m_model->refresh();
        });
    }
    // The holder gets the bundle itself. Whether it keeps it strongly or weakly is up to
    // BundleLanguagesHolder, whose reads go through lock().
    m_model->setHolder(bundle ? std::make_shared<BundleLanguagesHolder>(bundle) : nullptr);
}

void SupportedLanguagesViewController::setHolder(std::shared_ptr<SupportedLanguagesHolder> holder)
{
    stopObserving();
    // No observer is added, so changes this holder gets from elsewhere do not refresh the ticks.
    m_model->setHolder(std::move(holder));
}

} // namespace quillet
