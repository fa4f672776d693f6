#include "check/scan_causes.h"

#include <cassert>
#include <string_view>
#include <utility>
#include <vector>

#include "dxf/corner_codes.h"
#include "dxf/face_groups.h"

namespace tessmend {
namespace {

const char* valueHolderKind(int code) {
  if (code == 5 || code == 105 || code == 330 || code == 360) return kKindHandle;
  if (code == 8) return kKindLayer;
  if (code >= 1000 && code <= 1071) return kKindXdata;
  return kKindValueHolder;
}

// tessmend seeks the codes in order: a code that stands before the one sought first is passed
// over, and the search runs on into a later entity.
bool outOfOrder(const CheckedFace& face, std::size_t k) {
  return k > 0 && face.valueLine[k] < face.valueLine[k - 1];
}

Cause orderCause(const CheckedFace& face, std::size_t k) {
  return {"code " + codeText(k) + " at line " + lineText(face.valueLine[k] - 1) +
              " stands before code " + codeText(k - 1) + ", which is sought first",
          kKindOrder};
}

// `group` names the group whose code line holds the text.
Cause codeHolderCause(const std::string& group, std::int64_t line, std::size_t k) {
  return {group + " at line " + lineText(line) + " before code " + codeText(k) + " holds its text",
          kKindCodeHolder};
}

Cause valueHolderCause(std::int64_t line, int code, std::size_t k) {
  return {"the text of code " + codeText(k) + " inside the value of group " + std::to_string(code) +
              " at line " + lineText(line),
          valueHolderKind(code)};
}

// The guesses in the order a user fixes their causes; each tells a face's first such cause,
// or an empty text.
Cause guessMissing(const CheckedFace& face) {
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    if (!face.has(k)) return {"code " + codeText(k) + " is missing", kKindMissing};
  }
  return {};
}

Cause guessSubclass(const CheckedFace& face) {
  if (face.subclassLine == 0) return {};
  return {"group 100 before code 10 at line " + lineText(face.subclassLine), kKindSubclass};
}

Cause guessHolder(const CheckedFace& face, bool inValue) {
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    const TextHolder& h = face.holder[k];
    if (h.line == 0 || h.inValue != inValue) continue;
    if (inValue) return valueHolderCause(h.line, h.code, k);
    return codeHolderCause("group " + std::to_string(h.code), h.line, k);
  }
  return {};
}

Cause guessCodeHolder(const CheckedFace& face) {
  return guessHolder(face, false);
}

Cause guessValueHolder(const CheckedFace& face) {
  return guessHolder(face, true);
}

Cause guessOrder(const CheckedFace& face) {
  for (std::size_t k = 1; k < kCornerCodeCount; ++k) {
    if (outOfOrder(face, k)) return orderCause(face, k);
  }
  return {};
}

// Whether the scanner's "3DFACE" search took the type of a 3DFACE entity.
bool isFaceType(const TracedSearch& s) {
  return !s.codeLine && s.groupCode == 0 && s.endsLine && trimmedValue(s.lineText) == "3DFACE";
}

// Whether a code line holds nothing but its code and blanks after it.
bool onlyBlanksAfterCode(const std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && isValueLineSpace(line[end - 1])) --end;
  return end >= kCornerCodeSize && end < line.size();
}

// The cause of a corner code with text after it on its line, at `line`.
Cause textAfterCodeCause(std::size_t k, const TracedSearch& s) {
  const std::string start = "code " + codeText(k) + " at line " + lineText(s.line);
  if (onlyBlanksAfterCode(s.lineText)) {
    return {start +
                " has a blank after it: tessmend reads the rest of that line, which is empty, "
                "as its value",
            kKindTextAfterCode};
  }
  return {start + " has text after it: tessmend reads the rest of that line as its value",
          kKindTextAfterCode};
}

// Why the scanner's search for code `k` of `face` took the text at `s` and not where the group
// codes mean it; empty when the trace tells nothing.
// The face's line is named for a code that is missing when `named`.
Cause searchCause(const CheckedFace& face, std::size_t k, const TracedSearch& s, bool named) {
  if (!face.has(k)) {
    return {"code " + codeText(k) + (named ? " of the face at line " + lineText(face.line()) : "") +
                " is missing",
            kKindMissing};
  }
  if (outOfOrder(face, k)) return orderCause(face, k);
  if (s.line == 0) return {};
  if (face.repeatLine != 0 && k == face.repeatCode && s.line == face.repeatLine) {
    return {"code " + codeText(k) + " stands twice, at lines " + lineText(s.line) + " and " +
                lineText(face.valueLine[k] - 1) +
                ": tessmend takes the first, a DXF reader the last",
            kKindRepeated};
  }
  if (s.line == face.valueLine[k] - 1 && !s.endsLine) return textAfterCodeCause(k, s);
  if (s.codeLine) {
    if (s.groupCode == 100 && k == 0) {
      return {"group 100 before code 10 at line " + lineText(s.line), kKindSubclass};
    }
    // A line that is not a group code has no group to name.
    return codeHolderCause(
        s.groupCode >= 0 ? "group " + std::to_string(s.groupCode) : std::string("the line"), s.line,
        k);
  }
  if (s.groupCode < 0) return {};
  return valueHolderCause(s.line, s.groupCode, k);
}

