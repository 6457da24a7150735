/*
 * Provides 3×3 double matrices for 2D transforms in row-vector form: a point (x, y, 1) is
 * multiplied on the left, so translation sits in m31 and m32, and MatrixMultiply(a, b) applies a
 * first, then b. The builders start from a default TMatrix and set only their own entries. The
 * TMatrix statics and operators forward to the free functions, and the converters move between
 * TMatrix and the XForm, affine and Mat2 types and 16.16 fixed values. Every integer or rounded
 * result passes through RoundToInt.
 */
#include "Compat/Graphics/Matrix2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Rounds to the nearest int32_t: NaN gives 0, and anything beyond the range, infinities included,
// saturates at the limits. So 2.5 → 2, 3.5 → 4, -2.5 → -2, and 1e12 → 2147483647.
int32_t RoundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const double r = std::nearbyint(value);
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

TMatrix MatrixIdentity() { return TMatrix{}; }

TMatrix TranslationMatrixXY(double x, double y)
{
    TMatrix m;
    m.m31 = x;
    m.m32 = y;
    return m;
}

TMatrix TranslationMatrix(const TPoint& p) { return TranslationMatrixXY(p.X, p.Y); }
TMatrix TranslationMatrix(const TPointF& p) { return TranslationMatrixXY(p.X, p.Y); }
TMatrix TranslationMatrixF(const TFloatPoint& p) { return TranslationMatrixXY(p.X, p.Y); }

TMatrix ScalingMatrix(double sx, double sy)
{
    TMatrix m;
    m.m11 = sx;
    m.m22 = sy;
    return m;
}

TMatrix UniformScalingMatrix(double s) { return ScalingMatrix(s, s); }

// With row vectors the linear part sends (1, 0) to (cos, sin) and (0, 1) to (-sin, cos), so a
// positive angle turns the x axis towards the y axis.
TMatrix RotationMatrix(double angleRadians)
{
    TMatrix m;
    const double c = std::cos(angleRadians), s = std::sin(angleRadians);
    m.m11 = c;
    m.m12 = s;
    m.m21 = -s;
    m.m22 = c;
    return m;
}

// a lands in m12, which adds a·x to y, and b lands in m21, which adds b·y to x; SkewXMatrix
// therefore sets only m21 and SkewYMatrix only m12.
TMatrix SkewMatrix(double a, double b)
{
    TMatrix m;
    m.m12 = a;
    m.m21 = b;
    return m;
}

TMatrix SkewXMatrix(double v) { return SkewMatrix(0, v); }
TMatrix SkewYMatrix(double v) { return SkewMatrix(v, 0); }
TMatrix FlipHorizontalMatrix() { return ScalingMatrix(-1, 1); }
TMatrix FlipVerticalMatrix() { return ScalingMatrix(1, -1); }

TMatrix MakeMatrix(double m11, double m12, double m13, double m21, double m22, double m23,
                   double m31, double m32, double m33)
{
    return TMatrix{m11, m12, m13, m21, m22, m23, m31, m32, m33};
}

// A plain row-by-column product; because points are row vectors, p·(a·b) equals (p·a)·b, so the
// result transforms by a and then by b.
TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b)
{
    TMatrix r;
    r.m11 = a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31;
    r.m12 = a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32;
    r.m13 = a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33;
    r.m21 = a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31;
    r.m22 = a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32;
    r.m23 = a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33;
    r.m31 = a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31;
    r.m32 = a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32;
    r.m33 = a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33;
    return r;
}

TMatrix MatrixScaled(const TMatrix& m, double s) { return MatrixMultiply(m, UniformScalingMatrix(s)); }

double MatrixDeterminant(const TMatrix& m)
{
    return m.m11 * (m.m22 * m.m33 - m.m23 * m.m32) - m.m12 * (m.m21 * m.m33 - m.m23 * m.m31) +
           m.m13 * (m.m21 * m.m32 - m.m22 * m.m31);
}

