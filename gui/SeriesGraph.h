#pragma once

#include "data/SeriesPoint.h"
#include "gui/QCustomPlotInclude.h"

#include <vector>

class LineCanvas;

// A chart series' graph over the points the view hands it (the envelope's M4 output or the
// raw points of a zoomed-in range). Where its line covers many pixels (a signal that swings
// across the plot within a few pixel columns, or a full view of a long capture), the line goes
// from those points straight to the plot's LineCanvas as one vertical run of pixels per column:
// the pixels a one-pixel line would set, written into memory instead of walked segment by
// segment, and without QCustomPlot's data container and line list in between. Thin lines,
// wider pens and vector output (SVG, PDF) are drawn by QCPGraph itself, from its data filled
// from the points when it needs them.
class SeriesGraph : public QCPGraph
{
public:
    SeriesGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, LineCanvas& canvas)
        : QCPGraph(keyAxis, valueAxis), m_canvas(canvas)
    {}

    // The points to draw, in X order, to be filled by the caller (the previous ones are gone).
    std::vector<SeriesPoint>& newPoints();
    const std::vector<SeriesPoint>& points() const { return m_points; }

protected:
    void draw(QCPPainter* painter) override;

private:
    // Hands the line to the canvas as runs; false where it is thin or must be drawn as lines.
    bool drawAsRuns(QCPPainter* painter);

    LineCanvas& m_canvas;
    std::vector<SeriesPoint> m_points;
    bool m_dataStale = false; // QCPGraph's data does not hold m_points yet
};
