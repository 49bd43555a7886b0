/*
 * Keeps colours readable on the current palette. followPalette attaches a PaletteFollower that
 * reruns a callback whenever the widget's palette or parent changes. accentOn and hintColor move a
 * colour with readableColor, then fall back to the text colour when the result still misses the
 * target contrast. makeHint uses both to keep a label's hint colour current.
 */
#include "OrvTextView/Misc/ReadableText.h"

#include "OrvTextView/Misc/QtColor.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace orv {

namespace {

// The follower is parented to the widget, so it is deleted with it. It watches the widget as an
// event filter.
class PaletteFollower final : public QObject {
public:
    PaletteFollower(QWidget* widget, std::function<void()> apply)
        : QObject(widget)
        , m_apply(std::move(apply))
    {
        widget->installEventFilter(this);
    }

    void run()
    {
        // A PaletteChange raised by apply's own setPalette arrives while m_running is set, and is
        // dropped here.
        if (m_running)
            return;
        m_running = true;
        m_apply();
        m_running = false;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ParentChange:
            run();
            break;
        default:
            break;
        }
        // Returning false lets the widget still handle every event itself.
        return false;
    }

private:
    std::function<void()> m_apply;
    bool m_running = false;
};

} // namespace

void followPalette(QWidget* widget, std::function<void()> apply)
{
    auto* follower = new PaletteFollower(widget, std::move(apply));
    follower->run();
}

QColor accentOn(const QColor& written, const QColor& ground, const QColor& text, const QColor& onDark)
{
    // The ground counts as dark when it is less luminous than the text.
    const bool dark = relativeLuminance(ground) < relativeLuminance(text);
    const double readable = readableContrastOn(ground, text);
    const QColor color = readableColor(written, ground, dark ? onDark : text, readable);
    return contrastRatio(color, ground) >= readable ? color : text;
}

QColor hintColor(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    QColor quiet = palette.color(QPalette::Disabled, QPalette::WindowText);
    // The disabled colour may be translucent. It is made opaque so the contrast is measured on the
    // colour as given.
    quiet.setAlpha(255);
    // 5.5:1 on every window: a grey's small smoothed letters show lighter than their colour on
    // a light window too (one at 5:1 as a colour draws at 4.4:1 there).
    constexpr double readable = 5.5;
    const QColor color = readableColor(quiet, window, text, readable);
    return contrastRatio(color, window) >= readable ? color : text;
}

void makeHint(QLabel* label)
{
    label->setEnabled(true);
    followPalette(label, [label] {
        const QWidget* parent = label->parentWidget();
        // The parent's palette is read because this label's own palette carries the colour set
        // below.
        const QColor color = hintColor(parent ? parent->palette() : label->palette());
        // Leaving an unchanged palette alone avoids a needless PaletteChange.
        if (label->palette().color(QPalette::WindowText) == color)
            return;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    });
}

} // namespace orv
