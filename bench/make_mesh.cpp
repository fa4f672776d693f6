// Writes a drawing of N quads, each stored as two 3DFACE triangles that share its diagonal, in
// one of five styles:
//   exporter  group codes with leading blanks, a layer line, six decimals, LF line ends
//   full      the same entities with 17 significant digits and CR LF line ends
//   random    as full, every grid point's coordinates random 17-digit values up to 10^6
//   unique    as random, with four corners of its own for every quad: no value is repeated
//             outside a quad's own two triangles
//   terrain   as exporter, on a grid of 2-unit cells at map coordinates (500000, 4100000) with
//             three decimals, the heights of rolling ground
// Usage: tessmend_make_mesh N exporter|full|random|unique|terrain OUTPUT
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kColumns = 1000;  // quads per row of the grid

// A repeatable jitter in [0, 1) for grid point (i, j) and axis `axis`.
double jitter(std::int64_t i, std::int64_t j, int axis) {
  std::uint64_t h = static_cast<std::uint64_t>(i) * 0x9e3779b97f4a7c15u ^
                    static_cast<std::uint64_t>(j) * 0xc2b2ae3d27d4eb4fu ^
                    static_cast<std::uint64_t>(axis) * 0x165667b19e3779f9u;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9u;
  h ^= h >> 32;
  return static_cast<double>(h >> 11) / 9007199254740992.0;
}

enum class Style { kExporter, kFull, kRandom, kUnique, kTerrain };

struct Vertex {
  std::string text[3];
};

// Grid point (i, j) of the style; for the unique style (i, j) is (quad, corner).
Vertex vertex(std::int64_t i, std::int64_t j, Style style) {
  const double x = static_cast<double>(i);
  const double y = static_cast<double>(j);
  double coordinates[3];
  const char* format = "%.17g";
  switch (style) {
    case Style::kExporter:
    case Style::kFull:
      coordinates[0] = x * 0.5 + 0.1 * jitter(i, j, 0);
      coordinates[1] = y * 0.5 + 0.1 * jitter(i, j, 1);
      coordinates[2] = 100.0 * std::sin(0.01 * x) * std::cos(0.013 * y) + jitter(i, j, 2) - 0.5;
      if (style == Style::kExporter) format = "%.6f";
      break;
    case Style::kRandom:
    case Style::kUnique:
      coordinates[0] = 1e6 * jitter(i, j, 0);
      coordinates[1] = 1e6 * jitter(i, j, 1);
      coordinates[2] = 2000.0 * jitter(i, j, 2) - 1000.0;
      break;
    case Style::kTerrain:
      coordinates[0] = 500000.0 + 2.0 * x;
      coordinates[1] = 4100000.0 + 2.0 * y;
      coordinates[2] = 250.0 + 40.0 * std::sin(0.004 * x) * std::cos(0.003 * y) +
                       5.0 * std::sin(0.05 * x + 0.07 * y) + 0.2 * jitter(i, j, 2);
      format = "%.3f";
      break;
  }
  Vertex v;
  for (int axis = 0; axis < 3; ++axis) {
    char text[40];
    std::snprintf(text, sizeof text, format, coordinates[axis]);
    v.text[axis] = text;
  }
  return v;
}

void putFace(std::string& out, const Vertex* const corners[3], const char* eol) {
  static const char* const kCodes[4][3] = {
      {" 10", " 20", " 30"}, {" 11", " 21", " 31"}, {" 12", " 22", " 32"}, {" 13", " 23", " 33"}};
  out += "  0";
  out += eol;
  out += "3DFACE";
  out += eol;
  out += "  8";
  out += eol;
  out += "0";
  out += eol;
  for (int corner = 0; corner < 4; ++corner) {
    const Vertex& v = *corners[corner < 3 ? corner : 2];  // a triangle repeats its last corner
    for (int axis = 0; axis < 3; ++axis) {
      out += kCodes[corner][axis];
      out += eol;
      out += v.text[axis];
      out += eol;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* const kStyleNames[] = {"exporter", "full", "random", "unique", "terrain"};
  int styleIndex = -1;
  for (int k = 0; argc == 4 && k < 5; ++k) {
    if (std::strcmp(argv[2], kStyleNames[k]) == 0) styleIndex = k;
  }
  if (styleIndex < 0) {
    std::fputs("usage: tessmend_make_mesh N exporter|full|random|unique|terrain OUTPUT\n", stderr);
    return 2;
  }
  const Style style = static_cast<Style>(styleIndex);
  const std::int64_t quads = std::strtoll(argv[1], nullptr, 10);
  const bool crlf = style == Style::kFull || style == Style::kRandom || style == Style::kUnique;
  const char* const eol = crlf ? "\r\n" : "\n";
  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  std::string out = std::string("  0") + eol + "SECTION" + eol + "  2" + eol + "ENTITIES" + eol;
  const auto flush = [&out, file] {
    if (out.size() > (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), file);
      out.clear();
    }
  };
  if (style == Style::kUnique) {
    for (std::int64_t q = 0; q < quads; ++q) {
      const Vertex a = vertex(q, 0, style);
      const Vertex b = vertex(q, 1, style);
      const Vertex c = vertex(q, 2, style);
      const Vertex d = vertex(q, 3, style);
      const Vertex* const first[3] = {&a, &b, &c};
      const Vertex* const second[3] = {&a, &c, &d};
      putFace(out, first, eol);
      putFace(out, second, eol);
      flush();
    }
  }
  // Two rows of grid points at a time, so each point is formatted once per row pair.
  std::vector<Vertex> lower;
  std::vector<Vertex> upper;
  std::int64_t written = style == Style::kUnique ? quads : 0;
  for (std::int64_t j = 0; written < quads; ++j) {
    lower.clear();
    upper.clear();
    for (std::int64_t i = 0; i <= kColumns; ++i) {
      lower.push_back(vertex(i, j, style));
      upper.push_back(vertex(i, j + 1, style));
    }
    for (std::int64_t i = 0; i < kColumns && written < quads; ++i, ++written) {
      const Vertex* const a = &lower[static_cast<std::size_t>(i)];
      const Vertex* const b = &lower[static_cast<std::size_t>(i + 1)];
      const Vertex* const c = &upper[static_cast<std::size_t>(i + 1)];
      const Vertex* const d = &upper[static_cast<std::size_t>(i)];
      const Vertex* const first[3] = {a, b, c};
      const Vertex* const second[3] = {a, c, d};
      putFace(out, first, eol);
      putFace(out, second, eol);
      flush();
    }
  }
  out += std::string("  0") + eol + "ENDSEC" + eol + "  0" + eol + "EOF" + eol;
  std::fwrite(out.data(), 1, out.size(), file);
  if (std::fclose(file) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