// Why the scanner starts this pair elsewhere than at `first`, its first face, when it does:
// the pair before runs over into it, or a "3DFACE" text put it out of step. False when the
// scanner starts at `first`.
bool outOfStepCause(const TracedPair& traced, const CheckedFace& first, const ScanPlace& place,
                    TraceState& state, Cause& cause) {
  const std::string startLine = lineText(traced.type[0].line);
  if (place.line > first.line()) {
    state.shift = state.root;
    cause = {
        "the pair before runs over into this one: tessmend starts this pair at the face at "
        "line " +
            startLine + (state.root.empty() ? "" : "; " + state.root),
        kKindRunOver};
    return true;
  }
  if (traced.type[0].line == 0 || traced.type[0].line == first.line()) return false;
  if (!isFaceType(traced.type[0])) {
    state.shift = strayText(traced.type[0].line);
    cause = {state.shift, kKindStray};
  } else if (state.shift.rfind("a 3DFACE text", 0) == 0) {
    // A stray text that put the pairs out of step is the whole story.
    cause = {state.shift, kKindOutOfStep};
  } else {
    cause = {"tessmend starts this pair out of step, at the face at line " + startLine +
                 (state.shift.empty() ? "" : "; " + state.shift),
             kKindOutOfStep};
  }
  return true;
}

// Adds the causes the searches for the corners of `face` show, up to kCausesMax in all; the
// first cause of a pair becomes `root`. Only the second face's line is named, as the finding
// stands at the first's.
void addCornerCauses(const TracedSearch (&searches)[kCornerCodeCount], const CheckedFace& face,
                     bool second, std::vector<Cause>& causes, std::string& root) {
  bool inStep = true;
  for (std::size_t k = 0; k < kCornerCodeCount && causes.size() < kCausesMax; ++k) {
    const TracedSearch& s = searches[k];
    if (face.has(k) && s.valueLine == face.valueLine[k]) {
      inStep = true;
      continue;
    }
    if (inStep) {
      Cause cause = searchCause(face, k, s, second);
      if (!cause.text.empty()) {
        if (causes.empty()) root = searchCause(face, k, s, true).text;
        causes.push_back(std::move(cause));
      }
    }
    inStep = false;
  }
}

// The causes of a differing pair read from where the scanner really took each text; empty
// when the trace tells nothing.
Cause tracedCause(const TracedPair& traced, const CheckedFace (&faces)[2], int got,
                  const ScanPlace& place, TraceState& state) {
  if (got == 0) return {};
  Cause stepCause;
  if (outOfStepCause(traced, faces[0], place, state, stepCause)) return stepCause;
  std::vector<Cause> causes;
  for (int f = 0; f < got && causes.size() < kCausesMax; ++f) {
    if (f == 1 && traced.type[1].line != faces[1].line()) {
      // A second face that the scanner reaches only by running over is no cause of its own.
      if (traced.type[1].line != 0 && !isFaceType(traced.type[1])) {
        state.shift = strayText(traced.type[1].line);
        causes.push_back({state.shift, kKindStray});
      }
      break;
    }
    addCornerCauses(traced.corner[f], faces[f], f == 1, causes, state.root);
  }
  if (causes.empty()) return {};
  Cause all = causes[0];
  for (std::size_t i = 1; i < causes.size(); ++i) all.text += "; " + causes[i].text;
  return all;
}

}  // namespace

Cause guessedCause(const CheckedFace (&faces)[2], int got, std::int64_t strayLine) {
  assert(got >= 0 && got <= 2);
  using Guess = Cause (*)(const CheckedFace&);
  constexpr Guess kGuesses[] = {guessMissing, guessSubclass, guessCodeHolder, guessValueHolder,
                                guessOrder};
  for (const Guess guess : kGuesses) {
    for (int i = 0; i < got; ++i) {
      Cause cause = guess(faces[i]);
      if (!cause.text.empty()) return cause;
    }
  }
  if (strayLine != 0) return {strayText(strayLine), kKindStray};
  return {"cause not told", kKindUntold};
}

Cause tracePairCause(const Face& quad, const CheckedFace (&faces)[2], int got, KeptBytes& kept,
                     TraceState& state) {
  assert(got >= 0 && got <= 2);
  const ScanPlace place = state.next;
  TracedPair& traced = state.traced;
  traced.complete = false;
  if (!place.known) return {};
  tracePair(kept, place.at, place.line, place.inFace, traced);
  // A trace that does not give tessmend's quad started in the wrong place: it tells nothing.
  if (!traced.complete || !traced.reached ||
      !sameText(traced.faces[0].mergeTriangles(traced.faces[1]), quad)) {
    traced.complete = false;
    return {};
  }
  state.next = {traced.endAt, traced.endLine, false, true};
  return tracedCause(traced, faces, got, place, state);
}

}  // namespace tessmend
