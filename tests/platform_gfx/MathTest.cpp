/*
 * Checks the matrix builders by pushing points through them and comparing with hand-worked
 * results, for row vectors and a left-handed view with +z ahead. Vec3TransformCoord includes the
 * divide by w; Vec3Transform is used where w itself is wanted. The comparisons allow a small
 * tolerance for float rounding.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "platform/gfx/Math.h"

using namespace gfx;

namespace {

void ExpectVec(const Vec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

void ExpectMatrix(const Matrix& a, const Matrix& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-5f) << i << "," << j;
}

} // namespace

TEST(Math, MultiplyAppliesTheLeftMatrixFirst)
{
    Matrix m = MatrixMultiply(MatrixTranslation(1, 0, 0), MatrixScaling(2, 3, 4));
    ExpectVec(Vec3TransformCoord({1, 1, 1}, m), 4, 3, 4);   // (1+1)*2, 1*3, 1*4
    ExpectMatrix(MatrixMultiply(MatrixIdentity(), m), m);
}

TEST(Math, RotationsTurnTheLeftHandedWay)
{
    const float half = 1.5707963f;
    ExpectVec(Vec3TransformCoord({1, 0, 0}, MatrixRotationY(half)), 0, 0, -1);
    ExpectVec(Vec3TransformCoord({0, 1, 0}, MatrixRotationX(half)), 0, 0, 1);
    ExpectVec(Vec3TransformCoord({1, 0, 0}, MatrixRotationZ(half)), 0, 1, 0);
    // Roll is applied first, then pitch, then yaw, so the product is Z * X * Y although the
    // arguments run yaw, pitch, roll.
    Matrix ypr = MatrixRotationYawPitchRoll(0.3f, -0.2f, 0.1f);
    Matrix product = MatrixMultiply(MatrixMultiply(MatrixRotationZ(0.1f), MatrixRotationX(-0.2f)), MatrixRotationY(0.3f));
    ExpectMatrix(ypr, product);
}

TEST(Math, LookAtPutsTheTargetOnPositiveZ)
{
    Matrix view = MatrixLookAtLH({10, 5, 0}, {10, 5, 20}, {0, 1, 0});
    ExpectVec(Vec3TransformCoord({10, 5, 0}, view), 0, 0, 0);
    ExpectVec(Vec3TransformCoord({10, 5, 20}, view), 0, 0, 20);
    ExpectVec(Vec3TransformCoord({11, 5, 0}, view), 1, 0, 0);   // +x stays to the right
    ExpectVec(Vec3TransformNormal({0, 1, 0}, view), 0, 1, 0);
}

TEST(Math, PerspectiveMapsNearToZeroAndFarToOne)
{
    Matrix p = MatrixPerspectiveFovLH(1.122f, 1.994662f, 5.0f, 10000.0f);
    ExpectVec(Vec3TransformCoord({0, 0, 5}, p), 0, 0, 0);
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 10000}, p).z, 1.0f, 1e-5f);
    // w carries the view depth, here 50. Dividing by it brings the edge point, about 50 * 0.628 =
    // 31.4 high, to y = 1.
    Vec4 h = Vec3Transform({0, 0, 50}, p);
    EXPECT_FLOAT_EQ(h.w, 50.0f);
    float edge = 50.0f * std::tan(1.122f / 2);      // top of the view at that distance
    EXPECT_NEAR(Vec3TransformCoord({0, edge, 50}, p).y, 1.0f, 1e-4f);
}

TEST(Math, OrthoMapsTheScreenRectangle)
{
    // x scales by 2/1024 and y by 2/768, so 512 gives 1 and -384 gives -1.
    Matrix o = MatrixOrthoLH(1024, 768, 0, 1);
    ExpectVec(Vec3TransformCoord({512, -384, 1}, o), 1, -1, 1);
    ExpectVec(Vec3TransformCoord({0, 0, 0}, o), 0, 0, 0);
}
