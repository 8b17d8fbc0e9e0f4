#pragma once

#include <QImage>
#include <QLineF>
#include <QRgb>
#include <cstdint>
#include <vector>

namespace vantorel::notes {

// Opaque lines one pixel wide written straight into a 32-bit image, for graphs
// with more edges than are drawn smoothed: the painter spends tens of
// nanoseconds on each pixel of a thin line. The lines of a frame are gathered
// first and written tile by tile, so the pixels being written stay in the
// cache; later lines cover earlier ones, as painted one after another.
class EdgeRaster {
public:
    // Starts a frame over `image`; line ends are in its pixels, parts outside it are cut off.
    void begin(QImage* image);
    void add(const QLineF* lines, qsizetype count, QRgb color);
    // Writes the gathered lines into the image.
    void finish();

private:
    struct Segment {
        double u0, v0, du, dv; // from the first pixel centre to the last, in pixel-centre coordinates
        std::int64_t fx, fy, sx, sy; // the walk: 16.16 fixed point
        int steps;
        std::uint32_t pixel;
    };
    void write(const Segment& segment, int tx0, int ty0, int tx1, int ty1);

    QImage* image_ = nullptr;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int columns_ = 0, rows_ = 0;
    std::vector<Segment> segments_;
    std::vector<std::vector<int>> tiles_; // per tile, the segments crossing it in order
};

} // namespace vantorel::notes
