// The 3 × 3 matrix against QTransform, whose row-vector convention (p' = p · M, translation in
// m31, m32, A * B applying A first) is ours: products, inverses, points, rectangles and the
// square-to-quadrilateral mapping, plus the named matrices' edge cases and the record round trips.
#include "Compat/Graphics/Matrix2D.h"

#include <QPolygonF>
#include <QTransform>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>
#include <numbers>

namespace {

QTransform ToQ(const TMatrix& m) { return QTransform(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33); }

// The nine elements go across one to one in row order, which is also the order of QTransform's
// constructor, so any mismatch reported later comes from the matrix arithmetic and not from a
// transposition here.
void ExpectNear(const TMatrix& m, const QTransform& q, double eps = 1e-9)
{
    const double ours[9] = {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33};
    const double theirs[9] = {q.m11(), q.m12(), q.m13(), q.m21(), q.m22(), q.m23(), q.m31(), q.m32(), q.m33()};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(ours[i], theirs[i], eps * std::max(1.0, std::abs(theirs[i]))) << "element " << i;
}

// Every sample must be invertible, because the inverse test asserts it for each one. The last
// sample has a non-zero m13, m23 and an m33 of 1.5, so products and inverses exercise the full 3 ×
// 3 arithmetic and not only the affine part.
const TMatrix Samples[] = {
    TMatrix::Identity(),
    TMatrix::Rotate(0.3),
    TMatrix::Zoom(2, -3),
    TMatrix::Shear(0.5, -0.25),
    TMatrix::ShearX(0.7),
    TMatrix::ShearY(-1.5),
    TMatrix::Move(10, -20),
    TMatrix::FlipH(),
    TMatrix::FlipV(),
    TMatrix::Create(1, 0.2, 0.001, 0.3, 2, -0.002, 5, 7, 1.5),
};

TEST(Matrix2D, ProductsAndInversesAgreeWithQTransform)
{
    // All 100 ordered pairs are tried, because the product is not commutative and both orders must
    // agree.
    for (const TMatrix& a : Samples)
        for (const TMatrix& b : Samples) {
            ExpectNear(a * b, ToQ(a) * ToQ(b));
            EXPECT_NEAR((a * b).Determinant(), (ToQ(a) * ToQ(b)).determinant(), 1e-9);
        }
    for (const TMatrix& a : Samples) {
        bool invertible = false;
        const QTransform qi = ToQ(a).inverted(&invertible);
        ASSERT_TRUE(invertible);
        ExpectNear(a.Invert(), qi);
        // QTransform's default constructor is the identity, so this checks that a matrix times its
        // inverse gives the identity.
        ExpectNear(a * a.Invert(), QTransform());
    }
    // A number multiplies as Zoom(d, d).
    ExpectNear(Samples[1] * 2.0, ToQ(Samples[1]) * QTransform::fromScale(2, 2));
}

TEST(Matrix2D, PointsAndRectanglesThroughMatrices)
{
    const TPoint points[] = {{0, 0}, {3, 4}, {-7, 11}, {100, -250}};
    for (const TMatrix& m : Samples)
        for (const TPoint& p : points) {
            const QPointF q = ToQ(m).map(QPointF(p.X, p.Y));
            const TPoint ours = p * m;
            // Qt maps to doubles, so both coordinates are rounded with RoundToInt. This shows that
            // p * m rounds its result rather than truncating it.
            EXPECT_EQ(ours.X, RoundToInt(q.x()));
            EXPECT_EQ(ours.Y, RoundToInt(q.y()));
            const TRect r{p.X, p.Y, p.X + 9, p.Y + 5};
            const TRect rm = r * m;
            const QPointF br = ToQ(m).map(QPointF(r.Right, r.Bottom));
            // Only the mapped top-left X and the mapped bottom-right corner are checked, each
            // corner taken through the matrix on its own.
            EXPECT_EQ(rm.Left, ours.X);
            EXPECT_EQ(rm.Right, RoundToInt(br.x()));
            EXPECT_EQ(rm.Bottom, RoundToInt(br.y()));
        }
    // The Part's cases: translation; half to even as TPointF; a weight of 2 halves; rotation.
    EXPECT_EQ((TPoint{3, 4} * TMatrix::Move(10, 20)), (TPoint{13, 24}));
    EXPECT_EQ((TPointF{2.5f, 0} * TMatrix::Identity()), (TPointF{2, 0}));
    EXPECT_EQ((TPointF{3.5f, -1.5f} * TMatrix::Identity()), (TPointF{4, -2}));
    TMatrix half = TMatrix::Identity();
    // m33 is the weight that each mapped point is divided by, so (10, 7) becomes (5, 3.5) before
    // rounding.
    half.m33 = 2;
    EXPECT_EQ((TPoint{10, 7} * half), (TPoint{5, 4})); // 3.5 rounds to the even 4
    // A quarter turn sends (1, 0) to (cos, sin). The tiny cosine left over by floating point
    // rounds away to 0.
    EXPECT_EQ((TPoint{1, 0} * TMatrix::Rotate(std::numbers::pi / 2)), (TPoint{0, 1}));
    // A weight of 0 gives the origin.
    TMatrix zeroWeight = TMatrix::Identity();
    zeroWeight.m33 = 0;
    EXPECT_EQ((TPoint{5, 5} * zeroWeight), (TPoint{0, 0}));
    // Moved by 1, the corners 1.5, 2.5, 3.5 and 4.5 round half to even to 2, 2, 4 and 4.
    EXPECT_EQ((TRectF{0.5f, 1.5f, 2.5f, 3.5f} * TMatrix::Move(1, 1)), (TRectF{2, 2, 4, 4}));
}

TEST(Matrix2D, InvertEdgeCases)
{
    // Plain equality works here because 0.5 and 0.25 are exact in binary.
    EXPECT_EQ(TMatrix::Zoom(2, 4).Invert(), TMatrix::Zoom(0.5, 0.25));
    const TMatrix zero = TMatrix::Create(0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(zero.Invert(), zero);
    // A singular matrix gives its adjugate (factor 1); MatrixInverse says it is none.
    const TMatrix singular = TMatrix::Create(1, 2, 0, 2, 4, 0, 0, 0, 1);
    TMatrix inverse;
    // det starts at 1, so reading 0 afterwards proves that MatrixInverse writes it even when it
    // fails.
    double det = 1;
    EXPECT_FALSE(MatrixInverse(singular, inverse, det));
    EXPECT_EQ(det, 0);
    EXPECT_EQ(singular.Invert(), inverse);
    // For this matrix the cofactors give the adjugate [[4, -2, 0], [-2, 1, 0], [0, 0, 0]]. Its
    // last element is 1·4 − 2·2 = 0.
    EXPECT_EQ(singular.Invert(), TMatrix::Create(4, -2, 0, -2, 1, 0, 0, 0, 0));
}

TEST(Matrix2D, ProjectiveAgreesWithQuadToQuad)
{
    const TRect src{10, 20, 110, 70};
    const QPolygonF srcQuad({QPointF(10, 20), QPointF(110, 20), QPointF(110, 70), QPointF(10, 70)});
    // The quads are a rectangle that only translates the source by (-10, -20), a general
    // quadrilateral, a non-parallelogram and a trapezoid.
    const std::vector<std::array<TFloatPoint, 4>> quads = {
        {{{0, 0}, {100, 0}, {100, 50}, {0, 50}}},
        {{{5, 5}, {200, 20}, {180, 160}, {-10, 120}}},
        {{{0, 0}, {50, 10}, {60, 60}, {10, 40}}},
        {{{30, 0}, {60, 0}, {90, 40}, {0, 40}}},
    };
    for (const auto& q : quads) {
        // The corners are taken in the same order as srcQuad: top-left, top-right, bottom-right,
        // bottom-left.
        const TMatrix m = TMatrix::Projective(q[0], q[1], q[2], q[3], src);
        QTransform expected;
        const QPolygonF dst({QPointF(q[0].X, q[0].Y), QPointF(q[1].X, q[1].Y), QPointF(q[2].X, q[2].Y),
                             QPointF(q[3].X, q[3].Y)});
        ASSERT_TRUE(QTransform::quadToQuad(srcQuad, dst, expected));
        for (const QPointF& p : {QPointF(10, 20), QPointF(110, 70), QPointF(60, 45), QPointF(33, 61)}) {
            const QPointF theirs = expected.map(p);
            // The point is mapped by hand in the row-vector convention and divided by the weight
            // w. This keeps the rounding of p * m from hiding small errors.
            const double x = p.x() * m.m11 + p.y() * m.m21 + m.m31, y = p.x() * m.m12 + p.y() * m.m22 + m.m32;
            const double w = p.x() * m.m13 + p.y() * m.m23 + m.m33;
            EXPECT_NEAR(x / w, theirs.x(), 1e-6);
            EXPECT_NEAR(y / w, theirs.y(), 1e-6);
        }
    }
    // Onto its own corners: every corner maps onto itself.
    const TMatrix self = TMatrix::Projective({10, 20}, {110, 20}, {110, 70}, {10, 70}, src);
    for (const TPoint& p : {TPoint{10, 20}, TPoint{110, 20}, TPoint{110, 70}, TPoint{10, 70}})
        EXPECT_EQ(p * self, p);
    // An empty source rectangle: the all-zero matrix.
    EXPECT_EQ(TMatrix::Projective({0, 0}, {1, 0}, {1, 1}, {0, 1}, TRect{5, 5, 5, 9}),
              TMatrix::Create(0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(Matrix2D, TransformRecordsRoundTrip)
{
    // The projective column (0.25, 0.5, 3) is deliberately not the identity's, so its loss in the
    // conversions below is visible.
    const TMatrix m = TMatrix::Create(1.5, -0.5, 0.25, 0.75, 2, 0.5, 10, -20, 3);
    const TXForm x = MatrixToXForm(m);
    // Every value is exact as a float, so the float fields can be compared with plain equality.
    EXPECT_EQ(x.eM11, 1.5f);
    EXPECT_EQ(x.eM12, -0.5f);
    EXPECT_EQ(x.eM21, 0.75f);
    EXPECT_EQ(x.eM22, 2.0f);
    EXPECT_EQ(x.eDx, 10.0f);
    EXPECT_EQ(x.eDy, -20.0f);
    // Into a matrix: the projective column becomes the identity's.
    EXPECT_EQ(XFormToMatrix(x), TMatrix::Create(1.5, -0.5, 0, 0.75, 2, 0, 10, -20, 1));
    const TAffineTransform a = MatrixToAffine(m);
    EXPECT_EQ(MatrixFromAffine(a), TMatrix::Create(1.5, -0.5, 0, 0.75, 2, 0, 10, -20, 1));
    // The translation m31 survives the round trip through the affine record.
    EXPECT_EQ(MatrixToAffine(MatrixFromAffine(a)).m31, 10);
    // Conversions to points take the translation.
    EXPECT_EQ(MatrixTranslationPartRounded(TMatrix::Move(2.5, 3.5)), (TPoint{2, 4}));
    EXPECT_EQ(MatrixTranslationPart(TMatrix::Move(2.5, 3.5)), (TFloatPoint{2.5, 3.5}));
    EXPECT_EQ(TMatrix::Move(TPoint{4, 5}), TMatrix::Move(4, 5));
}

} // namespace
