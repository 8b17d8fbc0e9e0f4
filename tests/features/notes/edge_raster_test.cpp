// The graph's edge layer: lines written pixel by pixel, tile by tile, cut at
// the image's border, later lines over earlier ones.

#include "features/notes/views/graph/edge_raster.h"

#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <limits>
#include <vector>

using namespace vantorel::notes;

namespace {

// Draws lines into small images and checks the pixels themselves, either against an exact
// rectangle, against the geometry of the line, or against a second image drawn in another way.
// Each drawing follows the same order: begin() with the target image, add() for the lines,
// finish() before a pixel is read. The colours carry no alpha, while pixel() on an RGB32 image
// returns it as 0xff, so comparisons mask with 0xffffff. The random tests use fixed seeds and so
// draw the same lines in each run.
constexpr QRgb page = 0x202020, red = 0xff0000, blue = 0x0000ff;

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(page);
    return image;
}

// Projects p onto the line and clamps the position t to 0..1, so beyond an end the distance is to
// that end. For (0,0)-(10,0) and p = (13,4), t = 130 / 100 becomes 1 and the distance is hypot(3,
// 4) = 5. A line of length zero takes t = 0, which avoids dividing by zero.
double distanceToSegment(QPointF p, QLineF line)
{
    const QPointF ab = line.p2() - line.p1();
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - line.p1(), ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = line.p1() + ab * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The pixels of the line's colour reached from `start` through neighbours (diagonals too).
int chainFrom(QImage& image, QPoint start)
{
    // A stack of pixels still to visit; the same pixel may be on it several times.
    std::vector<QPoint> todo{start};
    int reached = 0;
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        // The bounds come first, because pixel() must not be asked for a point outside the image.
        if (!image.rect().contains(p) || (image.pixel(p) & 0xffffff) != red)
            continue;
        // This wipes the line from the caller's image, so anything else to be checked on it has to
        // be checked before.
        image.setPixel(p, page); // counted once
        ++reached;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                todo.push_back(p + QPoint(dx, dy));
    }
    return reached;
}

} // namespace

class EdgeRasterTest : public QObject {
    Q_OBJECT
private slots:
    void straightLinesCoverTheirPixelsAcrossTiles_data()
    {
        QTest::addColumn<QLineF>("line");
        QTest::addColumn<QRect>("pixels"); // exactly the pixels written
        QTest::newRow("across three tiles") << QLineF(0.5, 10.5, 299.5, 10.5) << QRect(0, 10, 300, 1);
        // Drawn from bottom to top: rows 5 to 299 make 295 pixels.
        QTest::newRow("down across tiles") << QLineF(140.5, 299.5, 140.5, 5.5) << QRect(140, 5, 1, 295);
        QTest::newRow("cut at both borders") << QLineF(-500, 200.5, 900, 200.5) << QRect(0, 200, 300, 1);
        QTest::newRow("one point") << QLineF(7.5, 7.5, 7.5, 7.5) << QRect(7, 7, 1, 1);
        // An empty rectangle contains no point, so the whole image must keep the page colour.
        QTest::newRow("wholly outside") << QLineF(-50, -5, 400, -5) << QRect();
    }
    void straightLinesCoverTheirPixelsAcrossTiles()
    {
        QFETCH(QLineF, line);
        QFETCH(QRect, pixels);
        QImage image = blank(300, 300);
        EdgeRaster raster;
        raster.begin(&image);
        raster.add(&line, 1, red);
        raster.finish();
        // Goes over the whole image, so a stray pixel fails as surely as a missing one.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y) & 0xffffff, pixels.contains(x, y) ? red : page);
    }

