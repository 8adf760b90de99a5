// Matrix and vector helpers in the left-handed, row-vector convention of the device.
#pragma once
#include "platform/gfx/Types.h"

namespace gfx {

struct Vec3 { float x, y, z; };
struct Vec4 { float x, y, z, w; };

Matrix MatrixIdentity();
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);                 // a then b
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);   // roll, then pitch, then yaw
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Matrix MatrixOrthoLH(float width, float height, float zNear, float zFar);
Vec4   Vec3Transform(const Vec3& v, const Matrix& m);                     // (x, y, z, 1) * m
Vec3   Vec3TransformCoord(const Vec3& v, const Matrix& m);                // divided by w
Vec3   Vec3TransformNormal(const Vec3& v, const Matrix& m);               // w = 0

} // namespace gfx
