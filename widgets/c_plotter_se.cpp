/*
 * Draws a plot widget whose axes, grid, tick labels and stored curves are painted into an
 * off-screen pixmap by redraw_backdrop; paintEvent copies that pixmap to the screen and draws live
 * curves over it. The view range lives in settings. A left-button drag zooms it or only announces
 * the zoom through sig_ZoomChanged, and arrow keys and the wheel scroll it; each change rebuilds
 * the pixmap. Live samples arrive through draw_increment, which allows at most one paint per
 * live_frame_ms, and paint_increment repaints opaquely so only new segments are added to what is
 * on screen. refreshCount counts pending full paints, so an incremental request that follows a
 * rebuild still copies the pixmap first.
 */
#include "widgets/c_plotter_se.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>
#include <QWheelEvent>
#include <climits>
#include <cstdlib>

#include "widgets/fixed_point.h"
#include "widgets/shared_windows_style.h"

namespace {
// Border in pixels on every side of the plot, holding the tick labels and title; plotRect, the
// zoom mapping and show_zoom_band all depend on it.
constexpr int margin = 50;

// A value computed in a wider type, held at the ends of int.
int clamp_to_int(double v)
{
    return int(qBound(double(INT_MIN), v, double(INT_MAX)));
}
int clamp_to_int(qint64 v)
{
    return int(qBound<qint64>(INT_MIN, v, INT_MAX));
}
}

// The background is filled from the Dark role, set to black here for the Active group. Strong
// focus lets arrow keys reach keyPressEvent. The rubber band is a child widget that takes the
// shared style when one exists.
c_plotter_se::c_plotter_se(QWidget* parent) : QWidget(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Active, QPalette::Dark, Qt::black);
    setPalette(pal);
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    if (QStyle* s = shared_windows_style())
        rubberBand->setStyle(s);
    // Gives plotRect a value from the initial size before any resize event arrives.
    update_plot_rect();
}

// Clears both masks, so every curve counts as detached afterwards.
void c_plotter_se::setup_curves(bool zoomEmitOnlyP, bool keepBandAfterZoomP, int count, const QVector<QColor>* colours,
                                int xLabelScaleP, int xLabelDecimalsP, int yLabelScaleP, int yLabelDecimalsP)
{
    zoomEmitOnly = zoomEmitOnlyP;
    keepBandAfterZoom = keepBandAfterZoomP;
    // The masks have 16 bits, so a count of -1 or 20 both become 16.
    curveCount = (count > 16 || count < 0) ? 16 : count;
    validMask = 0;
    liveMask = 0;
    // The colour list is copied; a null pointer starts from an empty list, which the loop below
    // pads.
    curveColours = colours ? *colours : QVector<QColor>();
    // A short colour list would leave slots without a colour to draw with.
    while (curveColours.size() < curveCount)
        curveColours.append(QColor(Qt::white));
    xLabelScale = xLabelScaleP;
    xLabelDecimals = xLabelDecimalsP;
    yLabelScale = yLabelScaleP;
    yLabelDecimals = yLabelDecimalsP;
}

// The base class stores no curves, so attaching fails and curve_data reports nothing; subclasses
// provide the storage.
bool c_plotter_se::attach_curve(int, int*, QVector<qint16>*, bool)
{
    return false;
}

QVector<qint16>* c_plotter_se::curve_data(int) const
{
    return nullptr;
}

// True only when the curve_data override returns storage for the slot.
bool c_plotter_se::has_samples(int index) const
{
    return curve_data(index) != nullptr;
}

void c_plotter_se::detach_all_curves()
{
    validMask = 0;
    liveMask = 0;
}

void c_plotter_se::detach_curve(int index, bool refresh)
{
    // Indices outside 0..15 have no bit in the mask and leave it alone, but a refresh is still
    // done when asked.
    if (index >= 0 && index < 16)
        validMask &= quint16(~(1u << index));
    if (refresh)
        redraw_backdrop();
}

// All or nothing: every set bit must name a slot below curveCount that has samples, otherwise the
// result is false and the old mask stays. On success live drawing restarts at sample 0.
bool c_plotter_se::set_live_curve_mask(quint16 mask)
{
    for (int i = 0; i < 16; ++i)
        if ((mask & (1u << i)) && (i >= curveCount || !has_samples(i)))
            return false;
    liveMask = mask;
    liveStart = 0;
    liveEnd = 0;
    return true;
}