// Builds the adjugate first, then divides it by the determinant. diag(2, 4, 1) gives adjugate
// diag(4, 2, 8), determinant 8 and inverse diag(0.5, 0.25, 1). On false, inverse holds the
// adjugate and determinant holds the computed value, which Invert relies on.
bool MatrixInverse(const TMatrix& m, TMatrix& inverse, double& determinant)
{
    TMatrix adj;
    adj.m11 = m.m22 * m.m33 - m.m23 * m.m32;
    adj.m12 = m.m13 * m.m32 - m.m12 * m.m33;
    adj.m13 = m.m12 * m.m23 - m.m13 * m.m22;
    adj.m21 = m.m23 * m.m31 - m.m21 * m.m33;
    adj.m22 = m.m11 * m.m33 - m.m13 * m.m31;
    adj.m23 = m.m13 * m.m21 - m.m11 * m.m23;
    adj.m31 = m.m21 * m.m32 - m.m22 * m.m31;
    adj.m32 = m.m12 * m.m31 - m.m11 * m.m32;
    adj.m33 = m.m11 * m.m22 - m.m12 * m.m21;
    determinant = MatrixDeterminant(m);
    if (determinant == 0 || !std::isfinite(determinant)) {
        inverse = adj;
        return false;
    }
    double* out = &inverse.m11;
    const double* in = &adj.m11;
    // An entry that overflows on division (a tiny but non-zero determinant) also reports failure,
    // and the partly written inverse is replaced by the adjugate.
    for (int i = 0; i < 9; ++i) {
        out[i] = in[i] / determinant;
        if (!std::isfinite(out[i])) {
            inverse = adj;
            return false;
        }
    }
    return true;
}

bool MatrixSameValue(const TMatrix& a, const TMatrix& b)
{
    const double* pa = &a.m11;
    const double* pb = &b.m11;
    for (int i = 0; i < 9; ++i) {
        // Each entry may differ by 1e-12 of the smaller magnitude, but the allowance is never
        // below 1e-12 absolute: 1e6 and 1e6 + 1e-7 match (tolerance 1e-6), while 0 and 2e-12 do
        // not. The negated <= makes any NaN a mismatch.
        const double tolerance = std::max(std::min(std::abs(pa[i]), std::abs(pb[i])) * 1E-12, 1E-12);
        if (!(std::abs(pa[i] - pb[i]) <= tolerance))
            return false;
    }
    return true;
}

TFloatPoint MatrixTranslationPart(const TMatrix& m) { return {m.m31, m.m32}; }
TPoint MatrixTranslationPartRounded(const TMatrix& m) { return {RoundToInt(m.m31), RoundToInt(m.m32)}; }
// Unlike MatrixTranslationPart, the offsets are rounded to whole numbers before becoming floats.
TPointF MatrixTranslationPartF(const TMatrix& m)
{
    return {float(RoundToInt(m.m31)), float(RoundToInt(m.m32))};
}

// Keeps only the six affine entries, narrowed to float; XFormToMatrix restores the third column as
// 0, 0, 1.
TXForm MatrixToXForm(const TMatrix& m)
{
    return {float(m.m11), float(m.m12), float(m.m21), float(m.m22), float(m.m31), float(m.m32)};
}

TMatrix XFormToMatrix(const TXForm& x)
{
    return MakeMatrix(x.eM11, x.eM12, 0, x.eM21, x.eM22, 0, x.eDx, x.eDy, 1);
}

TAffineTransform MatrixToAffine(const TMatrix& m) { return {m.m11, m.m12, m.m21, m.m22, m.m31, m.m32}; }

TMatrix MatrixFromAffine(const TAffineTransform& a)
{
    return MakeMatrix(a.m11, a.m12, 0, a.m21, a.m22, 0, a.m31, a.m32, 1);
}

