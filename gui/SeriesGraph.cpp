#include "gui/SeriesGraph.h"

#include "gui/LineCanvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Below this many covered pixels per pixel column the line is thin, and drawn as a line.
constexpr int DenseRowsPerColumn = 3;

// An axis' pixel of a coordinate: a scale and an offset where the axis is linear (what
// QCPAxis::coordToPixel computes, without a call and its branches per point).
class PixelScale
{
public:
    explicit PixelScale(const QCPAxis& axis) : m_axis(axis)
    {
        const QCPRange range = axis.range();
        m_linear = axis.scaleType() == QCPAxis::stLinear && range.size() > 0;
        if (m_linear) {
            const double from = axis.coordToPixel(range.lower);
            m_scale = (axis.coordToPixel(range.upper) - from) / range.size();
            m_offset = from - m_scale * range.lower;
        }
    }
    double operator()(double v) const
    {
        return m_linear ? m_offset + m_scale * v : m_axis.coordToPixel(v);
    }

private:
    const QCPAxis& m_axis;
    bool m_linear = false;
    double m_scale = 1;
    double m_offset = 0;
};

} // namespace

std::vector<SeriesPoint>& SeriesGraph::newPoints()
{
    m_points.clear();
    m_dataStale = true;
    return m_points;
}

void SeriesGraph::draw(QCPPainter* painter)
{
    if (drawAsRuns(painter))
        return;
    if (m_dataStale) {
        QVector<QCPGraphData> data;
        data.reserve(qsizetype(m_points.size()));
        for (const SeriesPoint& p : m_points)
            data.append(QCPGraphData(p.x, p.y));
        this->data()->set(data, true);
        m_dataStale = false;
    }
    QCPGraph::draw(painter);
}

bool SeriesGraph::drawAsRuns(QCPPainter* painter)
{
    const QCPAxisRect* axisRect = keyAxis() ? keyAxis()->axisRect() : nullptr;
    if (!axisRect || !valueAxis() || m_points.size() < 2 || keyAxis()->range().size() <= 0 ||
        painter->modes().testFlag(QCPPainter::pmVectorized) || pen().widthF() > 1 ||
        pen().style() == Qt::NoPen || keyAxis()->orientation() != Qt::Horizontal ||
        lineStyle() != lsLine || !scatterStyle().isNone() || brush().style() != Qt::NoBrush)
        return false;

    // The rows each segment touches in each pixel column it crosses. This loop sees every
    // point of every frame (16 lines of four points per pixel column in a live chart), so it
    // does without the axes' calls, libm's rounding and a division per column.
    const QRect area = axisRect->rect();
    const int left = area.left() - 1;
    const int columns = area.width() + 2;
    const double lastColumn = left + columns - 1;
    std::vector<int> top(size_t(columns), INT_MAX);
    std::vector<int> bottom(size_t(columns), INT_MIN);
    const PixelScale toX(*keyAxis());
    const PixelScale toY(*valueAxis());
    // Rows are clamped to a band around the plot, columns to the plot, both from -2 on: a cast
    // after a shift is their floor.
    const double lowest = area.top() - 2.0;
    const double highest = area.bottom() + 2.0;
    const auto floorOf = [](double v) { return int(v + 4.0) - 4; };
    const auto row = [&](double y) { return floorOf(y + 0.5); };
    QPointF previous(toX(m_points[0].x), toY(m_points[0].y));
    for (size_t i = 1; i < m_points.size(); ++i) {
        const QPointF next(toX(m_points[i].x), toY(m_points[i].y));
        QPointF a = previous;
        QPointF b = next;
        previous = next;
        if (std::isnan(a.y()) || std::isnan(b.y()) || std::isnan(a.x()) || std::isnan(b.x()))
            continue;
        if (b.x() < a.x())
            std::swap(a, b);
        // A point far outside the plot (the neighbour of a zoomed range) would overflow an
        // int: columns are counted in doubles first.
        const int first = floorOf(std::clamp(a.x(), double(left), lastColumn + 1));
        const int last = floorOf(std::clamp(b.x(), double(left) - 1, lastColumn));
        const double dx = b.x() - a.x();
        const double slope = dx > 0 ? (b.y() - a.y()) / dx : 0;
        for (int c = first; c <= last; ++c) {
            double ya = a.y();
            double yb = b.y();
            if (dx > 0) {
                ya = a.y() + slope * (std::max(a.x(), double(c)) - a.x());
                yb = a.y() + slope * (std::min(b.x(), double(c + 1)) - a.x());
            }
            // Far outside the plot a row number would overflow; the clip cuts it anyway.
            const double low = std::clamp(std::min(ya, yb), lowest, highest);
            const double high = std::clamp(std::max(ya, yb), lowest, highest);
            int& t = top[size_t(c - left)];
            int& u = bottom[size_t(c - left)];
            t = std::min(t, row(low));
            u = std::max(u, row(high));
        }
    }
    qint64 covered = 0;
    for (int c = 0; c < columns; ++c)
        if (top[size_t(c)] <= bottom[size_t(c)])
            covered += bottom[size_t(c)] - top[size_t(c)] + 1;
    if (covered < qint64(DenseRowsPerColumn) * area.width())
        return false;
    m_canvas.addRuns(area, left, std::move(top), std::move(bottom), pen().color().rgba());
    return true;
}