void c_plotter_se::apply_view_range(const PlotSettings* range, bool snap, bool refresh)
{
    // A null range keeps the current settings, so snap and refresh act on those alone.
    if (range)
        settings = *range;
    if (snap)
        settings.snap();
    if (refresh) {
        redraw_backdrop();
        // A band left from an earlier zoom no longer matches the new range.
        rubberBand->hide();
    }
}

// Moves the rubber band over another range's rectangle, given in this plot's pixels. Below 101
// pixels either way there is no plot area, and nothing happens.
void c_plotter_se::show_zoom_band(const PlotSettings* other)
{
    if (!other || width() < 101 || height() < 101)
        return;
    // Widget size less two margins and one pixel, which matches plotRect's inclusive right and
    // bottom edges.
    const int plotW = width() - 101;
    const int plotH = height() - 101;
    // Spans and offsets in 64 bits: those of a range across zero may not fit in an int.
    const qint64 spanX = settings.xMax != settings.xMin ? qint64(settings.xMax) - settings.xMin : 1;
    const qint64 spanY = settings.yMax != settings.yMin ? qint64(settings.yMax) - settings.yMin : 1;
    // An edge far past the plot stops just outside the widget, where it does not show.
    const auto edge = [](qint64 pixel, int end) { return int(qBound<qint64>(-1, pixel, end)); };
    QRect r;
    // Example: width 601, range 0..1000, other xMin 250 gives 50 + 250*500/1000 = 175.
    r.setLeft(edge(margin + (qint64(other->xMin) - settings.xMin) * plotW / spanX, width()));
    r.setRight(edge(margin + (qint64(other->xMax) - settings.xMin) * plotW / spanX, width()));
    // Y grows upward from height-51, which is plotRect.bottom(), so the other range's yMax sets
    // the top edge.
    r.setTop(edge((height() - 51) - (qint64(other->yMax) - settings.yMin) * plotH / spanY, height()));
    r.setBottom(edge((height() - 51) - (qint64(other->yMin) - settings.yMin) * plotH / spanY, height()));
    // Makes the next paint a full one from the pixmap instead of an incremental one.
    ++refreshCount;
    rubberBand->setGeometry(r.normalized());
}

void c_plotter_se::redraw_hide_band()
{
    redraw_backdrop();
    rubberBand->hide();
}

void c_plotter_se::draw_increment(int end)
{
    liveEnd = end;
    // Each paint reaches the screen on its own: a reply every millisecond must not cost a
    // screen update each.
    if (lastLivePaint.isValid() && lastLivePaint.elapsed() < live_frame_ms) {
        if (!livePaintPending) {
            livePaintPending = true;
            QTimer::singleShot(int(live_frame_ms - lastLivePaint.elapsed()), this, [this] {
                livePaintPending = false;
                paint_increment();
            });
        }
        return;
    }
    paint_increment();
}

