/*
 * Builds the output-variable editor: an editable name combo box, a filter list drawn by a
 * FilterChainModel over the controller's OutputVariableEditorState, add and remove filter buttons,
 * and an error label. User actions first hand over the typed name with commitEditing(), then call
 * the state. The state calls back through onStateChange into refresh(), which copies the state
 * into the widgets. While refresh() or setVariables() runs, m_refreshing makes commitEditing() do
 * nothing, so widget changes made from the state are not written back into it. Each layout request
 * emits preferredSizeChanged with the new size hint.
 */
#include "editor/OutputVariableViewController.h"

#include "docs/views/QtText.h"
#include "editor/ErrorLabel.h"
#include "editor/FilterChainModel.h"
#include "expansion/Filter.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

/// The filter list: rows are dragged within it; when a drag ends, dropped or not, nothing is
/// being dragged any more.
class FilterListView final : public QListView {
public:
    // Holds a reference to the controller's state only so it can tell the state when a drag ends.
    FilterListView(OutputVariableEditorState& state, QWidget* parent)
        : QListView(parent)
        , m_state(state)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        // Dropping within the list moves the row rather than copying it; the model carries out the
        // move.
        setDefaultDropAction(Qt::MoveAction);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setUniformItemSizes(true);
        // The selected row's background of rgba 69, 155, 255 at alpha 51 is that blue at 20 % (51
        // / 255), with the text keeping the palette's normal colour.
        setStyleSheet(QStringLiteral("QListView::item { height: 17px; }"
                                     " QListView::item:selected { background: rgba(69, 155, 255, 51);"
                                     " color: palette(text); }"));
    }

protected:
    void startDrag(Qt::DropActions supportedActions) override
    {
        // The base call returns only once the drag is over, dropped or cancelled, so endDrag()
        // runs in both cases.
        QListView::startDrag(supportedActions);
        m_state.endDrag();
    }

private:
    OutputVariableEditorState& m_state;
};

} // namespace

OutputVariableViewController::OutputVariableViewController(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Output variable editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* form = new QFormLayout;
    m_nameField = new QComboBox(this);
    m_nameField->setEditable(true);
    // Typed names are never added as items, so the list holds only the names given to
    // setVariables().
    m_nameField->setInsertPolicy(QComboBox::NoInsert);
    m_nameField->setAccessibleName(tr("Variable name"));
    m_nameField->setMinimumWidth(220);
    form->addRow(tr("Variable:"), m_nameField);
    layout->addLayout(form);

    layout->addWidget(new QLabel(tr("Filters:"), this));
    m_filterModel = new FilterChainModel(m_state, this);
    m_filterTableView = new FilterListView(m_state, this);
    m_filterTableView->setModel(m_filterModel);
    m_filterTableView->setAccessibleName(tr("Filters"));
    m_filterTableView->setMinimumHeight(110);
    layout->addWidget(m_filterTableView);

    auto* buttons = new QHBoxLayout;
    auto* addButton = new QToolButton(this);
    addButton->setText(tr("Add Filter"));
    addButton->setAccessibleName(tr("Add filter"));
    addButton->setPopupMode(QToolButton::InstantPopup);
    m_addFilterMenu = new QMenu(addButton);
    for (const Filter* filter : m_state.allFilters()) {
        QAction* action = m_addFilterMenu->addAction(qtString(filter->name()));
        action->setToolTip(qtString(filter->id()));
        // Typed text is committed before the filter is added, because the state change refreshes
        // the fields and would otherwise overwrite an unfinished name with the stored one.
        connect(action, &QAction::triggered, this, [this, filter] {
            commitEditing();
            m_state.addFilter(filter);
        });
    }
    addButton->setMenu(m_addFilterMenu);
    auto* removeButton = new QToolButton(this);
    removeButton->setText(QStringLiteral("\u2212"));
    removeButton->setAccessibleName(tr("Remove filter"));
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_errorLabel = makeErrorLabel(this);
    layout->addWidget(m_errorLabel);
    setFocusProxy(m_nameField);

    // The name is the editor's once the user is done with it (Return, the focus moving on,
    // a name chosen from the list), not at every key.
    connect(m_nameField->lineEdit(), &QLineEdit::editingFinished, this, &OutputVariableViewController::commitEditing);
    // Choosing a name from the drop-down list commits it at once, without waiting for the focus to
    // leave.
    connect(m_nameField, &QComboBox::textActivated, this, &OutputVariableViewController::commitEditing);
    // Every other change hands the typed name over first, so that it is never lost.
    connect(removeButton, &QToolButton::clicked, this, [this] {
        commitEditing();
        m_state.removeFilter(m_filterTableView->currentIndex().row());
    });

    // The callback is installed only once every widget exists, because refresh() uses all of them.
    m_state.onStateChange = [this] { refresh(); };
    refresh();
}

OutputVariableViewController::~OutputVariableViewController()
{
    // Clearing the callback means a state change during teardown cannot call refresh() on a widget
    // that is being destroyed.
    m_state.onStateChange = nullptr;
}

void OutputVariableViewController::setVariables(const QStringList& names)
{
    m_variables = names;
    // Clearing the list would change the edit text, so commitEditing() is held off until the typed
    // text has been put back.
    m_refreshing = true;
    const QString text = m_nameField->currentText();
    m_nameField->clear();
    m_nameField->addItems(names);
    m_nameField->setEditText(text);
    m_refreshing = false;
}

void OutputVariableViewController::commitEditing()
{
    if (m_refreshing)
        return;
    // The name is written only when it differs; an unchanged name such as "out" against "out"
    // causes no state change and no refresh.
    if (const icu::UnicodeString name = icuString(m_nameField->currentText()); name != m_state.variableName())
        m_state.setVariableName(name);
}

void OutputVariableViewController::refresh()
{
    m_refreshing = true;
    const QString name = qtString(m_state.variableName());
    // The edit text is left alone when it already matches, so the caret and the selection stay
    // where they are.
    if (m_nameField->currentText() != name)
        m_nameField->setEditText(name);
    m_filterModel->refresh();
    // An empty list has nothing to show the keyboard on: Tab passes it by.
    m_filterTableView->setFocusPolicy(m_filterModel->rowCount() > 0 ? Qt::StrongFocus : Qt::NoFocus);
    showErrorMessage(m_errorLabel, m_state.errorMessage());
    m_refreshing = false;
}

bool OutputVariableViewController::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        Q_EMIT preferredSizeChanged(sizeHint());
    return handled;
}

} // namespace quillet
