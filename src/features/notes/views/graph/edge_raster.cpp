#include "features/notes/views/graph/edge_raster.h"

#include "core/parallel_for.h"

#include <algorithm>
#include <cmath>

namespace vantorel::notes {

namespace {

constexpr int tileSize = 128; // 64 KB of pixels
constexpr std::size_t parallelSegments = 1000;

// Cuts the line from (u0, v0) by (du, dv) to [left, right] × [top, bottom]
// (Liang–Barsky): the part kept is t in [t0, t1]; false when nothing is left.
bool clip(double u0, double v0, double du, double dv, double left, double top, double right, double bottom, double& t0,
          double& t1)
{
    t0 = 0;
    t1 = 1;
    const double p[4] = {-du, du, -dv, dv};
    const double q[4] = {u0 - left, right - u0, v0 - top, bottom - v0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

} // namespace

void EdgeRaster::begin(QImage* image)
{
    image_ = image && image->depth() == 32 && !image->isNull() ? image : nullptr;
    segments_.clear();
    columns_ = image_ ? (image_->width() + tileSize - 1) / tileSize : 0;
    rows_ = image_ ? (image_->height() + tileSize - 1) / tileSize : 0;
    tiles_.resize(std::size_t(columns_ * rows_));
    for (auto& tile : tiles_)
        tile.clear();
}

void EdgeRaster::add(const QLineF* lines, qsizetype count, QRgb color)
{
    if (!image_)
        return;
    const double right = image_->width() - 1, bottom = image_->height() - 1;
    for (qsizetype i = 0; i < count; ++i) {
        // Pixel k's centre is at coordinate k.
        const double u0 = lines[i].x1() - 0.5, v0 = lines[i].y1() - 0.5;
        const double du = lines[i].x2() - lines[i].x1(), dv = lines[i].y2() - lines[i].y1();
        double t0 = 0, t1 = 1;
        if (!std::isfinite(u0 + v0 + du + dv) || !clip(u0, v0, du, dv, 0, 0, right, bottom, t0, t1))
            continue;
        Segment s;
        s.u0 = u0 + t0 * du;
        s.v0 = v0 + t0 * dv;
        s.du = (t1 - t0) * du;
        s.dv = (t1 - t0) * dv;
        // One pixel a step along the longer axis.
        s.steps = int(std::ceil(std::max(std::abs(s.du), std::abs(s.dv))));
        const double scale = s.steps > 0 ? 1.0 / s.steps : 0.0;
        s.fx = std::llround((s.u0 + 0.5) * 65536);
        s.fy = std::llround((s.v0 + 0.5) * 65536);
        s.sx = std::llround(s.du * scale * 65536);
        s.sy = std::llround(s.dv * scale * 65536);
        s.pixel = 0xff000000u | color;
        const int index = int(segments_.size());
        segments_.push_back(s);
        const auto tileOf = [](double at) { return int(std::floor(at + 0.5)) / tileSize; };
        const int c0 = std::clamp(tileOf(std::min(s.u0, s.u0 + s.du)), 0, columns_ - 1);
        const int c1 = std::clamp(tileOf(std::max(s.u0, s.u0 + s.du)), 0, columns_ - 1);
        const int r0 = std::clamp(tileOf(std::min(s.v0, s.v0 + s.dv)), 0, rows_ - 1);
        const int r1 = std::clamp(tileOf(std::max(s.v0, s.v0 + s.dv)), 0, rows_ - 1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                tiles_[std::size_t(r * columns_ + c)].push_back(index);
    }
}

void EdgeRaster::finish()
{
    if (!image_)
        return;
    bits_ = image_->bits();
    stride_ = image_->bytesPerLine();
    const int width = image_->width(), height = image_->height();
    const auto writeTile = [&](qsizetype tile) {
        const int tx0 = int(tile % columns_) * tileSize, ty0 = int(tile / columns_) * tileSize;
        const int tx1 = std::min(tx0 + tileSize, width), ty1 = std::min(ty0 + tileSize, height);
        for (int index : tiles_[std::size_t(tile)])
            write(segments_[std::size_t(index)], tx0, ty0, tx1, ty1);
    };
    // Tiles own disjoint pixels, so a frame of many lines writes them on
    // several threads at once; the picture is the same.
    const qsizetype tiles = qsizetype(tiles_.size());
    if (segments_.size() >= parallelSegments)
        parallel::forEach(tiles, writeTile);
    else
        for (qsizetype tile = 0; tile < tiles; ++tile)
            writeTile(tile);
    image_ = nullptr;
}

void EdgeRaster::write(const Segment& s, int tx0, int ty0, int tx1, int ty1)
{
    // The steps that may land in the tile (a pixel's margin either side), then
    // each pixel of the walk checked against the tile, so every pixel is
    // written by exactly one tile and as a walk of the whole line would.
    int first = 0, last = s.steps;
    if (s.steps > 0) {
        double t0 = 0, t1 = 1;
        if (!clip(s.u0, s.v0, s.du, s.dv, tx0 - 1.5, ty0 - 1.5, tx1 + 0.5, ty1 + 0.5, t0, t1))
            return;
        first = std::max(0, int(std::floor(t0 * s.steps)));
        last = std::min(s.steps, int(std::ceil(t1 * s.steps)));
    }
    // Locals, so the stores below cannot be taken to change them.
    uchar* const bits = bits_;
    const qsizetype stride = stride_;
    const std::uint32_t pixel = s.pixel;
    const std::int64_t sx = s.sx, sy = s.sy;
    std::int64_t fx = s.fx + first * sx, fy = s.fy + first * sy;
    for (int step = first; step <= last; ++step, fx += sx, fy += sy) {
        const int px = int(fx >> 16), py = int(fy >> 16);
        if (unsigned(px - tx0) >= unsigned(tx1 - tx0) || unsigned(py - ty0) >= unsigned(ty1 - ty0))
            continue;
        reinterpret_cast<std::uint32_t*>(bits + py * stride)[px] = pixel;
    }
}

} // namespace vantorel::notes
