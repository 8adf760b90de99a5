/*
 * Builds 4x4 matrices and sends points and directions through them, with vectors as rows on the
 * left, so a translation sits in the fourth row and a product applies its left factor first. The
 * builders start from a zero or identity matrix and fill in the cells that differ. Both
 * projections map depth to the range 0 to 1, and Vec3TransformCoord completes a perspective one by
 * dividing by w.
 */
#include "platform/gfx/Math.h"
#include <cmath>

namespace gfx {

namespace {

Matrix Zero()
{
    Matrix r{};
    return r;
}

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Normalize(const Vec3& v)
{
    float len = std::sqrt(Dot(v, v));
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};   // degenerate input stays zero instead of NaN
    return {v.x / len, v.y / len, v.z / len};
}

} // namespace

Matrix MatrixIdentity()
{
    Matrix r = Zero();
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
    return r;
}

// Each row of a is sent through b as if it were a vector. The result is a separate local, so the
// same matrix may be passed for both arguments.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

Matrix MatrixTranslation(float x, float y, float z)
{
    Matrix r = MatrixIdentity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix MatrixScaling(float x, float y, float z)
{
    Matrix r = Zero();
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1.0f;
    return r;
}

// A positive angle turns +Y towards +Z: at a quarter turn (0, 1, 0) picks out row 1 and becomes
// (0, 0, 1).
Matrix MatrixRotationX(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r = MatrixIdentity();
    r.m[1][1] = c;  r.m[1][2] = s;
    r.m[2][1] = -s; r.m[2][2] = c;
    return r;
}

Matrix MatrixRotationY(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r = MatrixIdentity();
    r.m[0][0] = c; r.m[0][2] = -s;
    r.m[2][0] = s; r.m[2][2] = c;
    return r;
}

Matrix MatrixRotationZ(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r = MatrixIdentity();
    r.m[0][0] = c;  r.m[0][1] = s;
    r.m[1][0] = -s; r.m[1][1] = c;
    return r;
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    return MatrixMultiply(MatrixMultiply(MatrixRotationZ(roll), MatrixRotationX(pitch)), MatrixRotationY(yaw));
}

Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up)
{
    Vec3 z = Normalize(Sub(at, eye));
    // An up vector parallel to the view direction gives a zero cross product, which Normalize
    // leaves at zero, so view x and y would be 0 for all points.
    Vec3 x = Normalize(Cross(up, z));
    Vec3 y = Cross(z, x);
    Matrix r = MatrixIdentity();
    r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x;
    r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y;
    r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z;
    // The eye is measured along the view axes because the rotation acts first; the eye itself then
    // lands on the origin.
    r.m[3][0] = -Dot(x, eye);
    r.m[3][1] = -Dot(y, eye);
    r.m[3][2] = -Dot(z, eye);
    return r;
}

Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar)
{
    float yScale = 1.0f / std::tan(fovY * 0.5f);
    float xScale = yScale / aspect;
    Matrix r = Zero();
    r.m[0][0] = xScale;
    r.m[1][1] = yScale;
    // With zNear 1 and zFar 100, z = 1 gives 1.0101 - 1.0101 = 0, and z = 100 gives 100, which
    // becomes 1 after dividing by w = 100.
    r.m[2][2] = zFar / (zFar - zNear);
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    return r;
}

Matrix MatrixOrthoLH(float width, float height, float zNear, float zFar)
{
    Matrix r = Zero();
    r.m[0][0] = 2.0f / width;
    r.m[1][1] = 2.0f / height;
    r.m[2][2] = 1.0f / (zFar - zNear);
    // Depth is linear here: z = zNear cancels to 0 and z = zFar gives 1, with w left at 1.
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0f;
    return r;
}

Vec4 Vec3Transform(const Vec3& v, const Matrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3]};
}

Vec3 Vec3TransformCoord(const Vec3& v, const Matrix& m)
{
    Vec4 r = Vec3Transform(v, m);
    if (r.w == 0.0f) return {r.x, r.y, r.z};         // a point at infinity keeps its direction
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Vec3 Vec3TransformNormal(const Vec3& v, const Matrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

} // namespace gfx