    void slantedLinesStayOnTheLineWithoutGaps()
    {
        // Long lines in every direction over many tiles: each written pixel lies on
        // a line, and each line's pixels are one chain from end to end.
        QRandomGenerator rng(5);
        for (int i = 0; i < 40; ++i) {
            // bounded() leaves out its upper limit, so both ends lie inside the image and cutting
            // them to int gives their pixels.
            const QLineF line(rng.bounded(600.0), rng.bounded(400.0), rng.bounded(600.0), rng.bounded(400.0));
            QImage image = blank(600, 400);
            EdgeRaster raster;
            raster.begin(&image);
            raster.add(&line, 1, red);
            raster.finish();
            const QPoint from(int(line.x1()), int(line.y1()));
            int written = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    if ((image.pixel(x, y) & 0xffffff) != red)
                        continue;
                    ++written;
                    // Distances are taken from the pixel's centre, hence the 0.5; the number in
                    // the message is the index of the failing line.
                    QVERIFY2(distanceToSegment(QPointF(x + 0.5, y + 0.5), line) < 1.0, qPrintable(QString::number(i)));
                }
            QCOMPARE(image.pixel(from) & 0xffffff, red);
            QCOMPARE(image.pixel(QPoint(int(line.x2()), int(line.y2()))) & 0xffffff, red);
            QCOMPARE(chainFrom(image, from), written); // one chain: no gap at a tile's border
            // One pixel for each step along the longer axis, plus the ends: from x = 0.9 to 101.3,
            // dx is 100.4 and columns 0 to 101 make 102 pixels, within 102.4. A line drawn thicker
            // would exceed this.
            QVERIFY(written <= std::max(std::abs(line.dx()), std::abs(line.dy())) + 2);
        }
    }

    void laterLinesCoverEarlierOnes()
    {
        QImage image = blank(300, 300);
        EdgeRaster raster;
        raster.begin(&image);
        const QLineF across(0.5, 150.5, 299.5, 150.5), down(150.5, 0.5, 150.5, 299.5);
        raster.add(&across, 1, red);
        raster.add(&down, 1, blue);
        raster.finish();
        // Both lines cross this pixel, and the one added last must show.
        QCOMPARE(image.pixel(150, 150) & 0xffffff, blue);
        QCOMPARE(image.pixel(10, 150) & 0xffffff, red);
    }

    // A frame of many crossing lines (written on several threads) gives the
    // picture of the same lines written a few at a time, one after another.
    void aFrameOfManyLinesIsTheSameAsItsLinesInTurn()
    {
        QRandomGenerator rng(11);
        std::vector<QLineF> lines;
        std::vector<QRgb> colors;
        for (int i = 0; i < 4000; ++i) {
            // Ends reach up to 50 pixels beyond each border, so many of the lines have to be cut.
            lines.emplace_back(rng.bounded(700.0) - 50, rng.bounded(500.0) - 50, rng.bounded(700.0) - 50, rng.bounded(500.0) - 50);
            colors.push_back(QRgb(rng.generate() & 0xffffff));
        }
        QImage together = blank(600, 400);
        QImage inTurn = blank(600, 400);
        EdgeRaster raster;
        raster.begin(&together);
        for (std::size_t i = 0; i < lines.size(); ++i)
            raster.add(&lines[i], 1, colors[i]);
        raster.finish();
        // 40 frames of 100 lines into one image, so begin() must keep what is already drawn. The
        // inner loop has no check of its own against the end: the number of lines must stay a
        // multiple of 100.
        for (std::size_t from = 0; from < lines.size(); from += 100) {
            raster.begin(&inTurn);
            for (std::size_t i = from; i < from + 100; ++i)
                raster.add(&lines[i], 1, colors[i]);
            raster.finish();
        }
        QCOMPARE(together, inTurn);
    }

    void brokenLinesAndOtherImagesAreLeftAlone()
    {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        constexpr double inf = std::numeric_limits<double>::infinity();
        // The second line starts inside the image, yet not even its finite part may be drawn.
        const QLineF lines[] = {{nan, 1, 5, 5}, {0, 0, inf, 3}, {-inf, -inf, inf, inf}};
        QImage image = blank(50, 50);
        EdgeRaster raster;
        raster.begin(&image);
        raster.add(lines, 3, red);
        raster.finish();
        QCOMPARE(image, blank(50, 50));
        QImage grey(50, 50, QImage::Format_Grayscale8); // not 32 bits a pixel: nothing written
        grey.fill(0);
        raster.begin(&grey);
        raster.add(lines, 1, red);
        raster.finish();
        QCOMPARE(grey.pixel(0, 0), QColor(Qt::black).rgb());
    }
};

QTEST_GUILESS_MAIN(EdgeRasterTest)
#include "edge_raster_test.moc"
