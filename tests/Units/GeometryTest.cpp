/*
 * Checks the matrix and point helpers against Qt's QTransform and against hand-worked numbers.
 * ProjectiveMatrix is compared entry by entry with QTransform::quadToQuad. Inverse, multiply, the
 * point and rectangle transforms, record and fixed-point conversions, and the integer helpers are
 * checked against expected values. ToQt copies a TMatrix into a QTransform so Qt can serve as the
 * reference. Degenerate inputs are covered as well: empty rectangles, collinear quads, zero or
 * tiny weights, singular matrices and coordinates at the ends of the 32-bit range.
 */
#include "Units/Geometry.h"

#include <QPolygonF>
#include <QTransform>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Copies the nine entries in row order. MakeMatrix takes them in the same order, as the
// determinant worked in InverseReportsSingularMatrix shows.
QTransform ToQt(const TMatrix& m)
{
    // QTransform uses the same row-vector convention: (x, y, 1) times the matrix.
    return QTransform(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33);
}

TEST(GeometryTest, ProjectiveMatrixAgreesWithQtQuadToQuad)
{
    // The quad's corners are listed top-left, top-right, bottom-right, bottom-left, the same order
    // in which the rectangle's corners are put into the "from" polygon below.
    struct {
        TRect Rect;
        TFloatPoint Quad[4];
    } rows[] = {
        {{0, 0, 100, 100}, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},          // itself
        {{10, 20, 110, 70}, {{5, 5}, {205, 15}, {190, 160}, {-10, 140}}},      // general quad
        {{0, 0, 1920, 1080}, {{100, 50}, {1800, 0}, {1900, 1000}, {0, 1080}}}, // keystone
        {{-50, -50, 50, 50}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},            // plain scale
        {{0, 0, 640, 480}, {{300, 0}, {640, 240}, {340, 480}, {0, 240}}},      // rotated square
        {{0, 0, 200, 100}, {{0, 0}, {200, 0}, {150, 100}, {50, 100}}},         // trapezoid
    };
    for (const auto& row : rows) {
        const TMatrix m = ProjectiveMatrix(row.Rect, row.Quad);
        const TRect& r = row.Rect;
        QPolygonF from, to;
        from << QPointF(r.Left, r.Top) << QPointF(r.Right, r.Top) << QPointF(r.Right, r.Bottom)
             << QPointF(r.Left, r.Bottom);
        for (const TFloatPoint& p : row.Quad)
            to << QPointF(p.X, p.Y);
        QTransform qt;
        // quadToQuad answers false when no mapping exists, so every row must be non-degenerate.
        ASSERT_TRUE(QTransform::quadToQuad(from, to, qt));
        // Both are defined up to a common factor: compare after normalising by m33.
        const QTransform ours = ToQt(m);
        const double a[9] = {ours.m11(), ours.m12(), ours.m13(), ours.m21(), ours.m22(),
                             ours.m23(), ours.m31(), ours.m32(), ours.m33()};
        const double b[9] = {qt.m11(), qt.m12(), qt.m13(), qt.m21(), qt.m22(),
                             qt.m23(), qt.m31(), qt.m32(), qt.m33()};
        // The tolerance is 1e-9 times (1 + |entry|): nearly absolute for entries near 0, relative
        // for large ones such as the 1920-pixel translations. Entry 8 compares 1 with 1 after the
        // division.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(a[i] / a[8], b[i] / b[8], 1e-9 * (1 + std::abs(b[i] / b[8]))) << "entry " << i;
        // Inner points land where Qt puts them, after the homogeneous division and rounding.
        for (const QPointF& p : {QPointF(r.Left + r.Width() / 3, r.Top + r.Height() / 4),
                                 QPointF(r.Left + r.Width() / 2, r.Top + r.Height() / 2)}) {
            // TransformPoint rounds to whole pixels, so its result may differ from Qt's exact
            // mapping by at most half a pixel; the extra 1e-9 absorbs float error at exact halves.
            const TPoint got = TransformPoint({int(p.x()), int(p.y())}, m);
            const QPointF want = qt.map(p);
            EXPECT_NEAR(got.X, want.x(), 0.5 + 1e-9);
            EXPECT_NEAR(got.Y, want.y(), 0.5 + 1e-9);
        }
    }
}