void c_plotter_se::paint_increment()
{
    // Restarts the frame interval. WA_OpaquePaintEvent stops Qt erasing the background, so
    // paintEvent can add new segments over the current screen. repaint() paints at once, so the
    // attribute can be cleared right after for ordinary updates.
    lastLivePaint.start();
    incrementalPaint = true;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    repaint();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void c_plotter_se::update_plot_rect()
{
    // Inclusive corners: a 600x400 widget gives (50,50)-(549,349).
    plotRect = QRect(QPoint(margin, margin), QPoint(width() - margin - 1, height() - margin - 1));
}

// Linear map of the range onto plotRect: xMin to left, xMax to right, yMin to bottom, yMax to top;
// a zero span divides by 1. Example: x range 0..1000 over pixels 50..549 puts index 500 at 50 +
// 499*0.5 = 299.5, truncated to 299.
QPoint c_plotter_se::map_to_pixel(double index, double value) const
{
    const double spanX = settings.xMax != settings.xMin ? double(settings.xMax) - settings.xMin : 1.0;
    const double spanY = settings.yMax != settings.yMin ? double(settings.yMax) - settings.yMin : 1.0;
    const double x = plotRect.left() + (plotRect.right() - plotRect.left()) * (index - settings.xMin) / spanX;
    const double y = plotRect.bottom() - (plotRect.bottom() - plotRect.top()) * (value - settings.yMin) / spanY;
    // Far outside the view a pixel is only clipped away; keep it inside int.
    return QPoint(int(qBound(-1.0e8, x, 1.0e8)), int(qBound(-1.0e8, y, 1.0e8)));
}

void c_plotter_se::redraw_backdrop()
{
    // At least 1x1, so a widget of zero size still gets a pixmap to paint into.
    pixmap = QPixmap(size().expandedTo(QSize(1, 1)));
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    paint_axes(&painter);
    // paint_axes updates plotRect only for widgets over 100 pixels, so this keeps it current for
    // small ones too.
    update_plot_rect();
    if (plotRect.width() >= 50 && plotRect.height() >= 50) {
        // Clipped one pixel inside the frame so curves do not draw over it; under 50 pixels either
        // way no curves are drawn.
        painter.setClipRect(plotRect.adjusted(1, 1, -1, -1));
        if (validMask || liveMask)
            paint_curves(&painter);
    }
    painter.end();
    // update() only schedules the paint; the raised count makes that paint copy the new pixmap.
    ++refreshCount;
    update();
}

// Uses the same clip and size limit as redraw_backdrop. False tells the caller to draw no live
// curves.
bool c_plotter_se::live_area(QPainter* painter)
{
    update_plot_rect();
    if (plotRect.width() < 50 || plotRect.height() < 50)
        return false;
    painter->setClipRect(plotRect.adjusted(1, 1, -1, -1));
    return true;
}

// The product is formed in 64 bits, so scaling a large tick value cannot overflow int before
// formatting.
void c_plotter_se::x_tick_text(int value, QString* out, int)
{
    *out = fixed_point::format(qint64(value) * xLabelScale, xLabelDecimals, fixed_point::locale_decimal_point());
}

void c_plotter_se::y_tick_text(int tickIndex, QString* out)
{
    const int ticks = settings.yTicks > 0 ? settings.yTicks : 1;
    // Tick j of n lies at yMin + j*(yMax-yMin)/n, in 64 bits. Example: -100..100 with 5 ticks
    // gives -100 + 2*200/5 = -20 for j=2.
    const int value = int(tickIndex * (qint64(settings.yMax) - settings.yMin) / ticks + settings.yMin);
    *out = fixed_point::format(qint64(value) * yLabelScale, yLabelDecimals, fixed_point::locale_decimal_point());
}

// Hooks left empty here, so the base draws only axes, grid and labels.
void c_plotter_se::paint_title(QPainter*, QRect*) {}

void c_plotter_se::paint_curves(QPainter*) {}

void c_plotter_se::paint_live_curves(QPainter*, bool) {}

// Draws evenly spaced grid lines across plotRect, each with a 5-pixel tick and a label outside the
// frame, then the frame and the title hook. Tick counts of zero or below count as one.
void c_plotter_se::paint_axes(QPainter* painter)
{
    if (width() <= 100 || height() <= 100)
        return;
    update_plot_rect();
    const QRect rect = plotRect;
    const QPen gridPen(QColor(100, 100, 100), 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    const QPen axisPen(palette().light().color());
    const int xTicks = settings.xTicks > 0 ? settings.xTicks : 1;
    const int yTicks = settings.yTicks > 0 ? settings.yTicks : 1;
    const qint64 spanX = qint64(settings.xMax) - settings.xMin;

    for (int i = 0; i <= xTicks; ++i) {
        const int x = rect.left() + (rect.right() - rect.left()) * i / xTicks;
        // Example: range 0..1000 with 4 ticks gives labels 0, 250, 500, 750, 1000; the 64-bit span
        // also gives the step passed to x_tick_text.
        const int value = int(i * spanX / xTicks + settings.xMin);
        QString text;
        x_tick_text(value, &text, clamp_to_int(spanX / xTicks));
        painter->setPen(gridPen);
        painter->drawLine(x, rect.top(), x, rect.bottom());
        painter->setPen(axisPen);
        painter->drawLine(x, rect.bottom(), x, rect.bottom() + 5);
        painter->drawText(x - 50, rect.bottom() + 5, 100, 20, Qt::AlignHCenter | Qt::AlignTop, text);
    }
    for (int j = 0; j <= yTicks; ++j) {
        const int y = rect.bottom() - (rect.bottom() - rect.top()) * j / yTicks;
        QString text;
        y_tick_text(j, &text);
        painter->setPen(gridPen);
        painter->drawLine(rect.left(), y, rect.right(), y);
        painter->setPen(axisPen);
        painter->drawLine(rect.left() - 5, y, rect.left(), y);
        painter->drawText(rect.left() - 50, y - 10, 45, 20, Qt::AlignRight | Qt::AlignVCenter, text);
    }
    painter->setPen(axisPen);
    // Shrunk by one because a one-pixel pen outline covers one pixel more than the rectangle's
    // width and height.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    QRect title(50, 10, width() - 50, 30);
    paint_title(painter, &title);
}

void c_plotter_se::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    // A full paint copies the pixmap and draws the live curves from sample 0, and uses up one
    // pending refresh. An incremental paint with nothing pending draws only the live samples since
    // the last paint, over the kept screen.
    if (!incrementalPaint || refreshCount > 0) {
        painter.drawPixmap(0, 0, pixmap);
        painter.save();
        paint_live_curves(&painter, true);
        painter.restore();
        if (refreshCount > 0)
            --refreshCount;
    } else {
        painter.save();
        paint_live_curves(&painter, false);
        painter.restore();
    }
    // Clearing the flag makes ordinary update() paints full ones.
    incrementalPaint = false;
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().dark().color();
        // Drawn last, so the focus frame shows above the curves.
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

void c_plotter_se::resizeEvent(QResizeEvent*)
{
    // The pixmap must follow the widget size, and plotRect is recomputed inside.
    redraw_backdrop();
}

void c_plotter_se::mousePressEvent(QMouseEvent* event)
{
    // Only left-button presses inside the plot start a drag; a band left from before is hidden
    // first.
    if (event->button() != Qt::LeftButton || !plotRect.contains(event->pos()))
        return;
    rubberBand->hide();
    zooming = true;
    bandRect = QRect(event->pos(), event->pos());
    rubberBand->setGeometry(bandRect.normalized());
    rubberBand->show();
    setCursor(Qt::CrossCursor);
}

void c_plotter_se::mouseMoveEvent(QMouseEvent* event)
{
    if (!zooming)
        return;
    // The press point stays as the top-left corner; normalized() handles drags up or to the left.
    bandRect.setBottomRight(event->pos());
    rubberBand->setGeometry(bandRect.normalized());
}

void c_plotter_se::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !zooming)
        return;
    zooming = false;
    if (!keepBandAfterZoom)
        rubberBand->hide();
    unsetCursor();

    QRect rect = bandRect.normalized();
    // A band under 4 pixels either way counts as a click and does not zoom.
    if (rect.width() < 4 || rect.height() < 4)
        return;
    // Makes the band's coordinates relative to the plot's top-left corner.
    rect.translate(-margin, -margin);

    PlotSettings prev = settings;
    PlotSettings next;
    // Units per pixel over the area inside the margins.
    const double dX = (double(prev.xMax) - prev.xMin) / (width() - 2 * margin);
    const double dY = (double(prev.yMax) - prev.yMin) / (height() - 2 * margin);
    // A band dragged past the plot of a range near the ends of int stops at those ends.
    next.xMin = clamp_to_int(prev.xMin + dX * rect.left());
    next.xMax = clamp_to_int(prev.xMin + dX * rect.right());
    // Y is flipped: the band's bottom gives yMin. Example: range 0..300, height 400, so dY is 1,
    // and a bottom at 250 gives yMin 50.
    next.yMin = clamp_to_int(prev.yMax - dY * rect.bottom());
    next.yMax = clamp_to_int(prev.yMax - dY * rect.top());
    // A zoom must span more than 3 units each way; otherwise the band is hidden and the range
    // stays.
    if (qint64(next.xMax) - next.xMin > 3 && qint64(next.yMax) - next.yMin > 3) {
        next.snap();
        // The pointer names a local, valid only while the signal is being delivered. With
        // zoomEmitOnly the signal is the whole effect.
        emit sig_ZoomChanged(&next);
        if (!zoomEmitOnly) {
            settings = next;
            redraw_backdrop();
        }
    } else {
        rubberBand->hide();
    }
}

void c_plotter_se::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Scrolling moves by whole ticks through scroll_ticks; other keys go to QWidget and can reach
    // the parent.
    case Qt::Key_Left: settings.scroll_ticks(-1, 0); break;
    case Qt::Key_Right: settings.scroll_ticks(+1, 0); break;
    case Qt::Key_Up: settings.scroll_ticks(0, +1); break;
    case Qt::Key_Down: settings.scroll_ticks(0, -1); break;
    default: QWidget::keyPressEvent(event); return;
    }
    redraw_backdrop();
}

void c_plotter_se::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // angleDelta counts 120 per standard notch, so one notch moves one tick. Smaller touchpad
    // deltas give 0 and only redraw. A horizontal delta takes precedence.
    if (delta.x() != 0)
        settings.scroll_ticks(delta.x() / 120, 0);
    else
        settings.scroll_ticks(0, delta.y() / 120);
    redraw_backdrop();
}
