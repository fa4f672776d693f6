/*
 * Builds the 4x4 matrix that places a block's points in the world, and applies or chains such
 * matrices. The linear part is made first: scaled axes of the extrusion's system, then the
 * rotation about its Z axis. The insertion point, with any grid offset, is worked out in the
 * extrusion's system and carried into the world. The translation comes last, because it needs the
 * finished linear part to cancel the base point.
 */
#include "dxf/insert_transform.h"

#include <cmath>
#include <cstdint>

namespace tessmend {
namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr double kDegrees = kPi / 180.0;

Point3 scaled(const Point3& p, double k) {
  return {p.x * k, p.y * k, p.z * k};
}

Point3 cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Point3 normalized(const Point3& p) {
  const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  return scaled(p, 1.0 / length);
}

// The relative bound of 1e-9 shrinks to nothing near zero, so 1e-12 is the floor: against 0.0 a
// component of 1e-13 passes and 1e-11 does not.
bool isClose(double a, double b) {
  const double larger = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
  const double tolerance = 1e-9 * larger > 1e-12 ? 1e-9 * larger : 1e-12;
  return std::fabs(a - b) <= tolerance;
}

// The rotation by `angle` radians about the unit vector `axis`, in the row-vector layout.
Transform4 axisRotation(const Point3& axis, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double omc = 1.0 - c;
  const Point3 a = normalized(axis);
  const double x = a.x;
  const double y = a.y;
  const double z = a.z;
  Transform4 r;
  // Each row is the image of one axis: about (0, 0, 1) by 90 degrees the first row is (0, 1, 0),
  // so X turns to Y.
  const double m[16] = {x * x * omc + c,
                        y * x * omc + z * s,
                        x * z * omc - y * s,
                        0.0,
                        x * y * omc - z * s,
                        y * y * omc + c,
                        y * z * omc + x * s,
                        0.0,
                        x * z * omc + y * s,
                        y * z * omc - x * s,
                        z * z * omc + c,
                        0.0,
                        0.0,
                        0.0,
                        0.0,
                        1.0};
  for (int i = 0; i < 16; ++i) r.m[i] = m[i];
  return r;
}

Point3 direction(const Transform4& t, const Point3& p) {
  const double* m = t.m;
  return {p.x * m[0] + p.y * m[4] + p.z * m[8], p.x * m[1] + p.y * m[5] + p.z * m[9],
          p.x * m[2] + p.y * m[6] + p.z * m[10]};
}

}  // namespace

Point3 Transform4::apply(const Point3& p) const {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
          p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// With row vectors the earlier transform is the left factor: p * (a * b) equals (p * a) * b.
Transform4 Transform4::then(const Transform4& after) const {
  Transform4 r;
  const double* a = m;
  const double* b = after.m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] +
                       a[i * 4 + 3] * b[12 + j];
    }
  }
  return r;
}

Transform4 insertTransform(const InsertGroups& insert, const Point3& base, int column, int row) {
  // The extrusion's coordinate system by the arbitrary-axis algorithm; an extrusion that is
  // the world's Z axis within rounding leaves the world's axes as they are.
  Point3 ux{1.0, 0.0, 0.0};
  Point3 uy{0.0, 1.0, 0.0};
  Point3 uz{0.0, 0.0, 1.0};
  const Point3& e = insert.extrusion;
  const bool zeroLength = e.x == 0.0 && e.y == 0.0 && e.z == 0.0;
  // A zero extrusion has no direction, and normalizing it would divide by zero, so it counts as
  // world Z.
  const Point3 az = zeroLength ? uz : normalized(e);
  const bool turned = !(isClose(az.x, 0.0) && isClose(az.y, 0.0) && isClose(az.z, 1.0));
  if (turned) {
    constexpr double kNearPole = 1.0 / 64.0;
    // Near the pole, Z cross az is close to zero length and cannot be normalized reliably, so Y is
    // crossed instead. For az = (0, 0, -1) this gives ux = (-1, 0, 0) and uy = (0, 1, 0), which
    // mirrors X.
    const Point3 ax = normalized(std::fabs(az.x) < kNearPole && std::fabs(az.y) < kNearPole
                                     ? cross(Point3{0.0, 1.0, 0.0}, az)
                                     : cross(Point3{0.0, 0.0, 1.0}, az));
    ux = ax;
    uy = normalized(cross(az, ax));
    uz = az;
  }
  Transform4 t;
  const Point3 rows[3] = {scaled(ux, insert.scale.x), scaled(uy, insert.scale.y),
                          scaled(uz, insert.scale.z)};
  for (int i = 0; i < 3; ++i) {
    t.m[i * 4] = rows[i].x;
    t.m[i * 4 + 1] = rows[i].y;
    t.m[i * 4 + 2] = rows[i].z;
    t.m[i * 4 + 3] = 0.0;
  }
  const double angle = insert.rotation * kDegrees;
  // The rows already hold world directions, so the turn is about uz in world terms. It must follow
  // the scaling, or unequal scales would stretch along the wrong axes.
  if (angle != 0.0) t = t.then(axisRotation(uz, angle));
  Point3 point = insert.point;
  // The product is widened first because two large int counts can overflow an int.
  if (static_cast<std::int64_t>(insert.columns) * insert.rows > 1) {
    // A MINSERT's grid lies in the INSERT's own plane, turned by its rotation and not scaled.
    double ox = column * insert.columnSpacing;
    double oy = row * insert.rowSpacing;
    if (insert.rotation != 0.0) {
      const double length = std::sqrt(ox * ox + oy * oy);
      const double polar = std::atan2(oy, ox) + insert.rotation * kDegrees;
      ox = std::cos(polar) * length;
      oy = std::sin(polar) * length;
    }
    point = {point.x + ox, point.y + oy, point.z + 0.0};
  }
  if (turned) {
    point = {point.x * ux.x + point.y * uy.x + point.z * uz.x,
             point.x * ux.y + point.y * uy.y + point.z * uz.y,
             point.x * ux.z + point.y * uy.z + point.z * uz.z};
  }
  // With scale 2, base x 1 and point x 10, the offset is 2 and the translation 8, so the base
  // lands on 2 + 8 = 10.
  const Point3 offset = direction(t, base);
  t.m[12] = point.x - offset.x;
  t.m[13] = point.y - offset.y;
  t.m[14] = point.z - offset.z;
  return t;
}

}  // namespace tessmend