TEST(GeometryTest, ProjectiveMatrixMapsOwnCornersOntoThemselves)
{
    const TRect r{10, 20, 310, 220};
    const TFloatPoint corners[4] = {{10, 20}, {310, 20}, {310, 220}, {10, 220}};
    // A rectangle mapped onto its own corners must give back each corner exactly after rounding,
    // not merely within half a pixel.
    const TMatrix m = ProjectiveMatrix(r, corners);
    for (const TFloatPoint& c : corners) {
        const TPoint p{int(c.X), int(c.Y)};
        EXPECT_EQ(TransformPoint(p, m), p);
    }
}

TEST(GeometryTest, DegenerateInputsAreGuarded)
{
    // An empty rectangle or a quadrilateral collapsed onto a line gives the zero matrix.
    const TFloatPoint quad[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const TMatrix zero{0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Left equals Right, so the width is 0; the next line makes the height 0 instead.
    EXPECT_EQ(ProjectiveMatrix(TRect{5, 5, 5, 50}, quad), zero);
    EXPECT_EQ(ProjectiveMatrix(TRect{5, 5, 50, 5}, quad), zero);
    const TFloatPoint line[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    // All four target corners lie on y = 0, so no projective mapping exists.
    EXPECT_EQ(ProjectiveMatrix(TRect{0, 0, 10, 10}, line), zero);

    // A weight of 0 for the point gives (0, 0); a weight near 0 saturates instead of overflowing.
    const TMatrix projective = MakeMatrix(1, 0, 1, 0, 1, 0, 5, 5, -3);
    // The weight is x·m13 + y·m23 + m33 = 3·1 + 7·0 − 3 = 0, so the point cannot be divided out.
    EXPECT_EQ(TransformPoint({3, 7}, projective), (TPoint{0, 0}));
    const TMatrix tiny = MakeMatrix(1e6, 0, 0, 0, 1e6, 0, 0, 0, 1e-12);
    // The weight is 1e-12, so x becomes 3·1e6 / 1e-12 = 3e18, far beyond int32. It clamps to
    // INT32_MAX, and y = −3e18 clamps to INT32_MIN.
    EXPECT_EQ(TransformPoint({3, -3}, tiny), (TPoint{INT32_MAX, INT32_MIN}));

    // Aspect fit into empty bounds answers the bounds; a segment of one point measures to it.
    EXPECT_EQ(AspectFitRect(16, 9, TRect{10, 10, 10, 40}), (TRect{10, 10, 10, 40}));
    // Zero-size bounds come back unchanged, with no division by the bounds' size.
    EXPECT_EQ(AspectFitRect(16, 9, TRect{0, 0, 0, 0}), (TRect{0, 0, 0, 0}));
    // A and B coincide, so the distance is simply |(3,4) − (0,0)| = 5.
    EXPECT_DOUBLE_EQ(DistanceToSegment({3, 4}, {0, 0}, {0, 0}), 5.0);
}

TEST(GeometryTest, InverseReportsSingularMatrix)
{
    // The third column is (0, 0, 1), so det = 2·3 − 1·1 = 5.
    const TMatrix m = MakeMatrix(2, 1, 0, 1, 3, 0, 4, -2, 1);
    TMatrix inv;
    double det = 0;
    ASSERT_TRUE(MatrixInverse(m, inv, det));
    EXPECT_DOUBLE_EQ(det, 5);
    EXPECT_TRUE(MatrixSameValue(MatrixMultiply(m, inv), MatrixIdentity()));
    bool invertible = false;
    const QTransform qinv = ToQt(m).inverted(&invertible);
    ASSERT_TRUE(invertible);
    // Only the translation row is compared with Qt's inverse; the linear part is covered by the
    // product with m above.
    EXPECT_NEAR(inv.m31, qinv.m31(), 1e-12);
    EXPECT_NEAR(inv.m32, qinv.m32(), 1e-12);

    // The second row is twice the first, so the determinant is exactly 0.
    const TMatrix singular = MakeMatrix(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_FALSE(MatrixInverse(singular, inv, det));
    EXPECT_EQ(det, 0);
    // Even when MatrixInverse answers false, inv receives the adjugate: its m11 is m22·m33 −
    // m23·m32 = 4·1 − 6·0.
    EXPECT_EQ(inv.m11, 4 * 1 - 6 * 0); // the adjugate, flagged as no inverse
    // A determinant that underflows the inverse is singular too.
    EXPECT_FALSE(MatrixInverse(UniformScalingMatrix(1e-200), inv, det));
}

TEST(GeometryTest, MultiplyAppliesFirstThenSecond)
{
    // The first argument is applied first: (0,0) is translated to (10,0), then rotated a quarter
    // turn to (0,10).
    const TMatrix m = MatrixMultiply(TranslationMatrixXY(10, 0), RotationMatrix(M_PI / 2));
    EXPECT_EQ(TransformPoint({0, 0}, m), (TPoint{0, 10}));
    // The translation comes before the scale: (5,0) + (1,2) = (6,2), times 3 = (18,6).
    EXPECT_EQ(TransformPoint({5, 0}, MatrixScaled(TranslationMatrix(TPoint{1, 2}), 3)), (TPoint{18, 6}));
    EXPECT_EQ(TransformPoint({7, 3}, FlipHorizontalMatrix()), (TPoint{-7, 3}));
    EXPECT_EQ(TransformPoint({7, 3}, FlipVerticalMatrix()), (TPoint{7, -3}));
    // With these factors, y gains x: (2, 3 + 2·1) = (2, 5).
    EXPECT_EQ(TransformPoint({2, 3}, SkewMatrix(1, 0)), (TPoint{2, 5}));
    // Both corners are mapped as they are, without reordering, so Right ends up at −10 while Left
    // stays 0.
    EXPECT_EQ(TransformRect({0, 0, 10, 20}, ScalingMatrix(-1, 2)), (TRect{0, 0, -10, 40}));
    // Rounding halves to even, in both point forms.
    EXPECT_EQ(TransformPoint({1, 3}, ScalingMatrix(2.5, 0.5)), (TPoint{2, 2}));
    // 2.5 rounds to 2 here too, not away from zero.
    EXPECT_EQ(TransformPointF({2.5f, 0}, MatrixIdentity()), (TPointF{2, 0}));
    // 0.5 rounds to 0 and 1.5 to 2; the next line gives −2.5 → −2 and 3.5 → 4.
    EXPECT_EQ(MatrixTranslationPartRounded(TranslationMatrixXY(0.5, 1.5)), (TPoint{0, 2}));
    EXPECT_EQ(MatrixTranslationPartF(TranslationMatrixXY(-2.5, 3.5)), (TPointF{-2, 4}));
    // An absolute difference of 1e-9 at a zero entry counts as different, yet 1e-7 on an entry of
    // 1e6 counts as the same: the allowed difference grows with the entries.
    EXPECT_FALSE(MatrixSameValue(MatrixIdentity(), TranslationMatrixXY(1e-9, 0)));
    EXPECT_TRUE(MatrixSameValue(ScalingMatrix(1e6, 1), ScalingMatrix(1e6 + 1e-7, 1)));
}

TEST(GeometryTest, RecordConversions)
{
    // Every entry is exact in float, so the round trip through the float XForm record is exact.
    const TMatrix m = MakeMatrix(1.5, -2, 0, 0.25, 3, 0, 10, -20, 1);
    EXPECT_EQ(XFormToMatrix(MatrixToXForm(m)), m);
    EXPECT_EQ(MatrixFromAffine(MatrixToAffine(m)), m);
    EXPECT_EQ(MatrixToXForm(m).eDy, -20.0f);
    struct {
        double Value;
        uint32_t Fixed;
    } fixed[] = {{1.0, 0x00010000}, {1.5, 0x00018000}, {-0.5, 0xFFFF8000}, {-1.25, 0xFFFEC000},
                 {2.0 / 3, 0x0000AAAB}, {0.0, 0}};
    for (const auto& f : fixed) {
        // Values are counted in steps of 1/65536. For 2/3 that is 43690.67 steps, and the expected
        // value shows it rounds to 43691 rather than truncating.
        EXPECT_EQ(uint32_t(FloatToFixed(f.Value)), f.Fixed) << f.Value;
        EXPECT_NEAR(FixedToFloat(TFixed(f.Fixed)), f.Value, 1.0 / 65536) << f.Value;
    }
    // Only the 2×2 linear part passes through the glyph matrix.
    const TMatrix back = Mat2ToMatrix(MatrixToMat2(m));
    EXPECT_EQ(back.m11, 1.5);
    EXPECT_EQ(back.m12, -2);
    EXPECT_EQ(back.m31, 0); // the glyph matrix has no translation
}

TEST(GeometryTest, PointsAndRectangles)
{
    // The 16:9 source fits by width. Its height is 1000·900/1600 = 562.5, the top is (1000 −
    // 562.5)/2 = 218.75, which rounds to 219, and the bottom is 219 + 562.5, which gives 781.
    EXPECT_EQ(AspectFitRect(1600, 900, {0, 0, 1000, 1000}), (TRect{0, 219, 1000, 781}));
    // A zero source dimension gives no aspect ratio, so the bounds are answered.
    EXPECT_EQ(AspectFitRect(0, 900, {0, 0, 1000, 1000}), (TRect{0, 0, 1000, 1000}));
    // A 3:4 source fits by height: the width is 600·3/4 = 450 and the left is 100 + (1000 − 450)/2
    // = 375.
    EXPECT_EQ(AspectFitRect(3, 4, {100, 0, 1100, 600}), (TRect{375, 0, 825, 600}));
    EXPECT_EQ(MoveRectInside({1900, 10, 2000, 60}, {1920, 0, 3840, 1080}), (TRect{1920, 10, 2020, 60}));
    // The rectangle is shifted left by 3900 − 3840 = 60 and up by 1100 − 1080 = 20, keeping its
    // size.
    EXPECT_EQ(MoveRectInside({3800, 1000, 3900, 1100}, {1920, 0, 3840, 1080}), (TRect{3740, 980, 3840, 1080}));
    // Larger than the bounds: ends aligned to the right and bottom edges.
    EXPECT_EQ(MoveRectInside({-10, -10, 300, 300}, {0, 0, 200, 200}), (TRect{-110, -110, 200, 200}));

    // The rectangle is half-open: Left and Top are inside, while Right (x = 10) and Bottom (y =
    // 10) are outside.
    EXPECT_TRUE(PtInRectF({0, 0, 10, 10}, {0, 0}));
    EXPECT_FALSE(PtInRectF({0, 0, 10, 10}, {10, 5}));
    EXPECT_FALSE(PtInRectF({0, 0, 10, 10}, {5, 10}));
    EXPECT_TRUE(PtFInRect({0, 0, 10, 10}, {9.99, 9.99}));
    EXPECT_FALSE(PtFInRect({0, 0, 10, 10}, {10, 0}));

    EXPECT_DOUBLE_EQ(PointDistance({1, 1}, {4, 5}), 5);
    // With A at the origin, (10,0) × (3,4) = 10·4 − 0·3 = 40.
    EXPECT_EQ(CrossProduct({0, 0}, {10, 0}, {3, 4}), 40);
    // 30 is (10,0)·(3,4): the vector from A to B dotted with the vector from B to C. The vector
    // from A to C would give 130.
    EXPECT_EQ(DotProduct({0, 0}, {10, 0}, {13, 4}), 30);
    EXPECT_DOUBLE_EQ(DistanceToSegment({5, 3}, {0, 0}, {10, 0}), 3);    // foot inside
    EXPECT_DOUBLE_EQ(DistanceToSegment({13, 4}, {0, 0}, {10, 0}), 5);   // beyond B
    EXPECT_DOUBLE_EQ(DistanceToSegment({-3, -4}, {0, 0}, {10, 0}), 5);  // before A
    // (4.5, 2.5) rounds half to even to (4, 2), which lies 2 above the segment.
    EXPECT_DOUBLE_EQ(DistanceToSegment({4.5, 2.5}, {0, 0}, {10, 0}), 2); // P rounded first
    EXPECT_EQ(PointRound(2.5, -1.5), (TPoint{2, -2}));
    // Coordinates at the ends of the 32-bit range: products need more than 64 bits.
    constexpr int32_t Lo = std::numeric_limits<int32_t>::min(), Hi = std::numeric_limits<int32_t>::max();
    // The true product is (2^32 − 1)², which is above the int64 range, so the result saturates to
    // int64 max; the next two lines saturate to int64 min the same way.
    EXPECT_EQ(CrossProduct({Lo, Lo}, {Hi, Lo}, {Lo, Hi}), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(CrossProduct({Lo, Lo}, {Lo, Hi}, {Hi, Lo}), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(DotProduct({Lo, 0}, {Hi, 0}, {Lo, 0}), std::numeric_limits<int64_t>::min());
    // The foot (0, Lo) lies inside the segment, so the distance is Hi − Lo = 2^32 − 1, computed
    // without overflow.
    EXPECT_DOUBLE_EQ(DistanceToSegment({0, double(Hi)}, {Lo, Lo}, {Hi, Lo}), double(Hi) - Lo);
    EXPECT_EQ(PointToPointF({3, -4}), (TFloatPoint{3, -4}));
}

} // namespace
