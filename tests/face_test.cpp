#include "geometry/face.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace tessmend {

void PrintTo(const Point3& p, std::ostream* os) {
  *os << "(" << p.x << "," << p.y << "," << p.z << ")";
}
void PrintTo(const Face& f, std::ostream* os) {
  PrintTo(f.p0, os);
  PrintTo(f.p1, os);
  PrintTo(f.p2, os);
  PrintTo(f.p3, os);
}

namespace {

Face triangle(Point3 a, Point3 b, Point3 c) {
  return Face{a, b, c, c};
}

struct MergeCase {
  Face a;
  Face b;
  Face result;
};

TEST(MergeTriangles, WorkedRows) {
  const MergeCase cases[] = {
      {triangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0}),
       triangle({0, 0, 0}, {1, 1, 0}, {0, 1, 0}),
       {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
      {triangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0}),
       triangle({1, 1, 0}, {0, 1, 0}, {0, 0, 0}),
       {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}},
      {triangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0}),
       triangle({0, 1, 0}, {0, 0, 0}, {1, 1, 0}),
       {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
      // One shared corner: A.p0 is dropped.
      {triangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0}),
       triangle({1, 1, 0}, {2, 1, 0}, {2, 2, 0}),
       {{1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}}},
      // Nothing shared, and identical triangles: corners left at the origin.
      {triangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0}),
       triangle({5, 5, 5}, {6, 5, 5}, {6, 6, 5}),
       {{1, 1, 0}, {0, 0, 0}, {5, 5, 5}, {0, 0, 0}}},
      {triangle({1, 0, 0}, {2, 0, 0}, {2, 1, 0}),
       triangle({1, 0, 0}, {2, 0, 0}, {2, 1, 0}),
       {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      // A repeated corner in B: (s, s, b) against (a, s, t).
      {triangle({7, 0, 0}, {1, 1, 1}, {8, 0, 0}),
       triangle({1, 1, 1}, {1, 1, 1}, {9, 0, 0}),
       {{8, 0, 0}, {1, 1, 1}, {9, 0, 0}, {1, 1, 1}}},
  };
  for (const MergeCase& c : cases) {
    const Face a = c.a;
    const Face b = c.b;
    EXPECT_EQ(a.mergeTriangles(b), c.result);
    EXPECT_EQ(a, c.a);  // neither triangle changes
    EXPECT_EQ(b, c.b);
  }
}

// Every placement of a shared edge: the shared corners at each pair of A's positions, B's
// unshared corner at each of its positions, the shared edge in both directions in B. The result
// is always A's own corner, the shared corner B lists first, B's own corner, the other one.
TEST(MergeTriangles, EveryOrientationOfASharedEdge) {
  const Point3 s{1, 2, 3};
  const Point3 t{4, 5, 6};
  const Point3 a{7, 8, 9};
  const Point3 b{-1, -2, -3};
  for (int aOwn = 0; aOwn < 3; ++aOwn) {
    for (int bOwn = 0; bOwn < 3; ++bOwn) {
      for (int reversed = 0; reversed < 2; ++reversed) {
        Point3 ac[3];
        Point3 bc[3];
        const Point3 first = reversed ? t : s;
        const Point3 second = reversed ? s : t;
        for (int i = 0, k = 0; i < 3; ++i) ac[i] = i == aOwn ? a : (k++ == 0 ? s : t);
        for (int i = 0, k = 0; i < 3; ++i) bc[i] = i == bOwn ? b : (k++ == 0 ? first : second);
        const Face result =
            triangle(ac[0], ac[1], ac[2]).mergeTriangles(triangle(bc[0], bc[1], bc[2]));
        EXPECT_EQ(result, (Face{a, first, b, second}))
            << "A's own corner " << aOwn << ", B's own corner " << bOwn << ", reversed "
            << reversed;
      }
    }
  }
}

TEST(MergeTriangles, CornersAreComparedExactly) {
  const double nextToOne = std::nextafter(1.0, 2.0);
  // One bit apart is not shared: nothing in common, so p1 and p3 stay at the origin.
  EXPECT_EQ(triangle({1, 0, 0}, {0, 1, 0}, {0, 0, 1})
                .mergeTriangles(triangle({nextToOne, 0, 0}, {0, nextToOne, 0}, {0, 0, nextToOne})),
            (Face{{0, 0, 1}, {}, {nextToOne, 0, 0}, {}}));
  // +0 and -0 are shared.
  EXPECT_EQ(triangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0})
                .mergeTriangles(triangle({-0.0, -0.0, 0}, {1, 1, -0.0}, {0, 1, 0})),
            (Face{{1, 0, 0}, {-0.0, -0.0, 0}, {0, 1, 0}, {1, 1, -0.0}}));
}

TEST(MergeTriangles, FourthCornersAreNotRead) {
  Face a = triangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  Face b = triangle({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
  a.p3 = {1, 0, 0};  // would make A.p1 look shared if it were read
  b.p3 = {1, 0, 0};
  EXPECT_EQ(a.mergeTriangles(b), (Face{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
}

struct SharedEdgeCase {
  const char* what;
  Face a;
  Face b;
  bool shares;
};

TEST(SharesEdgeWith, TwoTrianglesWithExactlyTwoCornersInCommon) {
  const Point3 o{0, 0, 0};
  const Point3 x{1, 0, 0};
  const Point3 d{1, 1, 0};
  const Point3 y{0, 1, 0};
  const Point3 far{5, 5, 5};
  const double nextToOne = std::nextafter(1.0, 2.0);
  const SharedEdgeCase cases[] = {
      {"the usual split", triangle(o, x, d), triangle(o, d, y), true},
      {"the edge reversed in B", triangle(o, x, d), triangle(y, d, o), true},
      {"one corner shared", triangle(o, x, d), triangle(d, far, {6, 5, 5}), false},
      {"nothing shared", triangle(o, x, d), triangle(far, {6, 5, 5}, {6, 6, 5}), false},
      {"the same triangle", triangle(o, x, d), triangle(d, o, x), false},
      {"a corner one bit apart", triangle(o, x, d), triangle(o, {nextToOne, 1, 0}, y), false},
      {"+0 and -0 are one corner", triangle(o, x, d), triangle({-0.0, 0, 0}, d, y), true},
      {"A has four corners", Face{o, x, d, y}, triangle(o, d, y), false},
      {"B has four corners", triangle(o, x, d), Face{o, d, y, far}, false},
      {"a fourth corner that repeats the first is not a triangle", Face{o, x, d, o},
       triangle(o, d, y), false},
      {"A repeats a corner among its first three", triangle(o, o, d), triangle(o, d, y), false},
      {"B repeats a corner among its first three", triangle(o, x, d), triangle(d, d, o), false},
  };
  for (const SharedEdgeCase& c : cases) {
    EXPECT_EQ(c.a.sharesEdgeWith(c.b), c.shares) << c.what;
    EXPECT_EQ(c.b.sharesEdgeWith(c.a), c.shares) << c.what << ", the other way round";
  }
}

TEST(IsTriangle, TheFourthCornerIsTheThird) {
  EXPECT_TRUE((Face{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}.isTriangle()));
  EXPECT_TRUE((Face{{0, 0, 0}, {1, 0, 0}, {-0.0, 1, 0}, {0, 1, 0}}.isTriangle()));
  EXPECT_FALSE((Face{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}.isTriangle()));
  EXPECT_FALSE((Face{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}.isTriangle()));
}

}  // namespace
}  // namespace tessmend
