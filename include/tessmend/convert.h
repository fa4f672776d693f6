// Tessmend's converter as a library: one call turns a drawing whose quads were exported as
// pairs of 3DFACE triangles into the minimal DXF that the tessmend tool writes for it.
//
// Thread rule: a conversion keeps all of its state in the call itself, so any number of threads
// may convert at once, each on its own input and output. Nothing is printed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tessmend {

struct ConversionResult {
  std::int64_t triangles = 0;  // faces read in pairs, as "Total N tris." counts them
  std::int64_t quads = 0;      // quads written, the extra face not counted
  int readError = 0;           // 0, or the errno of the first failed read
  int writeError = 0;          // 0, or the errno of the first failed write
  // Reading::codes only: where the input stops being DXF, a group code expected and not found:
  // the line (from 1) of a text drawing, or the byte offset (from 0) of a binary one, as
  // notGroupCodeInBinary tells; -1 while the input is DXF to its end. No quad counts then, and
  // the caller keeps no part of the output: the string overload's is only the header and
  // footer, while a file may hold quads written before the reading came to that place.
  std::int64_t notGroupCodeAt = -1;
  bool notGroupCodeInBinary = false;
  // Reading::codes only: where a drawing that ends before its EOF ends (empty, cut inside a
  // group, an entity or a section, a section without its ENDSEC): its last line (from 1) of a
  // text drawing, or its size in bytes of a binary one, as endsEarlyInBinary tells; -1 for a
  // whole drawing. A drawing is whole when its EOF stands outside a section, or when it ends
  // just after a section's ENDSEC; nothing after its EOF is read. No quad counts then either,
  // and the caller keeps no part of the output, as for notGroupCodeAt.
  std::int64_t endsEarlyAt = -1;
  bool endsEarlyInBinary = false;
  // Reading::codes only: where the model-space INSERT stands (line or byte offset, as
  // notGroupCodeInBinary tells) at which the faces and blocks that INSERTs place, counted over
  // the whole drawing, passed `placedFacesLimit`; -1 while they did not. The drawing is then
  // refused as one that is not DXF is: no quad counts and the caller keeps no part of the
  // output.
  std::int64_t placedFacesPastLimitAt = -1;
  std::int64_t placedFacesLimit = 0;  // the limit passed, when one was

  // Whether the reading by group codes refused the drawing, for any of the reasons above: the
  // caller keeps no part of the output then.
  bool refused() const {
    return notGroupCodeAt >= 0 || endsEarlyAt >= 0 || placedFacesPastLimitAt >= 0;
  }
};

// How a drawing's faces are read.
enum class Reading {
  // tessmend's own scan of the text for "3DFACE" and the corner codes, exactly as the tessmend
  // tool reads every drawing: the default.
  scan,
  // By group codes, text or binary DXF, as a DXF reader reads it: the 3DFACEs of model space
  // and the triangles and four-corner faces of its polyface meshes and MESH entities, in entity
  // order, with each model-space INSERT's block faces placed where it puts them, and
  // paper space told by each entity's owner, or its group 67 where the owner does not tell.
  codes,
};

struct ConversionOptions {
  bool extraFace = false;  // the all-zero extra face after the quads
  Reading reading = Reading::scan;
  // Reading::codes only: the count of faces and blocks that a drawing's INSERTs may place
  // before it is refused, where the drawing's own size allows fewer; 0 for the default,
  // 1,048,576. The limit is the larger of this and 1,024 for each entity read.
  std::int64_t placedFacesLimit = 0;
};

// Reads the drawing from `in` to its end (or its first Ctrl-Z) and writes to `out` exactly the
// bytes the tessmend tool writes for it: the ENTITIES header, one 3DFACE per pair of faces, with
// `extraFace` the all-zero face, and the footer. Both files are open in binary mode and stay
// open; `out` is flushed. After a read or write error the output is still ended with the footer
// but is incomplete, and the error says so. A null `in` or `out` converts nothing and gives
// EINVAL as its error. Working memory is bounded, whatever the input.
ConversionResult convertDrawing(std::FILE* in, std::FILE* out, bool extraFace);

// The same conversion of the drawing text `in`, read under the same text-mode rules (CR LF reads
// as LF, a Ctrl-Z ends the input); `out` is replaced by the output bytes. Beyond `out` itself,
// working memory is bounded as for files. Neither error can occur.
ConversionResult convertDrawing(std::string_view in, std::string& out, bool extraFace);

// The conversions above with the faces read as `options.reading` says; Reading::scan gives
// exactly what the overloads above give. With Reading::codes working memory is bounded apart
// from the faces and INSERTs that the drawing's block definitions hold, and a block defined
// after its INSERT is placed where `in` can be read again (a string, a FILE* that can seek),
// the file then read ahead and left wherever the reading ended; from a pipe it places nothing.
ConversionResult convertDrawing(std::FILE* in, std::FILE* out, const ConversionOptions& options);
ConversionResult convertDrawing(std::string_view in, std::string& out,
                                const ConversionOptions& options);

}  // namespace tessmend
