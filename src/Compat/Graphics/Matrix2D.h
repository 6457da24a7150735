// The 3 × 3 matrix of 2-D transformations (affine and projective), the Windows-style transform
// records, the double-precision point and rectangle and the functions on them. Value functions
// without state; any thread may call them.
#pragma once

#include "Compat/Graphics/GraphicsTypes.h"

#include <cstdint>

// Points and rectangles. The integer forms and the single-precision point are the drawing
// layer's (TPoint, TPointF, TRect); TFloatPoint and TFloatRect are the double-precision ones.
struct TFloatPoint {
    double X = 0;
    double Y = 0;
    friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

struct TFloatRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

// Nine doubles in rows. Points are row vectors (x, y, 1) multiplied from the left, so the
// translation sits in m31, m32 and the projective column is m13, m23, m33.
struct TMatrix {
    double m11 = 1, m12 = 0, m13 = 0;
    double m21 = 0, m22 = 1, m23 = 0;
    double m31 = 0, m32 = 0, m33 = 1;
    friend bool operator==(const TMatrix&, const TMatrix&) = default;

    // The named matrices: every element not named is the identity's.
    static TMatrix Create(double a11, double a12, double a13, double a21, double a22, double a23, double a31,
                          double a32, double a33);
    static TMatrix Identity() { return TMatrix{}; }
    static TMatrix Rotate(double angleRadians);     // m11 = cos, m12 = sin, m21 = −sin, m22 = cos
    static TMatrix Zoom(double x, double y);        // m11 = x, m22 = y
    static TMatrix Shear(double x, double y);       // m12 = x, m21 = y
    static TMatrix ShearX(double x);                // m21 = x
    static TMatrix ShearY(double y);                // m12 = y
    static TMatrix Move(double x, double y);        // m31 = x, m32 = y
    static TMatrix Move(const TPoint& p) { return Move(p.X, p.Y); }
    static TMatrix Move(const TPointF& p) { return Move(p.X, p.Y); }
    static TMatrix FlipV();                         // m22 = −1
    static TMatrix FlipH();                         // m11 = −1
    // Maps the integer rectangle onto the quadrilateral of the four corners (see
    // ProjectiveMatrix): an empty rectangle or a degenerate quadrilateral gives all zeros.
    static TMatrix Projective(const TFloatPoint& topLeft, const TFloatPoint& topRight,
                              const TFloatPoint& bottomRight, const TFloatPoint& bottomLeft, const TRect& srcRect);

    double Determinant() const;
    // The adjugate times 1/determinant; a singular matrix (determinant exactly 0) gives its
    // adjugate, which is no inverse. Code that must know calls MatrixInverse.
    TMatrix Invert() const;
};

// The matrix of the device context's world transforms and arcs: the same type.
using T2DMatrix = TMatrix;

// The Windows world-transform record (six singles).
struct TXForm {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

// The six doubles of an affine transform, in the matrix's order m11, m12, m21, m22, m31, m32.
struct TAffineTransform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, m31 = 0, m32 = 0;
};

// A 16.16 fixed-point value: integer part in the high 16 bits, fraction × 65536 in the low ones.
using TFixed = int32_t;

// The glyph matrix of four fixed values.
struct TMat2 {
    TFixed eM11 = 0x10000, eM12 = 0, eM21 = 0, eM22 = 0x10000;
};

// Rounds to the nearest integer, halves to the even neighbour. Values beyond the 32-bit range
// saturate and NaN gives 0, so no caller converts an out-of-range double (undefined in C++).
int32_t RoundToInt(double value);

TMatrix MatrixIdentity();
TMatrix TranslationMatrix(const TPoint& p);
TMatrix TranslationMatrix(const TPointF& p);
TMatrix TranslationMatrixF(const TFloatPoint& p);
TMatrix TranslationMatrixXY(double x, double y);
TMatrix ScalingMatrix(double sx, double sy);
TMatrix UniformScalingMatrix(double s);
TMatrix RotationMatrix(double angleRadians);
TMatrix SkewMatrix(double a, double b);
TMatrix SkewXMatrix(double v);
TMatrix SkewYMatrix(double v);
TMatrix FlipHorizontalMatrix();
TMatrix FlipVerticalMatrix();
TMatrix MakeMatrix(double m11, double m12, double m13, double m21, double m22, double m23,
                   double m31, double m32, double m33);

// A × B: applying the product to a point applies A first, then B.
TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b);
TMatrix MatrixScaled(const TMatrix& m, double s);
double MatrixDeterminant(const TMatrix& m);
// The inverse (adjugate over determinant) and the determinant. A singular matrix (determinant 0,
// or an inverse that does not fit in doubles) answers false: `inverse` then holds the adjugate,
// which is no inverse, and the caller must not use it as one.
[[nodiscard]] bool MatrixInverse(const TMatrix& m, TMatrix& inverse, double& determinant);
bool MatrixSameValue(const TMatrix& a, const TMatrix& b);

TFloatPoint MatrixTranslationPart(const TMatrix& m);
TPoint MatrixTranslationPartRounded(const TMatrix& m);
TPointF MatrixTranslationPartF(const TMatrix& m); // rounded to whole numbers, as singles

TXForm MatrixToXForm(const TMatrix& m);
TMatrix XFormToMatrix(const TXForm& x);
TAffineTransform MatrixToAffine(const TMatrix& m);
TMatrix MatrixFromAffine(const TAffineTransform& a);
TMat2 MatrixToMat2(const TMatrix& m);
TMatrix Mat2ToMatrix(const TMat2& m);
TFixed FloatToFixed(double value);
double FixedToFloat(TFixed value);

// Divides by the projective weight and rounds; a weight of 0 gives (0, 0).
TPoint TransformPoint(const TPoint& p, const TMatrix& m);
// The affine part only (no division by the weight), rounded to whole numbers.
TPointF TransformPointF(const TPointF& p, const TMatrix& m);
// Top-left and bottom-right corners each through TransformPoint; not normalised.
TRect TransformRect(const TRect& r, const TMatrix& m);
// Maps the rectangle's corners (Left, Top), (Right, Top), (Right, Bottom), (Left, Bottom) onto
// p[0]..p[3]. A degenerate quadrilateral or an empty rectangle gives the all-zero matrix.
TMatrix ProjectiveMatrix(const TRect& r, const TFloatPoint p[4]);

TFloatPoint PointToPointF(const TPoint& p);
TFloatPoint MakePointF(double x, double y);
TFloatRect MakeRectF(double left, double top, double right, double bottom);

// The products of the row-vector convention: A * B applies A first, then B; a number d is
// Zoom(d, d); a point or rectangle is multiplied from the left (see TransformPoint,
// TransformPointF, TransformRect).
TMatrix operator*(const TMatrix& a, const TMatrix& b);
TMatrix operator*(const TMatrix& a, double d);
TPoint operator*(const TPoint& p, const TMatrix& m);
TPointF operator*(const TPointF& p, const TMatrix& m);
TRect operator*(const TRect& r, const TMatrix& m);
// Top-left and bottom-right each as a TPointF: whole numbers.
TRectF operator*(const TRectF& r, const TMatrix& m);