// For example, 1.5 gives whole 1 and fraction 32768, so 0x00018000. -1.5 gives whole -1 and
// fraction -32768, and the unsigned sum wraps to 0xFFFE8000.
TFixed FloatToFixed(double value)
{
    // Integer part truncated into the high half, the fraction's 65536ths rounded into the low half.
    const double whole = std::trunc(value);
    const int32_t fraction = RoundToInt((value - whole) * 65536.0);
    const uint32_t high = uint32_t(int32_t(RoundToInt(whole))) << 16;
    return TFixed(high + uint32_t(fraction));
}

double FixedToFloat(TFixed value)
{
    // The high half is read signed and the low half unsigned, so 0xFFFE8000 gives -2 + 32768/65536
    // = -1.5, undoing FloatToFixed.
    const int16_t high = int16_t(uint32_t(value) >> 16);
    const uint16_t low = uint16_t(uint32_t(value) & 0xFFFF);
    return high + low / 65536.0;
}

TMat2 MatrixToMat2(const TMatrix& m)
{
    return {FloatToFixed(m.m11), FloatToFixed(m.m12), FloatToFixed(m.m21), FloatToFixed(m.m22)};
}

TMatrix Mat2ToMatrix(const TMat2& m)
{
    TMatrix r;
    r.m11 = FixedToFloat(m.eM11);
    r.m12 = FixedToFloat(m.eM12);
    r.m21 = FixedToFloat(m.eM21);
    r.m22 = FixedToFloat(m.eM22);
    return r;
}

TPoint TransformPoint(const TPoint& p, const TMatrix& m)
{
    double x = p.X * m.m11 + p.Y * m.m21 + m.m31;
    double y = p.X * m.m12 + p.Y * m.m22 + m.m32;
    // w is the homogeneous coordinate. It divides x and y only when it is not 1, and a zero w
    // sends the point to the origin instead of dividing by zero.
    const double w = p.X * m.m13 + p.Y * m.m23 + m.m33;
    if (w == 0)
        return {0, 0};
    if (w != 1) {
        x /= w;
        y /= w;
    }
    return {RoundToInt(x), RoundToInt(y)};
}

// Uses only the affine entries, with no division by w, and rounds to whole numbers: a matrix whose
// translation is (0.4, 1.6) takes the origin to (0, 2).
TPointF TransformPointF(const TPointF& p, const TMatrix& m)
{
    const double x = double(p.X) * m.m11 + double(p.Y) * m.m21 + m.m31;
    const double y = double(p.X) * m.m12 + double(p.Y) * m.m22 + m.m32;
    return {float(RoundToInt(x)), float(RoundToInt(y))};
}

// Maps only the top-left and bottom-right corners and does not reorder them, so under
// FlipHorizontalMatrix a Left of 0 and Right of 10 come back as 0 and -10.
TRect TransformRect(const TRect& r, const TMatrix& m)
{
    const TPoint tl = TransformPoint({r.Left, r.Top}, m);
    const TPoint br = TransformPoint({r.Right, r.Bottom}, m);
    return {tl.X, tl.Y, br.X, br.Y};
}

// Maps r onto the quadrilateral p[0]..p[3], taken as the images of r's top-left, top-right,
// bottom-right and bottom-left corners. r is first translated and scaled to the unit square, then
// q sends (0,0), (1,0), (1,1) and (0,1) to p[0], p[1], p[2] and p[3]. Check at (1, 0): x = (x1 -
// x0 + g·x1 + x0) / (1 + g) = x1.
TMatrix ProjectiveMatrix(const TRect& r, const TFloatPoint p[4])
{
    const TMatrix zero{0, 0, 0, 0, 0, 0, 0, 0, 0};
    const double width = double(r.Right) - r.Left, height = double(r.Bottom) - r.Top;
    if (width == 0 || height == 0)
        return zero;
    const double x0 = p[0].X, y0 = p[0].Y, x1 = p[1].X, y1 = p[1].Y;
    const double x2 = p[2].X, y2 = p[2].Y, x3 = p[3].X, y3 = p[3].Y;
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    // den is zero when p[1], p[2] and p[3] lie on one line; like an empty rectangle, that yields
    // the all-zero matrix.
    if (den == 0)
        return zero;
    // g and h are the perspective terms. For a parallelogram sx and sy are 0, so both vanish and q
    // is affine.
    const double g = (sx * dy2 - dx2 * sy) / den;
    const double h = (dx1 * sy - sx * dy1) / den;
    const TMatrix q = MakeMatrix(x1 - x0 + g * x1, y1 - y0 + g * y1, g,
                                 x3 - x0 + h * x3, y3 - y0 + h * y3, h,
                                 x0, y0, 1);
    return MatrixMultiply(MatrixMultiply(TranslationMatrixXY(-double(r.Left), -double(r.Top)),
                                         ScalingMatrix(1 / width, 1 / height)),
                          q);
}

TFloatPoint PointToPointF(const TPoint& p) { return {double(p.X), double(p.Y)}; }
TFloatPoint MakePointF(double x, double y) { return {x, y}; }
TFloatRect MakeRectF(double left, double top, double right, double bottom) { return {left, top, right, bottom}; }

// ---- the named matrices and operators ----

TMatrix TMatrix::Create(double a11, double a12, double a13, double a21, double a22, double a23, double a31,
                        double a32, double a33)
{
    return TMatrix{a11, a12, a13, a21, a22, a23, a31, a32, a33};
}

TMatrix TMatrix::Rotate(double angleRadians) { return RotationMatrix(angleRadians); }
TMatrix TMatrix::Zoom(double x, double y) { return ScalingMatrix(x, y); }
TMatrix TMatrix::Shear(double x, double y) { return SkewMatrix(x, y); }
TMatrix TMatrix::ShearX(double x) { return SkewMatrix(0, x); }
TMatrix TMatrix::ShearY(double y) { return SkewMatrix(y, 0); }
TMatrix TMatrix::Move(double x, double y) { return TranslationMatrixXY(x, y); }
TMatrix TMatrix::FlipV() { return ScalingMatrix(1, -1); }
TMatrix TMatrix::FlipH() { return ScalingMatrix(-1, 1); }

TMatrix TMatrix::Projective(const TFloatPoint& topLeft, const TFloatPoint& topRight, const TFloatPoint& bottomRight,
                            const TFloatPoint& bottomLeft, const TRect& srcRect)
{
    const TFloatPoint corners[4] = {topLeft, topRight, bottomRight, bottomLeft};
    return ProjectiveMatrix(srcRect, corners);
}

double TMatrix::Determinant() const { return MatrixDeterminant(*this); }

TMatrix TMatrix::Invert() const
{
    TMatrix inverse;
    double determinant = 0;
    if (MatrixInverse(*this, inverse, determinant))
        return inverse;
    // A singular matrix: the adjugate (factor 1). A determinant so small that its inverse
    // overflows still takes the factor, as the arithmetic gives it.
    if (determinant == 0 || !std::isfinite(determinant))
        return inverse;
    const double factor = 1 / determinant;
    double* e = &inverse.m11;
    for (int i = 0; i < 9; ++i)
        e[i] *= factor;
    return inverse;
}

TMatrix operator*(const TMatrix& a, const TMatrix& b) { return MatrixMultiply(a, b); }
TMatrix operator*(const TMatrix& a, double d) { return MatrixScaled(a, d); }
TPoint operator*(const TPoint& p, const TMatrix& m) { return TransformPoint(p, m); }
TPointF operator*(const TPointF& p, const TMatrix& m) { return TransformPointF(p, m); }
TRect operator*(const TRect& r, const TMatrix& m) { return TransformRect(r, m); }

TRectF operator*(const TRectF& r, const TMatrix& m)
{
    const TPointF tl = TPointF{r.Left, r.Top} * m;
    const TPointF br = TPointF{r.Right, r.Bottom} * m;
    return TRectF{tl.X, tl.Y, br.X, br.Y};
}
